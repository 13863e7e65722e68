// IndexFieldNames parsing, record comparison and the local sort, and keeping a sorted buffer in
// order after inserts and updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "datacore/db_error.h"
#include "mem_records_fixture.h"

namespace zel {
namespace {

using test::CustomerRecords;
using test::ScopedSortLocale;

// Catches only EDbError, so any other exception fails the test instead of being reported as a
// text.
std::string ErrorOf(TMemRecords& r, const std::string& text) {
  try {
    r.SetIndexFieldNames(text);
  } catch (const EDbError& e) {
    return e.what();
  }
  return "accepted";
}

// Two direction or comparison words, a repeated word, two names without a separator, a number, an
// operator, an unclosed bracket or quote, and the words Not and null all give the fixed invalid
// text. A name that parses but has no field gives "Field <name> not found", naming the first such
// name. Empty entries, blanks, commas as separators, words in any case and names in brackets or
// quotes are accepted. The same r is reused, so an accepted case replaces the last order.
TEST(IndexFieldNames, RejectsMalformedListsWithTheFixedTexts) {
  CustomerRecords r;
  const std::string invalid = "Invalid IndexFieldNames format!";
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"Nome ASC DESC", invalid},
      {"Nome CIS BIN", invalid},
      {"Nome DESC DESC", invalid},
      {"Nome Cidade", invalid},
      {"Nome 1", invalid},
      {"1", invalid},
      {"Nome = 1", invalid},
      {"Nome+Cidade", invalid},
      {"Not", invalid},
      {"null DESC", invalid},
      {"[Nome", invalid},
      {"'Nome", invalid},
      {"Nome(", invalid},
      {"Xyz", "Field Xyz not found"},
      {"Nome;Cidade DESC CIS;Sobrenome", "Field Sobrenome not found"},
      {"Nome;;Cidade", "accepted"},
      {" nome desc cis , CIDADE ", "accepted"},
      {"[Nome] BIN ASC", "accepted"},
      {"'Nome' cs", "accepted"},
      {"\"Cidade\"", "accepted"},
      {"", "accepted"},
      {"  ;  ", "accepted"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(r, c.text), c.expected) << c.text;
}

TEST(IndexFieldNames, ReadsDirectionAndComparisonInEitherOrder) {
  CustomerRecords r;
  r.DefaultSortType = stBinary;
  // The empty entry between ;; is dropped, so six entries give five columns. CIS, BIN and CS set
  // the comparison and may come before or after ASC or DESC. DefaultSortType applies when no
  // comparison word is given.
  r.SetIndexFieldNames("Nome DESC;;[Cidade] CIS;Codigo ASC BIN;Data;Valor cs desc");
  const TSortColumns& c = r.SortColumns();
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].FieldDesc, &r.F("Nome"));
  EXPECT_TRUE(c[0].DescendingOrder);
  EXPECT_EQ(c[0].SortType, stBinary);  // the default sort type when no word says otherwise
  EXPECT_EQ(c[1].FieldDesc, &r.F("Cidade"));
  EXPECT_FALSE(c[1].DescendingOrder);
  EXPECT_EQ(c[1].SortType, stCaseInsensitive);
  EXPECT_EQ(c[2].SortType, stBinary);
  EXPECT_EQ(c[4].SortType, stCaseSensitive);
  EXPECT_TRUE(c[4].DescendingOrder);
  // Blanks alone clear the sort columns.
  r.SetIndexFieldNames("   ");
  EXPECT_TRUE(r.SortColumns().empty());
}

TEST(IndexFieldNames, AFailedChangeKeepsThePreviousOrder) {
  CustomerRecords r;
  r.SetIndexFieldNames("Codigo DESC");
  // The bad text is refused before anything changes, so both the stored text and the parsed
  // columns stay as they were.
  EXPECT_THROW(r.SetIndexFieldNames("Codigo ASC DESC"), EDbError);
  EXPECT_EQ(r.IndexFieldNames(), "Codigo DESC");
  ASSERT_EQ(r.SortColumns().size(), 1u);
}

