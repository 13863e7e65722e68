// A busy server is not a frozen one: a statement that runs for several overdue intervals gets its
// answer in both facades. While its reply is overdue (after 30 s, and every 30 s after; 2 s here,
// shortened through ZEL_MYSQL_REPLY_LIMIT_SECONDS) each session asks whether the server still
// greets a second connection, and the server, busy but alive, does every time. Both modes run at
// once, so the case costs one statement's time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "../session_support.h"

namespace zel {
namespace {

using test::Facade;

// Read once by the protocol code, before the first session: the 10-second statement below outlasts
// four liveness checks.
const bool kBusyReplyBound = ::setenv("ZEL_MYSQL_REPLY_LIMIT_SECONDS", "2", 1) == 0;

TEST(BusyServer, AStatementOutlastingFourLivenessChecksGetsItsAnswerInBothModes) {
  ASSERT_TRUE(kBusyReplyBound);
  std::string answers[2];
  std::string failures[2];
  std::thread sessions[2];
  const Facade facades[2] = {Facade::Direct, Facade::ClientLibrary};
  for (int i = 0; i < 2; ++i) {
    sessions[i] = std::thread([&, i] {
      try {
        auto c = test::NewConnection(facades[i]);
        c->Connect();
        answers[i] = test::QueryValue(*c, "SELECT SLEEP(10) + 7");
      } catch (const std::exception& e) {
        failures[i] = e.what();
      }
    });
  }
  for (std::thread& t : sessions) t.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(test::FacadeName(facades[i]));
    EXPECT_EQ(failures[i], "");
    EXPECT_EQ(answers[i], "7");
  }
}

}  // namespace
}  // namespace zel
