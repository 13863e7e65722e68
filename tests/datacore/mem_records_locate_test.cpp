// Locate, Lookup and FindKey: matching rules, the bisection over a sorted buffer and the errors.
#include <gtest/gtest.h>

#include "datacore/db_error.h"
#include "mem_records_fixture.h"
#include "platform/day_count.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

using test::CustomerRecords;
using test::ScopedSortLocale;

// Gives the day number of a calendar day, the form the Data column stores and compares.
TDateValue Day(int y, int m, int d) {
  double v = 0;
  TryEncodeDate(y, m, d, v);
  return TDateValue{v};
}

// Five rows with two Bruno (3 and 5), one lower-case bruno (2), a NULL Cidade in row 3 and a NULL
// Data in row 4. locale_ is declared before r, so the sort locale is set before any row is added
// and restored only after r is gone.
class LocateTest : public ::testing::Test {
 protected:
  LocateTest() : locale_("pt_BR") {
    r.Add(1, std::string("Ana Maria"), std::string("Recife"), Day(2024, 3, 1), 10.0);
    r.Add(2, std::string("bruno"), std::string("Natal"), Day(2024, 3, 2), 20.0);
    r.Add(3, std::string("Bruno"), TVariant{}, Day(2024, 3, 5), 30.0);
    r.Add(4, std::string("Carla"), std::string("Natal"), TVariant{}, 20.0);
    r.Add(5, std::string("Bruno"), std::string("Olinda"), Day(2024, 3, 2), 50.0);
    r.First();
  }
  ScopedSortLocale locale_;
  CustomerRecords r;
};

TEST_F(LocateTest, ADatePresentBecomesCurrentAndAnAbsentOneLeavesTheCursor) {
  r.SetIndexFieldNames("Data");
  r.SetRecNo(3);
  const std::int64_t before = r.CurrentCodigo();
  EXPECT_TRUE(r.Locate("Data", {Day(2024, 3, 5)}, {}));
  EXPECT_EQ(r.CurrentCodigo(), 3);
  r.SetRecNo(3);
  // Searching for a day no row holds must leave the cursor on the row it was on.
  EXPECT_FALSE(r.Locate("Data", {Day(2024, 3, 4)}, {}));
  EXPECT_EQ(r.CurrentCodigo(), before);
}

// The cases show the rules. By default a match is exact and case-sensitive, and the first row in
// buffer order wins (3 before 5). The first option flag ignores case and the second lets a prefix
// match. NULL matches only NULL, and an empty string is not NULL. Values are converted to the
// column's type. An unknown name is skipped along with its value, and a list with no known name
// finds nothing.
TEST_F(LocateTest, MatchingRules) {
  const struct {
    const char* fields;
    std::vector<TVariant> values;
    TLocateOptions options;
    // 0 can mean not found because no row here has Codigo 0.
    std::int64_t expected;  // 0 = not found
  } cases[] = {
      {"Nome", {std::string("Bruno")}, {}, 3},
      {"Nome", {std::string("BRUNO")}, {}, 0},
      {"Nome", {std::string("BRUNO")}, {true, false}, 2},
      {"Nome", {std::string("Ana")}, {}, 0},
      {"Nome", {std::string("ana")}, {true, true}, 1},
      {"Nome;Cidade", {std::string("Bruno"), std::string("Olinda")}, {}, 5},
      {" Nome ; Cidade ", {std::string("Bruno"), TVariant{}}, {}, 3},  // NULL matches only NULL
      {"Data", {TVariant{}}, {}, 4},
      {"Cidade", {std::string("")}, {}, 0},  // empty text is not NULL
      {"Valor;Cidade", {std::int64_t{20}, std::string("Natal")}, {}, 2},
      {"Valor", {std::string("50")}, {}, 5},  // converted to the column
      {"Codigo", {4.0}, {}, 4},
      {"Nosuch;Nome", {std::string("x"), std::string("Carla")}, {}, 4},  // unknown names skipped
      {"", {std::string("Carla")}, {}, 0},
      {"Nosuch", {std::string("Carla")}, {}, 0},
  };
  for (const auto& c : cases) {
    TItemHeader* found = r.FindRecord(c.fields, c.values, c.options);
    EXPECT_EQ(found ? r.CodigoOf(found) : 0, c.expected)
        << c.fields << " " << c.values[0].AsString();
  }
}

