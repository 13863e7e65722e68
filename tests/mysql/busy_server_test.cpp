// A busy server is not a frozen one: a statement that runs for 100 seconds gets its answer in both
// facades. While its reply is overdue (after 30 s, and every 30 s after) each session asks whether
// the server still greets a second connection, and the server, busy but alive, does every time.
// Both modes run at once, so the case costs one statement's time; it stops nothing and freezes
// nothing, so it runs beside the other cases.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <thread>

#include "session_support.h"

namespace zel {
namespace {

using test::Facade;

TEST(BusyServer, AHundredSecondStatementGetsItsAnswerInBothModes) {
  std::string answers[2];
  std::string failures[2];
  std::thread sessions[2];
  const Facade facades[2] = {Facade::Direct, Facade::ClientLibrary};
  for (int i = 0; i < 2; ++i) {
    sessions[i] = std::thread([&, i] {
      try {
        auto c = test::NewConnection(facades[i]);
        c->Connect();
        answers[i] = test::QueryValue(*c, "SELECT SLEEP(100) + 7");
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
