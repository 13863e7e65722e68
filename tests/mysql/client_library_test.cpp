// The client-library facade against the installed MariaDB client library and the test server.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mysql/facade/api_client.h"
#include "mysql/wire/server_version.h"
#include "support/test_services.h"

namespace zel {
namespace {

TEST(ClientStructureVersion, FollowsTheClientVersionTable) {
  struct Case {
    const char* version;
    bool modern_3x;
    int expected;
  };
  const std::vector<Case> cases = {
      {"3.23.58", false, 1},     {"4.0.27", false, 2}, {"4.1.0", false, 3},
      {"4.1.0-alpha", false, 3}, {"4.1.22", false, 4}, {"5.0.51a", false, 4},
      {"5.7.44", false, 4},      {"3.3.20", true, 4},  {"3.23.58", true, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClientStructureVersion(c.version, c.modern_3x), c.expected) << c.version;
  for (const char* bad : {"6.0.0", "8.0.36", "10.11.19", "", "x.y"})
    EXPECT_THROW(ClientStructureVersion(bad, false), Exception) << bad;
  // Only the pinned values: 0 and 3 count as 4.1 clients, 1 and 2 do not.
  EXPECT_TRUE(IsClient41(0));
  EXPECT_FALSE(IsClient41(1));
  EXPECT_FALSE(IsClient41(2));
  EXPECT_TRUE(IsClient41(3));
}

// Each part is the leading digits of a dot-separated field, and trailing text such as "a-log" or "
// Direct" is ignored. A missing release gives 0, and text without digits gives all zeros.
TEST(MySqlVersionText, ReadsMajorMinorAndRelease) {
  struct Case {
    const char* text;
    int major, minor, release;
  };
  for (const Case& c : std::vector<Case>{{"5.0.51a-log", 5, 0, 51},
                                         {"10.11.19-MariaDB-0+deb12u1", 10, 11, 19},
                                         {"4.1.3 Direct", 4, 1, 3},
                                         {"5.5", 5, 5, 0},
                                         {"", 0, 0, 0},
                                         {"beta", 0, 0, 0}}) {
    const TMySqlVersion v = ParseMySqlVersion(c.text);
    EXPECT_EQ(v.Major, c.major) << c.text;
    EXPECT_EQ(v.Minor, c.minor) << c.text;
    EXPECT_EQ(v.Release, c.release) << c.text;
  }
}

// "5.5.5-" is dropped only when a version follows it. "5.5.5-fake" and a bare "5.5.5-" stay, and
// "5.5.50-log" does not start with the exact prefix.
TEST(MySqlVersionText, ReplicationPrefixIsDroppedOnlyBeforeAVersion) {
  const std::pair<const char*, const char*> cases[] = {
      {"5.5.5-10.11.19-MariaDB-0+deb12u1", "10.11.19-MariaDB-0+deb12u1"},
      {"5.5.5-fake", "5.5.5-fake"},
      {"5.5.5-", "5.5.5-"},
      {"5.5.50-log", "5.5.50-log"},
      {"8.0.36", "8.0.36"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(WithoutReplicationPrefix(text), expected) << text;
}

// The load failure is an EOSError whose text names the file. Its ErrorCode is non-zero and the
// same as LastLoadError, and the client stays unloaded.
TEST(ClientLibrary, MissingLibraryGivesTheLoadErrorNamingTheFile) {
  TMySQLAPIClient api("libzel-no-such-client.so");
  try {
    api.Initialize();
    FAIL() << "loaded a library that does not exist";
  } catch (const EOSError& e) {
    EXPECT_EQ(std::string(e.what()),
              "MySQL client library couldn't be loaded. Please place libzel-no-such-client.so "
              "file to system folder (included to PATH) or to the folder with executable unit of "
              "main program.");
    EXPECT_NE(e.ErrorCode, 0);
    EXPECT_EQ(api.LastLoadError(), e.ErrorCode);
  }
  EXPECT_FALSE(api.Loaded());
}

// Load succeeds because the file exists; the failure comes only at Initialize. The EOSError
// handler precedes the Exception one so a load failure is told apart from the missing-function
// error.
TEST(ClientLibrary, ALibraryWithoutTheFunctionsRaisesNotLinkedAtTheCall) {
  // The compression library loads fine but exports none of the client functions.
  TMySQLAPIClient api("libz.so.1");
  ASSERT_NO_THROW(api.Load());
  try {
    api.Initialize();
    FAIL() << "no error";
  } catch (const EOSError&) {
    FAIL() << "wrong error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "MySQL API function is not linked. You should update MySQL client library "
              "(libz.so.1).");
  }
}

// An empty name restores "libmariadb.so.3" for later cases. A name given to the constructor wins
// over the process-wide one.
TEST(ClientLibrary, ProcessWideNameChoosesTheFile) {
  SetMySqlClientLibraryName("libzel-other.so");
  EXPECT_EQ(TMySQLAPIClient().LibraryName(), "libzel-other.so");
  SetMySqlClientLibraryName("");
  EXPECT_EQ(TMySQLAPIClient().LibraryName(), "libmariadb.so.3");
  EXPECT_EQ(TMySQLAPIClient("x.so").LibraryName(), "x.so");
}

// The shared client reports major version 3 yet structure version 4, the modern_3x row of the
// table above.
TEST(ClientLibrary, ConnectorCIsRecognisedAsA41ClientWithTheModernFieldLayout) {
  TMySQLAPIClient& api = MySqlClientAPI();
  api.Initialize();
  EXPECT_EQ(ParseMySqlVersion(api.ClientVersion).Major, 3) << api.ClientVersion;
  EXPECT_EQ(api.ClientStructVersion, 4);
}

TEST(ClientLibrary, RunsAQueryAndReadsFieldsAndRows) {
  const auto& db = test::MySqlServer();
  TMySQLAPIClient& api = MySqlClientAPI();
  api.Initialize();
  PMYSQL my = api.mysql_init(nullptr);
  ASSERT_NE(my, nullptr);
  ASSERT_NE(api.mysql_real_connect(my, db.Host, db.User, db.Password, db.Database,
                                   static_cast<unsigned>(db.Port), "",
                                   kFlagFoundRows | kFlagMultiStatements),
            nullptr)
      << api.mysql_error(my);
  // In SQL the third column is 'a\0b': three bytes, with a NUL in the middle.
  ASSERT_EQ(api.mysql_real_query(my, "select 12 as n, cast(null as char) as z, 'a\\0b' as s"), 0);
  PMYSQL_RES res = api.mysql_use_result(my);
  ASSERT_NE(res, nullptr);
  ASSERT_EQ(api.mysql_num_fields(res), 3u);
  const TMySqlFieldInfo n = api.FieldInfo(res, 0, false);
  EXPECT_EQ(n.Name, "n");
  EXPECT_EQ(n.OrgName, "n");
  EXPECT_TRUE(n.Type == 3 || n.Type == 8) << n.Type;  // an integer column
  PMYSQL_ROW row = api.mysql_fetch_row(res);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(api.ValuePointer(res, row, 0), "12");
  EXPECT_TRUE(api.IsNull(res, row, 1));
  // The comparison uses length 3, so the embedded NUL must survive ValuePointer.
  EXPECT_EQ(api.ValuePointer(res, row, 2), std::string("a\0b", 3));
  std::vector<unsigned long> lengths;
  api.Lengths(res, row, lengths);
  // "12" is two bytes, the NULL has length 0, and the NUL-containing text is three bytes.
  EXPECT_EQ(lengths, (std::vector<unsigned long>{2, 0, 3}));
  char buffer[8];
  // Only 2 of the 3 bytes are copied. std::string(buffer) stops at the first NUL, so only "a" is
  // compared.
  EXPECT_EQ(api.CopyValue(res, row, 2, buffer, 2, true), 2u);
  EXPECT_EQ(std::string(buffer), "a");
  EXPECT_EQ(api.mysql_fetch_row(res), nullptr);
  api.mysql_free_result(res);

  // After a syntax error the server's number and text are read back, and the ping shows the
  // connection survived the failed statement.
  EXPECT_NE(api.mysql_real_query(my, "selec 1"), 0);
  EXPECT_EQ(api.mysql_errno(my), 1064u);
  EXPECT_NE(api.mysql_error(my).find("You have an error in your SQL syntax"), std::string::npos);
  EXPECT_EQ(api.mysql_ping(my), 0);
  api.mysql_close(my);
}

}  // namespace
}  // namespace zel
