// Reply packets after login: OK, error, end-of-data and the result set header.
//
// OK: length-encoded 0, affected rows, insert id, then server status (2) when 4.1 protocol is in
// use or the server offers transactions, warning count (2) with 4.1 protocol, then the info text as
// a length-encoded string (when bytes remain). Error: 255, signed 16-bit code, text (with 4.1
// servers "#" + SQL state + message). End-of-data: first byte 254 and at most 8 bytes (on-demand
// reading) or fewer than 8 (all-at-once); when longer than 1 byte it holds warning count and server
// status. All parsers raise 2027 "Malformed packet" rather than read past the payload's end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mysql/wire/wire.h"

namespace zel {

enum ServerStatusFlag : uint16_t {
  SERVER_STATUS_IN_TRANS = 1,
  SERVER_STATUS_AUTOCOMMIT = 2,
  SERVER_MORE_RESULTS_EXISTS = 8,
};

inline constexpr uint8_t kErrorMarker = 255;
inline constexpr uint8_t kEofMarker = 254;

struct OkPacket {
  int64_t AffectedRows = 0;
  int64_t InsertId = 0;
  bool HasStatus = false;
  uint16_t ServerStatus = 0;
  bool HasWarnings = false;
  uint16_t WarningCount = 0;
  std::string_view Info;  // within the payload parsed; empty when the packet has none
};

OkPacket ParseOkPacket(ByteSpan payload, bool protocol41, bool server_transactions);

struct ErrorPacket {
  int Code = 0;
  std::string Message;  // the text as the server sent it
};

ErrorPacket ParseErrorPacket(ByteSpan payload);

inline bool IsErrorPacket(ByteSpan payload) {
  return !payload.empty() && payload[0] == kErrorMarker;
}

// `on_demand`: rows read one by one (limit 8 bytes inclusive) versus all at once (below 8).
inline bool IsEofPacket(ByteSpan payload, bool on_demand) {
  if (payload.empty() || payload[0] != kEofMarker) return false;
  return on_demand ? payload.size() <= 8 : payload.size() < 8;
}

struct EofPacket {
  bool HasStatus = false;
  uint16_t WarningCount = 0;
  uint16_t ServerStatus = 0;
};

// An end-of-data packet longer than 1 byte must hold warning count and status (5 bytes).
EofPacket ParseEofPacket(ByteSpan payload);

struct ResultHeader {
  int64_t FieldCount = 0;
  int64_t Extra = 0;
};

ResultHeader ParseResultHeader(ByteSpan payload);

}  // namespace zel
