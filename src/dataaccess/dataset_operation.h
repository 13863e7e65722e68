// TDataSetOperation: the frame of one dataset operation that talks to the server. For its lifetime
// the operation is on the connection's operation stack (so a lost connection knows what was
// running), the connection is internally connected (connect counter + 1, connecting when needed)
// and the dataset is registered as the connection's client; `Session()` is the session to run on.
// A dataset on a bare session only has that session connected when needed.
//
// RunDataSetOperation runs a body inside such a frame and runs it again, in a fresh frame, when the
// connection lost its session and reconnected it with the order to re-execute (EFailOver, only
// with Options.LocalFailover): an open and a refresh on any such order, an execute only when the
// lost operation was an execute, a posted change only when it was a change.
//
// Raises "Connection is not defined" for a dataset without either, and the connect errors.
#pragma once

#include "dataaccess/db_errors.h"

namespace zel {

class TCustomDbDataSet;
class TCustomDbConnection;
class TMySQLConnection;

class TDataSetOperation {
 public:
  TDataSetOperation(TCustomDbDataSet& dataset, TConnLostCause cause);
  ~TDataSetOperation();
  TDataSetOperation(const TDataSetOperation&) = delete;
  TDataSetOperation& operator=(const TDataSetOperation&) = delete;

  TMySQLConnection& Session() const { return *session_; }

  // Whether an operation of `cause` runs again after `failover`.
  static bool RunsAgain(TConnLostCause cause, const EFailOver& failover);
  // Tells the dataset's connection that the operation is about to run again.
  static void RestoreAfterFailover(TCustomDbDataSet& dataset);

 private:
  TCustomDbConnection* connection_ = nullptr;
  TMySQLConnection* session_ = nullptr;
  bool connected_ = false;
  bool pushed_ = false;
};

// Runs `body(operation)` in a TDataSetOperation of `cause`, again after each failover that the
// cause re-runs (see the top comment); any other exception propagates.
template <typename Body>
void RunDataSetOperation(TCustomDbDataSet& dataset, TConnLostCause cause, Body&& body) {
  for (;;) {
    try {
      TDataSetOperation operation(dataset, cause);
      body(operation);
      return;
    } catch (const EFailOver& failover) {
      if (!TDataSetOperation::RunsAgain(cause, failover)) throw;
      TDataSetOperation::RestoreAfterFailover(dataset);
    }
  }
}

}  // namespace zel