TEST(LocalSort, NameDescendingThenCityIgnoringCase) {
  ScopedSortLocale locale("pt_BR");
  CustomerRecords r;
  r.Add(1, std::string("Ana"), std::string("recife"));
  r.Add(2, std::string("Bruno"), std::string("Natal"));
  r.Add(3, std::string("Ana"), std::string("Belem"));
  r.Add(4, std::string("Bruno"), std::string("natal"));
  r.Add(5, std::string("Ana"), std::string("Recife "));
  r.Add(6, std::string("Ana"), std::string("Olinda"));
  r.SetIndexFieldNames("Nome DESC;Cidade CIS");
  const std::vector<std::int64_t> order = r.Order();
  // Bruno first (descending), then Ana by city ignoring case; "Natal"/"natal" are equal keys.
  ASSERT_EQ(order.size(), 6u);
  // Rows 2 and 4 are equal keys under CIS, so their order is not checked and they are compared as
  // a set. Among the Ana rows, "Recife " with its trailing blank sorts after "recife".
  EXPECT_EQ(std::set<std::int64_t>(order.begin(), order.begin() + 2),
            (std::set<std::int64_t>{2, 4}));
  EXPECT_EQ(std::vector<std::int64_t>(order.begin() + 2, order.end()),
            (std::vector<std::int64_t>{3, 6, 1, 5}));
  // Record numbers follow the new order.
  r.First();
  // RecNo counts from 1 along the new order.
  for (int n = 1; n <= 6; ++n, r.Next()) EXPECT_EQ(r.RecNo(), n);
}

TEST(LocalSort, NullsComeFirstAscendingAndLastDescending) {
  CustomerRecords r;
  r.Add(1, std::string("b"), {}, {}, 2.5);
  r.Add(2, std::string("a"), {}, {}, TVariant{});
  r.Add(3, std::string("c"), {}, {}, -1.0);
  r.Add(4, std::string("d"), {}, {}, TVariant{});
  r.SetIndexFieldNames("Valor;Codigo");
  // NULL sorts below every value: first ascending, last descending. Codigo ascending breaks the
  // tie between rows 2 and 4 in both directions.
  EXPECT_EQ(r.Order(), (std::vector<std::int64_t>{2, 4, 3, 1}));
  r.SetIndexFieldNames("Valor DESC;Codigo");
  EXPECT_EQ(r.Order(), (std::vector<std::int64_t>{1, 3, 2, 4}));
}

TEST(LocalSort, LocaleOrderVersusBinaryOrder) {
  ScopedSortLocale locale("pt_BR");
  const std::vector<std::string> names = {
      "b", "A", "\xC1gua" /* Água */, "agua", "Zeca", "\xE9rica" /* érica */, "Erica", "ab"};
  const struct {
    const char* index;
    std::vector<std::string> expected;
  } cases[] = {
      {"Nome", {"A", "ab", "agua", "\xC1gua", "b", "Erica", "\xE9rica", "Zeca"}},
      {"Nome BIN", {"A", "Erica", "Zeca", "ab", "agua", "b", "\xC1gua", "\xE9rica"}},
      {"Nome CIS DESC", {"Zeca", "\xE9rica", "Erica", "b", "\xC1gua", "agua", "ab", "A"}},
  };
  for (const auto& c : cases) {
    CustomerRecords r;
    // A new buffer for each case; Codigo is just the index in names.
    for (std::size_t i = 0; i < names.size(); ++i) r.Add(static_cast<std::int64_t>(i), names[i]);
    r.SetIndexFieldNames(c.index);
    std::vector<std::string> got;
    for (const TItemHeader* item = r.FirstItem(); item; item = item->Next)
      got.push_back((r.GetValue(item->Record(), r.F("Nome"))).AsString());
    EXPECT_EQ(got, c.expected) << c.index;
  }
}

TEST(LocalSort, CaseSensitiveAndInsensitiveDiffer) {
  ScopedSortLocale locale("pt_BR");
  CustomerRecords r;
  r.Add(1, std::string("erica"));
  r.Add(2, std::string("Erica"));
  r.Add(3, std::string("erica"));
  r.SetIndexFieldNames("Nome CS");
  // Rows 1 and 3 are equal keys; only the upper-case row's place is checked, last under CS and
  // first under CS DESC.
  EXPECT_EQ(r.Order().back(), 2);  // lower case first, as the locale orders case
  r.SetIndexFieldNames("Nome CS DESC");
  EXPECT_EQ(r.Order().front(), 2);
}

