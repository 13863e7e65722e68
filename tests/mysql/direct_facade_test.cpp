// The client operations the direct mode does not have raise the system's own error naming the
// operation (a caller's handler catches it like any other failure).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mysql/facade/api_direct.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

TEST(DirectFacadeMissingOperations, RaiseExceptionNamingTheOperation) {
  TMySQLAPIDirect api;
  const struct {
    const char* operation;
    std::function<void()> call;
  } cases[] = {
      {"mysql_fetch_field_direct", [&] { api.mysql_fetch_field_direct(nullptr, 0); }},
      {"mysql_fetch_lengths", [&] { api.mysql_fetch_lengths(nullptr); }},
      {"mysql_character_set_name", [&] { api.mysql_character_set_name(nullptr); }},
      {"mysql_server_init", [&] { api.mysql_server_init({}); }},
      {"mysql_server_end", [&] { api.mysql_server_end(); }},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.operation);
    try {
      item.call();
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(item.operation, 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace zel
