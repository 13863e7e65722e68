// The direct protocol and the client library must see the same server the same way: one table of
// statements runs through both against the test server, and columns, values, affected rows, insert
// ids, error codes and error texts are compared statement by statement. The only difference the
// direct mode may show is where its error text starts (CR LF and "#" + SQL state before the
// server's text), which the dump removes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session_support.h"

namespace zel {
namespace {

std::vector<std::string> Statements(const std::string& t) {
  return {
      "set session sql_mode = ''",
      "create table " + t +
          " (id int auto_increment primary key, ti tinyint, si smallint unsigned, mi mediumint,"
          " bi bigint, f float, d double, dc decimal(12,4), dt date, tm time, dtm datetime,"
          " ts timestamp null default null, y year, c char(5), vc varchar(300), tx mediumtext,"
          " bl blob, lb longblob, en enum('a','b'), st set('x','y'), bt bit(8),"
          " u bigint unsigned, lt varchar(20) character set latin1) engine=InnoDB",
      "insert into " + t +
          " (ti, si, mi, bi, f, d, dc, dt, tm, dtm, ts, y, c, vc, tx, bl, lb, en, st, bt, u, lt)"
          " values (-128, 65535, -8388608, -9223372036854775808, 1.5, -2.25e-300, 12345678.1234,"
          " '2024-05-23', '-838:59:59', '2024-05-23 14:30:00', '2024-05-23 14:30:00', 2024,"
          " 'ab', repeat('v', 250), repeat('xyz', 30000), repeat('b', 251), repeat('L', 70000),"
          " 'b', 'x,y', b'10100101', 18446744073709551615, 'a\\'\\\\\\0z')",
      "insert into " + t +
          " (ti, dt, tm, dtm, y, c, vc, bl) values (null, '0000-00-00', '-01:30:00',"
          " '0000-00-00 00:00:00', 0, '', '', '')",
      "insert into " + t + " () values ()",
      "select * from " + t + " order by id",
      "select id, dt, tm, dtm from " + t + " where id > 1 order by id",
      "select * from " + t + " where 1 = 0",
      "select 1 + 1 as two, null as nothing, 'text' as t, -1.5e300 as big, sec_to_time(-5400) as "
      "neg,"
      " cast('2024-02-29' as date) as leap, 0.1 + 0.2 as sum, x'00FF1A27' as raw",
      "update " + t + " set ti = ti where id <= 2",
      "update " + t + " set ti = 5 where id = 3",
      "insert into " + t + " (id, ti) values (100, 1)",
      "insert into " + t + " (ti) values (2)",
      "insert into " + t + " (id) values (1)",
      "insert into " + t +
          " (ti) values (7); select last_insert_id() as lid;"
          " update " +
          t + " set ti = 8 where id > 100; select count(*) as n from " + t,
      "select 1 as a; selec 2; select 3",
      "select * from zel_no_such_table_for_diff",
      "selec 1",
      "select sleep(0) as s, repeat('\\xE7', 3) as r",
      "delete from " + t + " where id >= 100",
      "drop table " + t,
  };
}

std::vector<std::string> RunAll(test::Facade facade, const std::string& table) {
  auto c = test::NewConnection(facade);
  c->Connect();
  std::vector<std::string> dumps;
  for (const std::string& sql : Statements(table)) dumps.push_back(test::RunAndDump(*c, sql));
  return dumps;
}

TEST(DifferentialFacades, DirectAndClientLibraryAgreeOnATableOfStatements) {
  const std::string table = test::UniqueTable("diff");
  const std::vector<std::string> direct = RunAll(test::Facade::Direct, table);
  const std::vector<std::string> client = RunAll(test::Facade::ClientLibrary, table);
  const std::vector<std::string> statements = Statements(table);
  ASSERT_EQ(direct.size(), client.size());
  for (size_t i = 0; i < direct.size(); ++i)
    EXPECT_EQ(direct[i], client[i]) << "statement: " << statements[i];
  // The table is meaningful only if the run did what it was meant to do.
  EXPECT_NE(direct[5].find("row \"1\" \"-128\""), std::string::npos) << direct[5];
  EXPECT_NE(direct[12].find("insert_id=101"), std::string::npos) << direct[12];
  EXPECT_NE(direct[13].find("error 1062 "), std::string::npos) << direct[13];
  EXPECT_NE(direct[15].find("error 1064 "), std::string::npos) << direct[15];
}

}  // namespace
}  // namespace zel
