// The record buffer's layout, memory (blocks, free list, guard bytes), values, navigation and the
// insert / update / delete path with its callbacks.
#include "datacore/mem_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "datacore/db_error.h"
#include "datacore/mem_records_literals.h"
#include "datacore/sql_text_writer.h"
#include "mem_records_fixture.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

using test::CustomerRecords;
using test::MakeField;

TEST(RecordLayout, OffsetsNullBytesAndEvenLength) {
  TFieldDescs fields;
  fields.push_back(MakeField("a", dtInt8));           // 1 byte at 0
  fields.push_back(MakeField("w", dtWideString, 3));  // aligned to 2, 8 bytes
  fields.push_back(MakeField("s", dtString, 4));      // 5 bytes
  fields.push_back(MakeField("c", dtInteger));        // calculated area
  fields.back()->FieldDescKind = fdkCalculated;
  const TRecordLayout layout = LayoutRecord(fields, 48);
  EXPECT_EQ(fields[0]->Offset, 0);
  EXPECT_EQ(fields[1]->Offset, 2);
  EXPECT_EQ(fields[1]->Size, 8);
  EXPECT_EQ(fields[2]->Offset, 10);
  EXPECT_EQ(layout.DataSize, 15);
  // Null bytes follow the data, one per field in order.
  EXPECT_EQ(fields[0]->NullOffset, 15);
  EXPECT_EQ(fields[2]->NullOffset, 17);
  // 15 + 3 = 18 is already even with a 48-byte header; with a 47-byte header it takes one more.
  EXPECT_EQ(layout.RecordSize, 18);
  EXPECT_EQ(LayoutRecord(fields, 47).RecordSize, 19);
  EXPECT_EQ(fields[3]->Offset, 0);
  EXPECT_EQ(layout.CalcRecordSize, 5);
}

TEST(BlockManager, SingleItemsComeTenAtATimeAndAreReused) {
  TBlockManager blocks;
  blocks.SetRecordBytes(20);
  std::vector<TItemHeader*> items;
  for (int i = 0; i < 11; ++i) items.push_back(blocks.AllocItem());
  EXPECT_EQ(blocks.BlockCount(), 2);
  EXPECT_EQ(blocks.FreeItemCount(), 9);
  for (TItemHeader* item : items) EXPECT_EQ(item->Guard, kGuardInUse);

  // A freed item goes back to the free list and is the next one handed out.
  blocks.FreeItem(items[3]);
  EXPECT_EQ(items[3]->Guard, kGuardFree);
  EXPECT_EQ(blocks.AllocItem(), items[3]);

  // Freeing every item of the first block releases that block and takes its items off the list.
  for (int i = 0; i < 10; ++i) blocks.FreeItem(items[static_cast<size_t>(i)]);
  EXPECT_EQ(blocks.BlockCount(), 1);
  EXPECT_EQ(blocks.FreeItemCount(), 9);
  blocks.FreeItem(items[10]);
  EXPECT_EQ(blocks.BlockCount(), 0);
  EXPECT_EQ(blocks.FreeItemCount(), 0);
}

TEST(BlockManager, WrongGuardByteRaisesInsteadOfCorruptingTheLists) {
  TBlockManager blocks;
  blocks.SetRecordBytes(8);
  TItemHeader* a = blocks.AllocItem();
  blocks.AllocItem();  // keeps the block alive
  blocks.FreeItem(a);
  EXPECT_THROW(blocks.FreeItem(a), Exception);  // double free
  EXPECT_EQ(blocks.FreeItemCount(), 9);
}

TEST(BlockManager, PartlyFilledFetchBlockGivesBackItsUnusedItems) {
  TBlockManager blocks;
  blocks.SetRecordBytes(8);
  TBlockHeader* block = blocks.AllocFetchBlock(25);
  blocks.ReturnUnusedItems(block, 3);
  EXPECT_EQ(block->UsedItems, 3);
  EXPECT_EQ(blocks.FreeItemCount(), 22);
  // Single records now come from the fetch block's spare items; no new block is added.
  TItemHeader* single = blocks.AllocItem();
  EXPECT_EQ(single->Block, block);
  EXPECT_EQ(blocks.BlockCount(), 1);
  // An empty fetch block is released at once.
  blocks.ReturnUnusedItems(blocks.AllocFetchBlock(5), 0);
  EXPECT_EQ(blocks.BlockCount(), 1);
}

