// The session against the test server, through both facades: the server's backslash mode survives
// an error reply (so a parameter can never break out of its literal), and the connection's numeric
// settings reach the column mapping of its record sets.
#include <gtest/gtest.h>

#include "datacore/data_types.h"
#include "datacore/sql_literals.h"
#include "mysql/session/command.h"
#include "mysql/session/my_error.h"
#include "mysql/session/recordset.h"
#include "session_support.h"

namespace zel {
namespace {

using test::Facade;

class SessionHardeningTest : public test::ConnectedTest {};

TEST_P(SessionHardeningTest, BackslashModeSurvivesAFailingStatement) {
  const std::string t = Table("nbe", "v VARCHAR(100)");
  Run("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
  EXPECT_TRUE(connection_->LiteralOptions().NoBackslashEscapes);
  EXPECT_THROW(Run("SELECT * FROM " + t + "_missing"), EMyError);
  // Rendered with backslash escapes, this value ends its literal and runs the DROP.
  const std::string value = "\\'); DROP TABLE " + t + "; #";
  ASSERT_TRUE(connection_->LiteralOptions().NoBackslashEscapes);
  Run("INSERT INTO " + t + " (v) VALUES (" +
      RenderLiteral(dtString, TVariant(value), false, connection_->LiteralOptions()) + ")");
  EXPECT_EQ(test::RunAndDump(*connection_, "SELECT v FROM " + t),
            "column v org=v table=" + t + " orgtable=" + t +
                " type=253 flags=0 length=100 scale=0 charset=8\nrow " + test::Quoted(value) +
                "\n");
}

TEST_P(SessionHardeningTest, NumericSettingsOfTheConnectionChooseTheColumnTypes) {
  const std::string t = Table("num", "d DECIMAL(10,2), b BIGINT(5)");
  Run("INSERT INTO " + t + " VALUES (1234.56, 12345)");
  struct Case {
    bool bcd, fmtbcd, optimized_big_int;
    int decimal_type, bigint_type;
  };
  const Case cases[] = {
      {false, false, false, dtFloat, dtLargeint},
      {true, false, true, dtBCD, dtInteger},
      {false, true, false, dtFMTBCD, dtLargeint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bcd << c.fmtbcd << c.optimized_big_int);
    ASSERT_TRUE(connection_->SetProp(prEnableBCD, c.bcd));
    ASSERT_TRUE(connection_->SetProp(prEnableFMTBCD, c.fmtbcd));
    ASSERT_TRUE(connection_->SetProp(prOptimizedBigInt, c.optimized_big_int));
    TMySQLCommand command(*connection_);
    command.SetSQL("SELECT d, b FROM " + t);
    TMySQLRecordset rs(command);
    rs.Open();
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(static_cast<const TMySQLFieldDesc&>(rs.FieldByName("d")).DataType, c.decimal_type);
    EXPECT_EQ(static_cast<const TMySQLFieldDesc&>(rs.FieldByName("b")).DataType, c.bigint_type);
    EXPECT_EQ(rs.GetValue(rs.FirstItem()->Record(), rs.FieldByName("b")), TVariant(12345));
    rs.Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Facades, SessionHardeningTest,
                         ::testing::Values(Facade::Direct, Facade::ClientLibrary),
                         [](const auto& param_info) { return test::FacadeName(param_info.param); });

}  // namespace
}  // namespace zel
