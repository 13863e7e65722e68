// What the side-by-side benchmarks share: the few functions of the MariaDB client library they
// call (declared here because the library header's macros, CLIENT_*, NOT_NULL_FLAG and the like,
// collide with this system's own protocol constants), the test server's coordinates, a plain
// reference session on the test server as root, and a stopwatch.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/number_text.h"

extern "C" {
typedef struct st_mysql MYSQL;
typedef struct st_mysql_res MYSQL_RES;
typedef char** MYSQL_ROW;
MYSQL* mysql_init(MYSQL* mysql);
MYSQL* mysql_real_connect(MYSQL* mysql, const char* host, const char* user, const char* password,
                          const char* db, unsigned int port, const char* unix_socket,
                          unsigned long client_flag);
int mysql_real_query(MYSQL* mysql, const char* query, unsigned long length);
MYSQL_RES* mysql_use_result(MYSQL* mysql);
unsigned int mysql_num_fields(MYSQL_RES* result);
MYSQL_ROW mysql_fetch_row(MYSQL_RES* result);
unsigned long* mysql_fetch_lengths(MYSQL_RES* result);
void mysql_free_result(MYSQL_RES* result);
const char* mysql_error(MYSQL* mysql);
void mysql_close(MYSQL* mysql);
}

namespace bench {

// A ZEL_TEST_MYSQL_* variable; the benchmarks need the test services running.
inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0')
    throw std::runtime_error(std::string("missing ") + name + " (start the test services)");
  return v;
}

// The test server and its test user, from the ZEL_TEST_MYSQL_* variables.
struct Server {
  std::string host, user, password, database;
  unsigned port = 0;
};

inline Server ServerFromEnv() {
  return {Env("ZEL_TEST_MYSQL_HOST"), Env("ZEL_TEST_MYSQL_USER"), Env("ZEL_TEST_MYSQL_PASSWORD"),
          Env("ZEL_TEST_MYSQL_DATABASE"),
          static_cast<unsigned>(std::stoi(Env("ZEL_TEST_MYSQL_PORT")))};
}

// The N of "NAME N" or "NAME=N" among the program's arguments, else `fallback`. A value that is
// missing, not a whole decimal number or below 1 ends the program with status 2 and a message
// naming the argument, so a mistyped "--rounds 1O" is not run as something else.
inline int IntArgument(int argc, char** argv, const char* name, int fallback) {
  const std::string prefix = std::string(name) + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string text;
    if (arg == name) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: %s needs a number\n", argv[0], name);
        std::exit(2);
      }
      text = argv[i + 1];
    } else if (arg.rfind(prefix, 0) == 0) {
      text = arg.substr(prefix.size());
    } else {
      continue;
    }
    std::int64_t value = 0;
    if (!zel::TryTextToInt64(text, value) || value < 1 || value > INT32_MAX) {
      std::fprintf(stderr, "%s: %s '%s' is not a whole number from 1 to %d\n", argv[0], name,
                   text.c_str(), INT32_MAX);
      std::exit(2);
    }
    return static_cast<int>(value);
  }
  return fallback;
}

// A session of the reference client library on the test server, as root, on database `db`
// (none when empty). Exec runs a statement and drops its rows; Query returns every row as text
// ("NULL" for a null value).
class Client {
 public:
  explicit Client(const std::string& db) : m_(mysql_init(nullptr)) {
    if (!mysql_real_connect(
            m_, bench::Env("ZEL_TEST_MYSQL_HOST").c_str(), "root",
            bench::Env("ZEL_TEST_MYSQL_ROOT_PASSWORD").c_str(), db.empty() ? nullptr : db.c_str(),
            static_cast<unsigned>(std::stoi(bench::Env("ZEL_TEST_MYSQL_PORT"))), nullptr, 0))
      throw std::runtime_error(std::string("connect: ") + mysql_error(m_));
  }
  ~Client() { mysql_close(m_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  void Exec(const std::string& sql) {
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0)
      throw std::runtime_error(mysql_error(m_) + (": " + sql.substr(0, 80)));
    if (MYSQL_RES* r = mysql_use_result(m_)) {
      while (mysql_fetch_row(r)) {
      }
      mysql_free_result(r);
    }
  }
  std::vector<std::vector<std::string>> Query(const std::string& sql) {
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0)
      throw std::runtime_error(mysql_error(m_));
    MYSQL_RES* r = mysql_use_result(m_);
    std::vector<std::vector<std::string>> rows;
    if (r == nullptr) return rows;  // a statement without a result set
    const unsigned n = mysql_num_fields(r);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
      unsigned long* lengths = mysql_fetch_lengths(r);
      std::vector<std::string> values;
      for (unsigned i = 0; i < n; ++i)
        values.push_back(row[i] ? std::string(row[i], lengths[i]) : std::string("NULL"));
      rows.push_back(std::move(values));
    }
    mysql_free_result(r);
    return rows;
  }

 private:
  MYSQL* m_;
};

// Wall-clock seconds `f` takes.
inline double Seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