TEST(MemRecords, DeletingEveryRecordOfAFetchBlockReleasesIt) {
  CustomerRecords r;
  TBlockHeader* block = r.AllocFetchBlock(4);
  for (int i = 0; i < 4; ++i) {
    std::uint8_t* record = r.FetchItem(block, i)->Record();
    r.SetValue(record, r.F("Codigo"), std::int64_t{i + 1});
    for (const char* name : {"Nome", "Cidade", "Data", "Valor"})
      TMemRecords::SetNull(record, r.F(name), true);
  }
  r.AppendFetchBlock(block, 4);
  EXPECT_EQ(r.RecordCount(), 4);
  EXPECT_EQ(r.Blocks().BlockCount(), 1);
  r.First();
  for (int i = 0; i < 4; ++i) r.DeleteRecord();
  EXPECT_EQ(r.RecordCount(), 0);
  EXPECT_EQ(r.Blocks().BlockCount(), 0);
  EXPECT_EQ(r.Blocks().FreeItemCount(), 0);
}

TEST(MemRecords, InsertAndDeleteReuseMemoryInsteadOfGrowing) {
  CustomerRecords r;
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 7; ++i) r.Add(i, std::string("x"));
    r.First();
    while (r.RecordCount() > 0) r.DeleteRecord();
  }
  EXPECT_EQ(r.Blocks().BlockCount(), 0);
  for (int i = 0; i < 15; ++i) r.Add(i, std::string("x"));
  EXPECT_EQ(r.Blocks().BlockCount(), 2);
  EXPECT_EQ(r.Blocks().FreeItemCount(), 5);
}

TEST(MemRecords, ValuesRoundTripWithTheBufferSettings) {
  TMemRecords r;
  r.AddField(MakeField("fixo", dtString, 6, true));
  r.AddField(MakeField("var", dtString, 6));
  r.AddField(MakeField("u", dtUInt32));
  r.AddField(MakeField("memo", dtMemo));
  r.AddField(MakeField("wide", dtExtWideString, 10));
  r.AddField(MakeField("bytes", dtExtVarBytes, 10));
  r.Open();
  const TFieldDesc& fixo = r.FieldByName("FIXO");
  const TFieldDesc& var = r.FieldByName("var");
  TRecordBuffer b = r.NewRecordBuffer();
  EXPECT_TRUE(r.GetValue(b.Data(), fixo).IsNull());

  r.SetValue(b.Data(), fixo, std::string("ab  "));
  r.SetValue(b.Data(), var, std::string("ab  "));
  EXPECT_EQ(r.GetValue(b.Data(), fixo).Get<std::string>(), "ab");
  EXPECT_EQ(r.GetValue(b.Data(), var).Get<std::string>(), "ab  ");
  r.TrimFixedChar = false;
  EXPECT_EQ(r.GetValue(b.Data(), fixo).Get<std::string>(), "ab  ");
  // Longer text is cut to the column.
  r.SetValue(b.Data(), var, std::string("abcdefghij"));
  EXPECT_EQ(r.GetValue(b.Data(), var).Get<std::string>(), "abcdef");

  // Empty text is NULL unless empty strings are enabled.
  r.SetValue(b.Data(), var, std::string());
  EXPECT_TRUE(TMemRecords::GetNull(b.Data(), var));
  r.EnableEmptyStrings = true;
  r.SetValue(b.Data(), var, std::string());
  EXPECT_FALSE(TMemRecords::GetNull(b.Data(), var));

  r.SetValue(b.Data(), r.FieldByName("u"), std::int64_t{4000000000});
  EXPECT_EQ(r.GetValue(b.Data(), r.FieldByName("u")).Get<std::int64_t>(), 4000000000);
  r.SetValue(b.Data(), r.FieldByName("memo"), std::string(100000, 'm'));
  EXPECT_EQ(r.GetValue(b.Data(), r.FieldByName("memo")).Get<std::string>().size(), 100000u);
  r.SetValue(b.Data(), r.FieldByName("wide"), std::string("a\xE7\xE3o"));  // "ação"
  EXPECT_EQ(r.GetValue(b.Data(), r.FieldByName("wide")).Get<std::u16string>(), u"a\u00E7\u00E3o");
  r.SetValue(b.Data(), r.FieldByName("bytes"), std::string("\0\1\2", 3));
  EXPECT_EQ(r.GetValue(b.Data(), r.FieldByName("bytes")).Get<std::string>(),
            std::string("\0\1\2", 3));
  EXPECT_THROW(r.SetValue(b.Data(), r.FieldByName("u"), std::string("abc")), Exception);
}