TEST(LocalSort, RelinksItemsAndMatchesAReferenceSortOnManyRows) {
  CustomerRecords r;
  // A fixed seed repeats the same data, and values below 50 give about 60 rows per key.
  std::mt19937 random(7);
  std::vector<std::pair<double, std::int64_t>> expected;
  std::set<const TItemHeader*> items;
  for (std::int64_t i = 0; i < 3000; ++i) {
    const double valor = static_cast<double>(random() % 50);  // many equal keys
    items.insert(r.Add(i, std::string("n"), {}, {}, valor));
    // Sorting pairs of (-valor, i) ascending gives Valor descending, then Codigo ascending: the
    // order the index asks for.
    expected.emplace_back(-valor, i);
  }
  r.SetIndexFieldNames("Valor DESC;Codigo");
  std::sort(expected.begin(), expected.end());
  std::vector<std::int64_t> want;
  for (const auto& e : expected) want.push_back(e.second);
  EXPECT_EQ(r.Order(), want);
  // The same items, only relinked: no record moved or was copied.
  std::set<const TItemHeader*> after;
  const TItemHeader* prev = nullptr;
  for (const TItemHeader* item = r.FirstItem(); item; prev = item, item = item->Next) {
    after.insert(item);
    EXPECT_EQ(item->Prev, prev);
  }
  EXPECT_EQ(r.LastItem(), prev);
  // Each Prev must point at the item before it and LastItem at the tail, and the item set must
  // equal the one Add returned, so sorting only relinked the items.
  EXPECT_EQ(after, items);
}

TEST(LocalSort, AlreadySortedAndReversedInputs) {
  for (bool reversed : {false, true}) {
    CustomerRecords r;
    // 2000 rows already in order, or reversed from 2000 down to 1.
    for (std::int64_t i = 0; i < 2000; ++i) r.Add(reversed ? 2000 - i : i, std::string("n"));
    r.SetIndexFieldNames("Codigo");
    const std::vector<std::int64_t> order = r.Order();
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(order.size(), 2000u);
  }
}

TEST(LocalSort, UpdateAndInsertMoveTheRecordIntoPlace) {
  CustomerRecords r;
  for (std::int64_t i : {10, 20, 30, 40, 50}) r.Add(i, std::string("n"));
  r.SetIndexFieldNames("Codigo");

  // Update the second row to 45: it moves between 40 and 50 and stays current.
  r.SetRecNo(2);
  // CopyRecord gives an editable copy of the current row; UpdateRecord writes it back and moves
  // the row to its sorted place, keeping it current.
  TRecordBuffer edit = r.CopyRecord(r.Current());
  r.SetValue(edit.Data(), r.F("Codigo"), std::int64_t{45});
  r.UpdateRecord(edit);
  EXPECT_EQ(r.Order(), (std::vector<std::int64_t>{10, 30, 40, 45, 50}));
  EXPECT_EQ(r.CurrentCodigo(), 45);
  EXPECT_EQ(r.RecNo(), 4);

  // Update towards the front.
  r.SetRecNo(5);
  TRecordBuffer front = r.CopyRecord(r.Current());
  r.SetValue(front.Data(), r.F("Codigo"), std::int64_t{5});
  r.UpdateRecord(front);
  EXPECT_EQ(r.Order(), (std::vector<std::int64_t>{5, 10, 30, 40, 45}));
  EXPECT_EQ(r.RecNo(), 1);

  // Inserted before the current row, then moved into order; appended likewise.
  r.SetRecNo(2);
  TRecordBuffer fresh = r.NewRecordBuffer();
  r.SetValue(fresh.Data(), r.F("Codigo"), std::int64_t{35});
  // false inserts before the current row, then the row is moved into order and RecNo follows it to
  // 4. The same buffer is reused for the append with true.
  r.InsertRecord(fresh, false);
  EXPECT_EQ(r.Order(), (std::vector<std::int64_t>{5, 10, 30, 35, 40, 45}));
  EXPECT_EQ(r.RecNo(), 4);
  r.SetValue(fresh.Data(), r.F("Codigo"), std::int64_t{1});
  r.InsertRecord(fresh, true);
  EXPECT_EQ(r.Order(), (std::vector<std::int64_t>{1, 5, 10, 30, 35, 40, 45}));
  EXPECT_EQ(r.RecNo(), 1);
  EXPECT_EQ(r.CurrentCodigo(), 1);
}

