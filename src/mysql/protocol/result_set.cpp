/*
 * Reads a result's rows one packet at a time from the owning session's net and keeps the current
 * row in place. row_ and row_size_ point into the packet buffer, and binds_ holds the per-column
 * positions. Binary rows are parsed on arrival; a text row's binds are worked out lazily through
 * ReadBinds. The end-of-data packet makes the session ready and detaches. A failure detaches too,
 * and the session's AfterFailure decides whether it stays usable.
 */
#include "mysql/protocol/result_set.h"

#include "mysql/protocol/session.h"
#include "mysql/wire/packets.h"
#include "mysql/wire/text_row.h"

namespace zel {

TMySqlResultSet::TMySqlResultSet(TMySqlSession& session, std::vector<TMySqlFieldInfo> fields,
                                 bool binary)
    : session_(&session),
      fields_(std::move(fields)),
      binds_(fields_.size()),
      binary_(binary),
      protocol41_(session.Protocol41()) {
  // Each bind takes its column's type up front, before any row is parsed.
  for (size_t i = 0; i < fields_.size(); ++i) binds_[i].Type = fields_[i].Type;
}

TMySqlResultSet::~TMySqlResultSet() {
  // Clears the session's pointer only while it still names this result, so a session that has
  // moved on to another result is left alone.
  if (session_ != nullptr && session_->CurrentResult == this) session_->CurrentResult = nullptr;
}

bool TMySqlResultSet::FetchRow(bool check_text_row) {
  if (eof_ || session_ == nullptr) return false;
  TMySqlNet& net = session_->net_;
  ByteSpan packet;
  try {
    net.ReadPacket();
    packet = net.Payload();
    // A row can itself begin with the marker byte as a length prefix, so only a packet of at most
    // 8 bytes starting with it ends the data; e.g. a 9-byte packet starting with it is a row.
    if (packet.size() > 8 || packet.empty() || packet[0] != kEofMarker) {
      if (binary_) {
        ParseBinaryRow(packet, binds_);
        binds_current_ = true;
      } else {
        // An empty packet is never a row: it fails here whoever walks the rows.
        if (check_text_row || packet.empty()) CheckTextRow(packet, binds_.size());
        // The text row's binds stay stale until Binds() first asks for them.
        binds_current_ = false;
      }
      row_ = packet.data();
      row_size_ = packet.size();
      ++rows_delivered_;
      return true;
    }
    // Takes the end packet's warnings and status and makes the session ready again.
    session_->ReadEndOfRows(packet);
  } catch (const Exception& failure) {
    EndAfterFailure(failure);
    throw;
  }
  eof_ = true;
  row_ = nullptr;
  row_size_ = 0;
  if (session_->CurrentResult == this) session_->CurrentResult = nullptr;
  session_ = nullptr;
  return false;
}

void TMySqlResultSet::CheckRow() {
  if (binary_ || row_ == nullptr || session_ == nullptr) return;
  try {
    CheckTextRow(RowPacket(), binds_.size());
  } catch (const Exception& failure) {
    EndAfterFailure(failure);
    throw;
  }
}

void TMySqlResultSet::EndAfterFailure(const Exception& failure) {
  // The rows end here: the session is ready again after a server error, lost otherwise. The packet
  // buffer may have moved meanwhile: no row is current any more.
  row_ = nullptr;
  row_size_ = 0;
  // Kept before Detach clears session_, since AfterFailure must still be called on it.
  TMySqlSession* session = session_;
  Detach();
  if (session->CurrentResult == this) session->CurrentResult = nullptr;
  session->AfterFailure(failure);
}

void TMySqlResultSet::DiscardRows() {
  // Nothing is read once the rows have ended or the result is detached.
  if (eof_ || session_ == nullptr) return;
  TMySqlSession* session = session_;
  // Detached and cleared as the end of data would leave it, before the session drains the rest of
  // the rows through DiscardPending.
  session_ = nullptr;
  if (session->CurrentResult == this) session->CurrentResult = nullptr;
  eof_ = true;
  row_ = nullptr;
  row_size_ = 0;
  session->DiscardPending();
}

void TMySqlResultSet::ReadBinds() const {
  // Without a current row nothing is parsed, but the binds still count as current.
  if (row_ != nullptr) ParseTextRow(RowPacket(), binds_);
  binds_current_ = true;
}

std::string_view TMySqlResultSet::Value(size_t column) const {
  const TMySqlBind& b = Binds()[column];
  // A NULL column and the absence of a row both give an empty view; IsNull tells a NULL from an
  // empty string.
  if (b.IsNull || row_ == nullptr) return {};
  return {reinterpret_cast<const char*>(row_) + b.Offset, b.Length};
}

}  // namespace zel
