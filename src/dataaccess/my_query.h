// TMyQuery: a dataset over any statement text the program sets in `SQL` (a SELECT to open and walk,
// or a statement to `Execute`). Posting to it writes to its updating table (`UpdatingTable`, else
// the table of the first result column that has one) with generated statements.
//
// Changing `SQL` closes the query and rescans its ":name" parameters (values survive for names
// that reappear). Opening with an empty text raises "No SQL statement provided".
#pragma once

#include <string>

#include "dataaccess/dataset_db.h"

namespace zel {

class TMyQuery : public TCustomMyDataSet {
 public:
  explicit TMyQuery(std::string name = {}) : TCustomMyDataSet(std::move(name)) {}
  ~TMyQuery() override;
};

}  // namespace zel
