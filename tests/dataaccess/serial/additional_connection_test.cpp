// A record set streaming its rows over an additional session (FetchAll off) while the connection is
// inside a transaction: the additional session runs its own transaction and commits it when the
// rows are done; outside a transaction it starts none. Counted with the server's global statement
// counters, so the program has a server of its own.
#include <gtest/gtest.h>

#include "../connection_support.h"
#include "mysql/session/classes.h"

namespace zel {
namespace {

long GlobalCounter(test::Observer& observer, const std::string& name) {
  return std::stol(observer.Scalar(
      "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = '" + name +
      "'"));
}

struct StreamOutcome {
  bool additional_in_transaction = false;
  long begins = 0, commits = 0;
};

StreamOutcome StreamRows(bool in_transaction) {
  test::Observer observer;
  auto c = test::NewMyConnection();
  c->Open();
  if (in_transaction) c->ExecSQL("BEGIN");
  const long begins = GlobalCounter(observer, "COM_BEGIN");
  const long commits = GlobalCounter(observer, "COM_COMMIT");
  StreamOutcome outcome;
  {
    TMySQLCommand command(*c->Session());
    command.SetSQL("SELECT seq FROM seq_1_to_200");
    TMySQLRecordset records(command);
    records.FetchAll = false;
    records.FetchRows = 25;
    records.CreateConnection = true;
    records.Open();
    EXPECT_NE(&command.Connection(), c->Session());  // the rows come over another session
    outcome.additional_in_transaction = (command.Connection().ServerStatus() & 1) != 0;
    while (records.FetchBlock()) {
    }
    records.Close();
    EXPECT_EQ(&command.Connection(), c->Session());
  }
  outcome.begins = GlobalCounter(observer, "COM_BEGIN") - begins;
  outcome.commits = GlobalCounter(observer, "COM_COMMIT") - commits;
  EXPECT_EQ(c->InTransaction(), in_transaction);
  return outcome;
}

TEST(AdditionalConnection, InsideATransactionStreamsInItsOwnAndCommitsIt) {
  const StreamOutcome outcome = StreamRows(true);
  EXPECT_TRUE(outcome.additional_in_transaction);
  EXPECT_EQ(outcome.begins, 1);
  EXPECT_EQ(outcome.commits, 1);
}

TEST(AdditionalConnection, OutsideATransactionStartsNone) {
  const StreamOutcome outcome = StreamRows(false);
  EXPECT_FALSE(outcome.additional_in_transaction);
  EXPECT_EQ(outcome.begins, 0);
  EXPECT_EQ(outcome.commits, 0);
}

}  // namespace
}  // namespace zel