// An external string keeps its length beside it: read back through GetText, GetValue and its
// statement literal it is whole, a NUL byte inside it included, whether it sits in a shared page
// of the heap (many values, so that pages fill up) or in a page of its own (a large value).
TEST(MemRecords, ExternalStringsReadBackWhole) {
  test::CustomerRecords r;
  const TFieldDesc& cidade = r.F("Cidade");
  const std::vector<std::string> texts = {"", "F", std::string("a\0b", 3), std::string(59, 'x'),
                                          std::string(20000, 'y')};
  std::vector<TRecordBuffer> rows;
  for (int round = 0; round < 3000; ++round) {
    const std::string& text = texts[static_cast<size_t>(round) % texts.size()];
    rows.push_back(r.NewRecordBuffer());
    r.SetText(rows.back().Data(), cidade, text);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& text = texts[i % texts.size()];
    ASSERT_EQ(r.GetText(rows[i].Data(), cidade), text) << "row " << i;
    ASSERT_EQ(r.GetValue(rows[i].Data(), cidade).Get<std::string>(), text) << "row " << i;
  }
  std::string literal;
  TSqlTextWriter out(literal);
  r.AppendLiteral(out, rows[2].Data(), cidade, TLiteralOptions{});
  EXPECT_EQ(out.Written(), "'a\\0b'");
}

TEST(MemRecords, BlobsAreSharedByCopiesAndFreedWithTheirLastRecord) {
  TMemRecords r;
  r.AddField(MakeField("memo", dtMemo));
  r.Open();
  const TFieldDesc& memo = r.FieldByName("memo");
  {
    TRecordBuffer b = r.NewRecordBuffer();
    r.SetValue(b.Data(), memo, std::string("first"));
    r.InsertRecord(b, true);
  }
  TBlob* stored = r.GetBlob(r.CurrentRecord(), memo);
  EXPECT_EQ(stored->RefCount(), 1);
  {
    TRecordBuffer edit = r.CopyRecord(r.Current());
    EXPECT_EQ(stored->RefCount(), 2);
    r.SetValue(edit.Data(), memo, std::string("second"));  // the copy gets its own blob
    EXPECT_EQ(stored->RefCount(), 1);
    r.UpdateRecord(edit);
  }
  EXPECT_EQ(r.GetValue(r.CurrentRecord(), memo).Get<std::string>(), "second");
  EXPECT_EQ(r.GetBlob(r.CurrentRecord(), memo)->RefCount(), 1);
  r.Close();  // LeakSanitizer reports any blob left behind
}

TEST(MemRecords, NavigationAndRecordNumbers) {
  CustomerRecords r;
  EXPECT_EQ(r.RecNo(), 0);
  for (int i = 1; i <= 3; ++i) r.Add(i, std::string("n"));
  r.First();
  EXPECT_TRUE(r.Bof());
  EXPECT_TRUE(r.Next());
  EXPECT_TRUE(r.Next());
  EXPECT_EQ(r.RecNo(), 3);
  EXPECT_FALSE(r.Next());  // Eof, and the last row stays current
  EXPECT_TRUE(r.Eof());
  EXPECT_EQ(r.CurrentCodigo(), 3);
  EXPECT_TRUE(r.SetRecNo(2));
  EXPECT_EQ(r.CurrentCodigo(), 2);
  EXPECT_FALSE(r.SetRecNo(4));
  EXPECT_EQ(r.CurrentCodigo(), 2);
}

TEST(MemRecords, InsertGoesBeforeTheCurrentRowOrAtTheEnd) {
  CustomerRecords r;
  for (int i = 1; i <= 3; ++i) r.Add(i, std::string("n"));
  r.SetRecNo(2);
  TRecordBuffer b = r.NewRecordBuffer();
  r.SetValue(b.Data(), r.F("Codigo"), std::int64_t{10});
  r.InsertRecord(b, false);
  EXPECT_EQ(r.Order(), (std::vector<std::int64_t>{1, 10, 2, 3}));
  EXPECT_EQ(r.RecNo(), 2);
  EXPECT_EQ(r.CurrentCodigo(), 10);
  r.SetRecNo(4);
  EXPECT_EQ(r.CurrentCodigo(), 3);

  // Past the last row an insert lands at the end.
  r.Last();
  r.Next();
  r.SetValue(b.Data(), r.F("Codigo"), std::int64_t{11});
  r.InsertRecord(b, false);
  EXPECT_EQ(r.Order(), (std::vector<std::int64_t>{1, 10, 2, 3, 11}));
  EXPECT_EQ(r.RecNo(), 5);
}

