// The checked contracts of the statement writer and the record buffer: a violated bound stops the
// program before it writes out of bounds, in the builds where contracts are checked (debug and the
// sanitizer tree); elsewhere these cases are skipped, the checks being compiled out.
#include <gtest/gtest.h>

#include <string>

#include "datacore/record_blocks.h"
#include "datacore/sql_text_writer.h"
#include "mem_records_fixture.h"
#include "platform/contract_check.h"

namespace zel {
namespace {

class ContractCheck : public testing::Test {
 protected:
  void SetUp() override {
    if (!ZEL_CONTRACTS_CHECKED)
      GTEST_SKIP() << "contracts are checked in debug and sanitizer builds";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(ContractCheck, TheWriterStaysWithinTheRoomItAskedFor) {
  std::string out;
  TSqlTextWriter writer(out);
  char* room = writer.Room(4);
  writer.Advance(room + 4);  // the whole room: fine
  room = writer.Room(2);
  EXPECT_DEATH(writer.Advance(room + 3), "contract broken: .*room_end_");
  EXPECT_DEATH(writer.Advance(room - 1), "contract broken");
}

TEST_F(ContractCheck, TheWriterKeepsNoMoreThanTheLastStatementLeft) {
  std::string out = "abc";
  EXPECT_DEATH(TSqlTextWriter(out, 4), "contract broken: kept <= out_.size()");
}

TEST_F(ContractCheck, AFetchBlockHasNoItemPastItsCount) {
  TBlockManager blocks;
  blocks.SetRecordBytes(16);
  TBlockHeader* block = blocks.AllocFetchBlock(3);
  EXPECT_NE(blocks.ItemAt(block, 2), nullptr);
  EXPECT_DEATH(blocks.ItemAt(block, 3), "contract broken: index >= 0 && index < block->ItemCount");
  EXPECT_DEATH(blocks.ItemAt(block, -1), "contract broken");
  blocks.FreeAll();
}

TEST_F(ContractCheck, RawFieldBytesStayInsideTheRecord) {
  test::CustomerRecords records;
  TRecordBuffer row = records.NewRecordBuffer();
  const TFieldDesc& nome = records.F("Nome");
  const std::string text(nome.Size, 'x');
  records.SetFieldData(row.Data(), nome, text.data(), text.size());  // at most the field's size
  TFieldDesc beyond = nome;
  beyond.Offset = records.RecordSize();
  EXPECT_DEATH(records.SetFieldData(row.Data(), beyond, text.data(), text.size()),
               "contract broken");
}

}  // namespace
}  // namespace zel
