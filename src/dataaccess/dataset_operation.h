// TDataSetOperation: the frame of one dataset operation that talks to the server. For its lifetime
// the operation is on the connection's operation stack (so a lost connection knows what was
// running), the connection is internally connected (connect counter + 1, connecting when needed)
// and the dataset is registered as the connection's client; `Session()` is the session to run on.
// A dataset on a bare session only has that session connected when needed.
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

 private:
  TCustomDbConnection* connection_ = nullptr;
  TMySQLConnection* session_ = nullptr;
  bool connected_ = false;
  bool pushed_ = false;
};

}  // namespace zel