// The rows are copied by value into a second buffer, sorted four ways, and the results are
// compared by key values, since items of two buffers are never equal.
TEST_F(LocateTest, BisectionOverSortedColumnsFindsTheSameRowsAsAScan) {
  // Every query answered on the unsorted buffer (scan) must pick a row with the same keys on a
  // buffer sorted by the key columns (bisection), and the first such row in the sorted order.
  const std::vector<std::vector<TVariant>> queries = {
      {std::string("Bruno"), Day(2024, 3, 2)}, {std::string("Bruno"), Day(2024, 3, 5)},
      {std::string("bruno"), Day(2024, 3, 2)}, {std::string("Carla"), TVariant{}},
      {std::string("Bruno"), Day(2024, 3, 9)}, {std::string("Zeca"), Day(2024, 3, 2)}};
  for (const char* index : {"Nome;Data", "Nome DESC;Data DESC", "Nome;Valor", "Data;Nome"}) {
    CustomerRecords sorted;
    for (const TItemHeader* item = r.FirstItem(); item; item = item->Next) {
      // Values, not records: a record of one buffer points into that buffer's own heap.
      TRecordBuffer copy = sorted.NewRecordBuffer();
      for (const auto& field : r.Fields())
        sorted.SetValue(copy.Data(), sorted.FieldByName(field->Name),
                        r.GetValue(item->Record(), *field));
      sorted.InsertRecord(copy, true);
    }
    sorted.SetIndexFieldNames(index);
    std::vector<const TItemHeader*> bisected;
    for (const auto& q : queries) {
      const TItemHeader* scan = r.FindRecord("Nome;Data", q, {});
      const TItemHeader* bisect = sorted.FindRecord("Nome;Data", q, {});
      // Both searches must agree on found or not; a found pair must carry equal Nome and Data.
      ASSERT_EQ(scan == nullptr, bisect == nullptr) << index;
      bisected.push_back(bisect);
      if (scan == nullptr) continue;
      EXPECT_EQ((r.GetValue(scan->Record(), r.F("Nome"))).AsString(),
                (sorted.GetValue(bisect->Record(), sorted.F("Nome"))).AsString());
      EXPECT_EQ((r.GetValue(scan->Record(), r.F("Data"))).AsString(),
                (sorted.GetValue(bisect->Record(), sorted.F("Data"))).AsString());
    }
    // Sorting off keeps the order and makes searches scan from the first row: the scan must stop
    // on the very rows the bisection found.
    sorted.SetIndexFieldNames("");
    // With the index cleared, the sorted order stays and searches scan from the first row. The
    // scan returns the first match in that order, so an equal pointer shows the bisection found
    // that same first row.
    for (std::size_t i = 0; i < queries.size(); ++i)
      EXPECT_EQ(sorted.FindRecord("Nome;Data", queries[i], {}), bisected[i])
          << index << " query " << i;
  }
}

TEST_F(LocateTest, FirstMatchInSortedOrderAmongDuplicates) {
  // Codigo DESC puts Bruno 5 ahead of Bruno 3, so the case-sensitive search lands on 5. The
  // case-insensitive one scans in sorted order and stops at position 2.
  r.SetIndexFieldNames("Nome;Codigo DESC");
  ASSERT_TRUE(r.Locate("Nome", {std::string("Bruno")}, {}));
  EXPECT_EQ(r.CurrentCodigo(), 5);
  ASSERT_TRUE(r.Locate("Nome", {std::string("bruno")}, {true, false}));  // CIS: a scan
  EXPECT_EQ(r.RecNo(), 2);
}

TEST_F(LocateTest, RowsFetchedAfterSortingAreStillFound) {
  r.SetIndexFieldNames("Codigo");
  // Two items are allocated but only one is appended. That row ends at RecNo 6, after the five
  // sorted rows, so Locate must find a row lying outside the sorted order.
  TBlockHeader* block = r.AllocFetchBlock(2);
  std::uint8_t* record = r.FetchItem(block, 0)->Record();
  r.SetValue(record, r.F("Codigo"), std::int64_t{0});
  for (const char* name : {"Nome", "Cidade", "Data", "Valor"})
    TMemRecords::SetNull(record, r.F(name), true);
  r.AppendFetchBlock(block, 1);
  EXPECT_TRUE(r.Locate("Codigo", {std::int64_t{0}}, {}));
  EXPECT_EQ(r.RecNo(), 6);
}

TEST_F(LocateTest, AKeyThatCannotBeConvertedRaises) {
  try {
    r.Locate("Codigo", {std::string("abc")}, {});
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot convert type");
  }
  // A day missing from its month throws, while a valid text date is read as day/month/year here
  // and matches row 3.
  EXPECT_THROW(r.Locate("Data", {std::string("31/02/2024")}, {}), Exception);
  EXPECT_TRUE(r.Locate("Data", {std::string("05/03/2024")}, {}));
  EXPECT_EQ(r.CurrentCodigo(), 3);
}

// Lookup gives the result fields in the listed order, or an empty optional on no match. An unknown
// result field throws EDbError even when no row matches. RecNo is left at 4.
TEST_F(LocateTest, LookupReturnsFieldsWithoutMovingTheCursor) {
  r.SetRecNo(4);
  auto found =
      r.Lookup("Nome;Cidade", {std::string("Bruno"), std::string("Olinda")}, "Codigo;Valor");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ((*found)[0].Get<std::int64_t>(), 5);
  EXPECT_EQ((*found)[1].Get<double>(), 50.0);
  EXPECT_EQ(r.RecNo(), 4);
  EXPECT_FALSE(r.Lookup("Nome", {std::string("Zeca")}, "Codigo").has_value());
  EXPECT_THROW(r.Lookup("Nome", {std::string("Zeca")}, "Nosuch"), EDbError);
}

TEST_F(LocateTest, FindKeyUsesTheGivenKeyFields) {
  try {
    // An empty key field list throws; the key fields come from the argument, not from the index.
    r.FindKey({}, {std::int64_t{1}});
    FAIL() << "no error";
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "Key fields required to call FindKey or FindNearest");
  }
  EXPECT_TRUE(r.FindKey({&r.F("Codigo")}, {std::int64_t{4}}));
  EXPECT_EQ(r.CurrentCodigo(), 4);
  // A date against an integer key compares the date's day number.
  r.Add(static_cast<std::int64_t>(Day(2024, 3, 1).Days), std::string("dia"));
  r.First();
  EXPECT_TRUE(r.FindKey({&r.F("Codigo")}, {Day(2024, 3, 1)}));
  EXPECT_EQ((r.GetValue(r.CurrentRecord(), r.F("Nome"))).AsString(), "dia");
  // A missing value is NULL.
  EXPECT_TRUE(r.FindKey({&r.F("Nome"), &r.F("Cidade")}, {std::string("Bruno")}));
  EXPECT_EQ(r.CurrentCodigo(), 3);
}

}  // namespace
}  // namespace zel
