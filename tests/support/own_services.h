// Test services of the calling test program's own: a MariaDB server (and the SMTP server beside
// it) started with scripts/services.sh in a fresh state folder under /tmp, for cases that kill,
// freeze or restart the server, so that they run beside every other test instead of alone. Set
// up as a GoogleTest environment, it points the ZEL_TEST_* variables at its servers before the
// first case runs, so test_services.h, the store databases and every child process use them;
// it stops them and removes the folder at the end. A start that fails (services.sh waits at most
// 60 s) fails the program.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zel::test {

class OwnTestServices : public ::testing::Environment {
 public:
  // `script`: the path of scripts/services.sh.
  explicit OwnTestServices(std::string script);
  void SetUp() override;
  void TearDown() override;

 private:
  std::string script_, state_;
};

}  // namespace zel::test