TEST(MemRecords, CallbacksRunFirstAndARaisingOneChangesNothing) {
  CustomerRecords r;
  r.Add(1, std::string("Ana"));
  std::vector<std::string> calls;
  r.BeforeAppend = [&](const std::uint8_t* rec, const std::uint8_t* old) {
    calls.push_back("append " + (r.GetValue(rec, r.F("Nome"))).AsString() + (old ? " old" : ""));
  };
  r.BeforeUpdate = [&](const std::uint8_t* rec, const std::uint8_t* old) {
    calls.push_back("update " + (r.GetValue(old, r.F("Nome"))).AsString() + "->" +
                    (r.GetValue(rec, r.F("Nome"))).AsString());
  };
  r.BeforeDelete = [&](const std::uint8_t* rec, const std::uint8_t*) {
    calls.push_back("delete " + (r.GetValue(rec, r.F("Nome"))).AsString());
  };
  r.Add(2, std::string("Bia"));
  TRecordBuffer edit = r.CopyRecord(r.Current());
  r.SetValue(edit.Data(), r.F("Nome"), std::string("Bea"));
  r.UpdateRecord(edit);
  r.DeleteRecord();
  EXPECT_EQ(calls, (std::vector<std::string>{"append Bia", "update Bia->Bea", "delete Bea"}));
  EXPECT_EQ(r.Order(), (std::vector<std::int64_t>{1}));

  // The server refuses: the buffer keeps what it had.
  auto refuse = [](const std::uint8_t*, const std::uint8_t*) { throw std::runtime_error("1062"); };
  r.BeforeAppend = r.BeforeUpdate = r.BeforeDelete = refuse;
  const int blocks = r.Blocks().BlockCount(), free_items = r.Blocks().FreeItemCount();
  EXPECT_THROW(r.Add(3, std::string("Caio")), std::runtime_error);
  r.First();
  TRecordBuffer change = r.CopyRecord(r.Current());
  r.SetValue(change.Data(), r.F("Nome"), std::string("Zeca"));
  EXPECT_THROW(r.UpdateRecord(change), std::runtime_error);
  EXPECT_THROW(r.DeleteRecord(), std::runtime_error);
  EXPECT_EQ(r.RecordCount(), 1);
  EXPECT_EQ((r.GetValue(r.CurrentRecord(), r.F("Nome"))).AsString(), "Ana");
  EXPECT_EQ(r.Blocks().BlockCount(), blocks);
  EXPECT_EQ(r.Blocks().FreeItemCount(), free_items);
}

TEST(MemRecords, CloseFreesEverythingAndKeepsTheDescriptors) {
  CustomerRecords r;
  for (int i = 0; i < 30; ++i) r.Add(i, std::string("n"), std::string(200, 'c'));
  r.Close();
  EXPECT_EQ(r.RecordCount(), 0);
  EXPECT_EQ(r.Blocks().BlockCount(), 0);
  EXPECT_EQ(r.FieldCount(), 5);
  r.Open();
  r.Add(1, std::string("again"), std::string("Recife"));
  EXPECT_EQ((r.GetValue(r.CurrentRecord(), r.F("Cidade"))).AsString(), "Recife");
}

// A new record has every field null, for the layout of the last open: fields laid out again after
// ClearFields give records of the new size with the new fields null.
TEST(MemRecords, NewRecordsAreNullInTheLayoutOfTheirOpen) {
  CustomerRecords r;
  r.Add(7, std::string("Ana"), std::string("Natal"), TDateValue{45000}, 2.5);
  for (int round = 0; round < 2; ++round) {
    const TRecordBuffer fresh = r.NewRecordBuffer();
    EXPECT_EQ(fresh.Size(),
              static_cast<std::size_t>(r.Layout().RecordSize + r.Layout().CalcRecordSize));
    for (const auto& field : r.Fields())
      EXPECT_TRUE(TMemRecords::GetNull(fresh.Data(), *field)) << field->Name << " " << round;
    r.ClearFields();
    r.AddField(MakeField("Texto", dtString, 200));
    r.AddField(MakeField("Grande", dtLargeint));
    r.Open();
  }
}

