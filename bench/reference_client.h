// What the side-by-side benchmarks share: the few functions of the MariaDB client library they
// call (declared here because the library header's macros, CLIENT_*, NOT_NULL_FLAG and the like,
// collide with this system's own protocol constants), the test server's coordinates and a timer.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

extern "C" {
typedef struct st_mysql MYSQL;
typedef struct st_mysql_res MYSQL_RES;
typedef char** MYSQL_ROW;
MYSQL* mysql_init(MYSQL* mysql);
MYSQL* mysql_real_connect(MYSQL* mysql, const char* host, const char* user, const char* password, const char* db,
                          unsigned int port, const char* unix_socket, unsigned long client_flag);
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
  if (v == nullptr || *v == '\0') throw std::runtime_error(std::string("missing ") + name + " (start the test services)");
  return v;
}

// Wall-clock seconds `f` takes.
inline double Seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
