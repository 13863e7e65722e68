// The rows of one result, read on demand from the session's packet layer (text rows for queries,
// binary rows for prepared statements). A row is parsed in place: `Value(i)` points into the packet
// buffer and stays valid only until the next `FetchRow` (or any other read on the session).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "mysql/wire/fields.h"

namespace zel {

class TMySqlSession;

class TMySqlResultSet {
 public:
  TMySqlResultSet(TMySqlSession& session, std::vector<TMySqlFieldInfo> fields, bool binary);
  ~TMySqlResultSet();
  TMySqlResultSet(const TMySqlResultSet&) = delete;
  TMySqlResultSet& operator=(const TMySqlResultSet&) = delete;

  // Reads the next row; false at the end-of-data packet (the session returns to status 0).
  bool FetchRow();
  // Reads and discards the remaining rows.
  void DiscardRows();
  // Detaches from the session (at the end of the data, after a failure, or when the session
  // closes); further fetches end the data.
  void Detach() { session_ = nullptr; }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const std::vector<TMySqlFieldInfo>& Fields() const { return fields_; }
  const TMySqlBinds& Binds() const { return binds_; }
  bool IsNull(size_t column) const { return binds_[column].IsNull; }
  std::string_view Value(size_t column) const;
  // The current row packet (null when there is none): a column's value is the `Length` bytes at
  // its bind's `Offset`.
  const uint8_t* Row() const { return row_; }
  uint32_t Length(size_t column) const { return binds_[column].Length; }
  uint64_t RowsDelivered() const { return rows_delivered_; }
  bool Eof() const { return eof_; }
  bool Binary() const { return binary_; }
  TMySqlSession* Session() const { return session_; }
  // Whether the session spoke the 4.1 protocol when the result was read.
  bool Protocol41() const { return protocol41_; }

 private:
  TMySqlSession* session_;
  std::vector<TMySqlFieldInfo> fields_;
  TMySqlBinds binds_;
  const uint8_t* row_ = nullptr;
  uint64_t rows_delivered_ = 0;
  bool eof_ = false;
  bool binary_;
  bool protocol41_;
};

}  // namespace zel