// SetInteger writes the bytes SetValue writes with the same integer, for the integer kinds it
// stores directly and for the others it converts.
TEST(MemRecords, SetIntegerWritesWhatSetValueWrites) {
  TMemRecords r;
  r.EnableEmptyStrings = true;
  for (const int type : {dtInt8, dtSmallint, dtWord, dtInteger, dtLargeint, dtFloat, dtString})
    r.AddField(MakeField("f" + std::to_string(type), type, type == dtString ? 20 : 0));
  r.Open();
  for (const std::int64_t value : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{70000},
                                   std::numeric_limits<std::int64_t>::max()}) {
    for (const auto& field : r.Fields()) {
      TRecordBuffer by_value = r.NewRecordBuffer();
      TRecordBuffer by_integer = r.NewRecordBuffer();
      r.SetValue(by_value.Data(), *field, TVariant(value));
      r.SetInteger(by_integer.Data(), *field, value);
      EXPECT_FALSE(TMemRecords::GetNull(by_integer.Data(), *field)) << field->Name;
      EXPECT_EQ(std::memcmp(by_value.Data(), by_integer.Data(), by_value.Size()), 0)
          << field->Name << " " << value;
    }
  }
}

// An edit buffer points into its record buffer (heap strings, blob references): closing or
// destroying the record buffer empties it, so it never reaches freed memory, and an emptied one is
// refused. AddressSanitizer and LeakSanitizer watch the rest.
TEST(MemRecords, EditBuffersNeverOutliveTheirRecordBuffer) {
  auto r = std::make_unique<TMemRecords>();
  r->AddField(MakeField("Cidade", dtExtString, 60));
  r->AddField(MakeField("memo", dtMemo));
  r->Open();
  TRecordBuffer kept = r->NewRecordBuffer();
  r->SetValue(kept.Data(), r->FieldByName("Cidade"), std::string("Natal"));
  r->SetValue(kept.Data(), r->FieldByName("memo"), std::string("texto"));
  TRecordBuffer moved = r->NewRecordBuffer();
  TRecordBuffer target = std::move(moved);  // the move keeps it known to the record buffer
  r->SetValue(target.Data(), r->FieldByName("memo"), std::string("outro"));

  r->Close();
  for (const TRecordBuffer* b : {&kept, &target}) {
    EXPECT_EQ(b->Size(), 0u);
    EXPECT_EQ(b->Owner(), nullptr);
  }
  r->Open();
  EXPECT_THROW(r->InsertRecord(kept, true), Exception);
  EXPECT_EQ(r->RecordCount(), 0);

  // Destroyed first, with a live edit buffer that holds a blob: the buffer's own end is safe.
  TRecordBuffer last = r->NewRecordBuffer();
  r->SetValue(last.Data(), r->FieldByName("memo"), std::string("fim"));
  TRecordBuffer other_set = CustomerRecords().NewRecordBuffer();  // its record set is already gone
  EXPECT_EQ(other_set.Owner(), nullptr);
  r.reset();
  EXPECT_EQ(last.Size(), 0u);
}

// A list that does not parse refuses every open, not only the first, and a good one afterwards
// sorts.
TEST(IndexFieldNamesOnOpen, ABadListRaisesOnEveryOpen) {
  TMemRecords r;
  r.AddField(MakeField("Codigo", dtInteger));
  r.SetIndexFieldNames("Codigo ASC DESC");  // not prepared yet: read at open
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_THROW(r.Open(), EDbError) << attempt;
    EXPECT_FALSE(r.Active());
  }
  r.SetIndexFieldNames("Codigo DESC");
  r.Open();
  for (int codigo : {1, 3, 2}) {
    TRecordBuffer b = r.NewRecordBuffer();
    r.SetValue(b.Data(), r.FieldByName("Codigo"), codigo);
    r.InsertRecord(b, true);
  }
  r.First();
  EXPECT_EQ(r.GetValue(r.CurrentRecord(), r.FieldByName("Codigo")), TVariant(3));
}

}  // namespace
}  // namespace zel