TEST(LocalSort, SortingOffKeepsTheCurrentOrderAndLaterRowsAppend) {
  CustomerRecords r;
  for (std::int64_t i : {3, 1, 2}) r.Add(i, std::string("n"));
  r.SetIndexFieldNames("Codigo DESC");
  // Clearing the index keeps the last sorted order, and a new row goes to the end, not into place.
  r.SetIndexFieldNames("");
  r.Add(0, std::string("n"));
  EXPECT_EQ(r.Order(), (std::vector<std::int64_t>{3, 2, 1, 0}));
}

TEST(LocalSort, IndexSetBeforeOpeningIsReadWhenTheRecordsAreLaidOut) {
  TMemRecords r;
  // The text is kept before any field exists and resolved when the records are opened.
  r.SetIndexFieldNames("b DESC");  // no columns yet: read at Prepare
  r.AddField(test::MakeField("a", dtInteger));
  r.AddField(test::MakeField("b", dtInteger));
  r.Open();
  ASSERT_EQ(r.SortColumns().size(), 1u);
  EXPECT_EQ(r.SortColumns()[0].FieldDesc, &r.FieldByName("b"));
  // Unprepare drops the fields and the parsed columns but keeps the text. Opening with only c then
  // throws because b is not found.
  r.Unprepare();
  EXPECT_TRUE(r.SortColumns().empty());
  EXPECT_EQ(r.FieldCount(), 0);
  r.AddField(test::MakeField("c", dtInteger));
  EXPECT_THROW(r.Open(), EDbError);  // "b" is gone
}

TEST(LocalSort, WideTextAndCurrencyColumns) {
  ScopedSortLocale locale("pt_BR");
  TMemRecords r;
  r.EnableEmptyStrings = true;
  r.AddField(test::MakeField("w", dtWideString, 10));
  r.AddField(test::MakeField("m", dtCurrency));
  r.AddField(test::MakeField("id", dtInteger));
  r.Open();
  const struct {
    const char16_t* w;
    double m;
  } rows[] = {{u"\u00C9rica", 1.00004}, {u"erica", 1.0}, {u"Zeca", 0.9999}, {u"abc", 2.0}};
  std::int64_t id = 0;
  for (const auto& row : rows) {
    TRecordBuffer b = r.NewRecordBuffer();
    r.SetValue(b.Data(), r.FieldByName("w"), std::u16string(row.w));
    r.SetValue(b.Data(), r.FieldByName("m"), row.m);
    r.SetValue(b.Data(), r.FieldByName("id"), ++id);
    r.InsertRecord(b, true);
  }
  auto ids = [&] {
    std::vector<std::int64_t> out;
    for (const TItemHeader* item = r.FirstItem(); item; item = item->Next)
      out.push_back(r.GetValue(item->Record(), r.FieldByName("id")).Get<std::int64_t>());
    return out;
  };
  r.SetIndexFieldNames("w");
  // Locale order puts abc, erica, the accented name, then Zeca. BIN puts Zeca first, since upper
  // case comes before lower, and the accented name last.
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{4, 2, 1, 3}));
  r.SetIndexFieldNames("w BIN");
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{3, 4, 2, 1}));
  // Currency compares at four decimal places: 1.00004 equals 1.0, 0.9999 does not.
  r.SetIndexFieldNames("m;id DESC");
  // At four decimals 1.00004 equals 1.0, so ids 1 and 2 tie on m and id DESC puts 2 first. Only
  // 0.9999 sorts below them.
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{3, 2, 1, 4}));
  EXPECT_TRUE(r.Locate("m;id", {1.00001, std::int64_t{1}}, {}));
  EXPECT_EQ(r.RecNo(), 3);
  // 0.9998 differs from 0.9999 at the fourth decimal and is not found, while 0.99991 compares
  // equal and finds row 3 at RecNo 1.
  EXPECT_FALSE(r.Locate("m", {0.9998}, {}));
  EXPECT_TRUE(r.Locate("m", {0.99991}, {}));
  EXPECT_EQ(r.RecNo(), 1);
}

}  // namespace
}  // namespace zel
