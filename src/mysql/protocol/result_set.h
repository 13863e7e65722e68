// The rows of one result, read on demand from the session's packet layer (text rows for queries,
// binary rows for prepared statements). A row is parsed in place: `Value(i)` points into the packet
// buffer and stays valid only until the next `FetchRow` (or any other read on the session).
// A text row is checked whole when it arrives (a malformed one fails the fetch), unless its reader
// walks `RowPacket()` itself; its per-column offsets are worked out only when first asked for, so
// such a reader pays for one pass over the row.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "mysql/wire/fields.h"
#include "platform/exceptions.h"

namespace zel {

class TMySqlSession;

class TMySqlResultSet {
 public:
  TMySqlResultSet(TMySqlSession& session, std::vector<TMySqlFieldInfo> fields, bool binary);
  ~TMySqlResultSet();
  TMySqlResultSet(const TMySqlResultSet&) = delete;
  TMySqlResultSet& operator=(const TMySqlResultSet&) = delete;

  // Reads the next row; false at the end-of-data packet (the session returns to status 0). A
  // text row is checked whole unless `check_text_row` is false: the caller then walks
  // `RowPacket()` itself, checking every length, and calls CheckRow when it meets a fault.
  bool FetchRow(bool check_text_row = true);
  // Checks the current text row whole; a malformed one ends the rows as FetchRow would have ended
  // them, and its error propagates.
  void CheckRow();
  // Reads and discards the remaining rows.
  void DiscardRows();
  // Detaches from the session (at the end of the data, after a failure, or when the session
  // closes); further fetches end the data.
  void Detach() { session_ = nullptr; }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const std::vector<TMySqlFieldInfo>& Fields() const { return fields_; }
  const TMySqlBinds& Binds() const {
    if (!binds_current_) ReadBinds();
    return binds_;
  }
  bool IsNull(size_t column) const { return Binds()[column].IsNull; }
  std::string_view Value(size_t column) const;
  // The current row packet (null when there is none): a column's value is the `Length` bytes at
  // its bind's `Offset`.
  const uint8_t* Row() const { return row_; }
  // The current row packet whole (empty when there is none).
  ByteSpan RowPacket() const { return {row_, row_size_}; }
  uint32_t Length(size_t column) const { return Binds()[column].Length; }
  uint64_t RowsDelivered() const { return rows_delivered_; }
  bool Eof() const { return eof_; }
  bool Binary() const { return binary_; }
  TMySqlSession* Session() const { return session_; }
  // Whether the session spoke the 4.1 protocol when the result was read.
  bool Protocol41() const { return protocol41_; }

 private:
  // Works out the binds of the current text row.
  void ReadBinds() const;
  // Ends the rows after `failure` (the session decides whether it stays usable).
  void EndAfterFailure(const Exception& failure);

  TMySqlSession* session_;
  std::vector<TMySqlFieldInfo> fields_;
  mutable TMySqlBinds binds_;
  mutable bool binds_current_ = true;  // whether binds_ describe the current row
  const uint8_t* row_ = nullptr;
  size_t row_size_ = 0;
  uint64_t rows_delivered_ = 0;
  bool eof_ = false;
  bool binary_;
  bool protocol41_;
};

}  // namespace zel
