// Helpers of the session tests: a connection to the test server through either facade, a unique
// table name per test, and a plain-text dump of everything a statement text returns (columns,
// values, affected rows, insert ids, errors) so that two runs can be compared.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mysql/session/connection.h"
#include "support/test_services.h"

namespace zel::test {

enum class Facade { Direct, ClientLibrary };

inline const char* FacadeName(Facade f) { return f == Facade::Direct ? "Direct" : "ClientLibrary"; }

inline std::unique_ptr<TMySQLConnection> NewConnection(Facade facade) {
  const auto& db = MySqlServer();
  auto c = std::make_unique<TMySQLConnection>();
  c->Server = db.Host;
  c->Username = db.User;
  c->Password = db.Password;
  c->SetProp(prPort, db.Port);
  c->SetProp(prDatabase, db.Database);
  c->SetProp(prDirect, facade == Facade::Direct);
  return c;
}

// A table name no other test (or test process) uses at the same time.
inline std::string UniqueTable(const std::string& stem) {
  static std::atomic<int> counter{0};
  return "t_" + stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// A connected connection through the facade of the test parameter, with tables made for the test
// and dropped after it.
class ConnectedTest : public ::testing::TestWithParam<Facade> {
 protected:
  void SetUp() override {
    connection_ = NewConnection(GetParam());
    connection_->Connect();
  }
  void TearDown() override {
    for (const std::string& t : tables_) connection_->ExecuteInternal("DROP TABLE IF EXISTS " + t);
  }
  std::string Table(const std::string& stem, const std::string& columns) {
    std::string name = UniqueTable(stem);
    connection_->ExecuteInternal("CREATE TABLE " + name + " (" + columns + ")");
    tables_.push_back(name);
    return name;
  }
  void Run(const std::string& sql) { connection_->ExecuteInternal(sql); }

  std::unique_ptr<TMySQLConnection> connection_;
  std::vector<std::string> tables_;
};

// The server's text of an error without what the direct mode puts before it (CR LF, and "#" with
// the SQL state for 4.1 servers).
inline std::string ServerErrorText(std::string text) {
  if (text.rfind("\r\n", 0) == 0) text.erase(0, 2);
  if (text.size() >= 6 && text[0] == '#') text.erase(0, 6);
  return text;
}

inline std::string Quoted(std::string_view value) {
  std::string out = "\"";
  for (unsigned char c : value) {
    if (c < 32 || c >= 127 || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

// Runs `sql` on the connection's session and describes every result it produces.
inline std::string RunAndDump(TMySQLConnection& connection, const std::string& sql) {
  TMySQLAPI& api = connection.API();
  PMYSQL h = connection.Handle();
  std::ostringstream out;
  auto error = [&] {
    out << "error " << api.mysql_errno(h) << " " << ServerErrorText(api.mysql_error(h)) << "\n";
  };
  if (api.mysql_real_query(h, sql) != 0) {
    error();
    return out.str();
  }
  for (;;) {
    PMYSQL_RES res = api.mysql_use_result(h);
    if (res != nullptr) {
      const unsigned n = api.mysql_num_fields(res);
      for (unsigned i = 0; i < n; ++i) {
        TMySqlFieldInfo f = api.FieldInfo(res, i, false);
        // The direct mode sets the numeric flag on types 0 to 9 and 13 only, as laid down for it;
        // client libraries set it on the new decimal type (246) too.
        if (f.Type == 246) f.Flags &= ~0x8000u;
        out << "column " << f.Name << " org=" << f.OrgName << " table=" << f.Table
            << " orgtable=" << f.OrgTable << " type=" << f.Type << " flags=" << f.Flags
            << " length=" << f.Length << " scale=" << f.Scale << " charset=" << f.CharsetNr << "\n";
      }
      while (PMYSQL_ROW row = api.mysql_fetch_row(res)) {
        out << "row";
        for (unsigned i = 0; i < n; ++i)
          out << " " << (api.IsNull(res, row, i) ? "NULL" : Quoted(api.ValuePointer(res, row, i)));
        out << "\n";
      }
      if (api.mysql_errno(h) != 0) error();
      api.mysql_free_result(res);
    } else if (api.mysql_field_count(h) != 0) {
      error();
    } else {
      out << "ok affected=" << static_cast<int64_t>(api.mysql_affected_rows(h))
          << " insert_id=" << api.mysql_insert_id(h) << "\n";
    }
    if (!api.mysql_more_results(h)) break;
    const int next = api.mysql_next_result(h);
    if (next > 0) {
      error();
      break;
    }
    if (next < 0) break;
  }
  return out.str();
}

// The single value of a one-row, one-column query (raises EMyError through the connection).
inline std::string QueryValue(TMySQLConnection& connection, const std::string& sql,
                              bool* is_null = nullptr) {
  TMySQLAPI& api = connection.API();
  PMYSQL h = connection.Handle();
  connection.Check(api.mysql_real_query(h, sql));
  PMYSQL_RES res = api.mysql_use_result(h);
  connection.CheckNull(res);
  std::string value;
  if (PMYSQL_ROW row = api.mysql_fetch_row(res)) {
    if (is_null != nullptr) *is_null = api.IsNull(res, row, 0);
    value = std::string(api.ValuePointer(res, row, 0));
    while (api.mysql_fetch_row(res) != nullptr) {
    }
  }
  api.mysql_free_result(res);
  return value;
}

}  // namespace zel::test
