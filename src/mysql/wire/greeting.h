// The server greeting (first packet of a connection) and its parser.
//
// Layout, p = offset just after the first 8 scramble bytes: protocol version (must be 10), server
// version (zero-terminated), thread id (4), scramble 0..7 (8), filler at p; capabilities (2) at p+1
// when the payload has at least p+1 bytes; language (1), status (2) and 13 reserved bytes when it
// has at least p+18; scramble 8..19 (12) at p+19 when it has at least p+30 (only then is the
// scramble complete). A field announced by those lengths but cut short raises 2027 "Malformed
// packet". Servers that offer login methods by name put the upper half of their capabilities in
// the first two of the 13 bytes and, after the scramble and its terminating zero, the name of the
// method the scramble is meant for (zero-terminated; kept only up to kMaxLoginMethodName bytes).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "mysql/wire/wire.h"

namespace zel {

inline constexpr uint8_t kProtocolVersion = 10;
inline constexpr size_t kMaxLoginMethodName = 64;

struct ServerGreeting {
  uint8_t ProtocolVersion = 0;
  std::string ServerVersion;
  uint32_t ThreadId = 0;
  std::array<uint8_t, 20> Scramble{};
  bool ScrambleComplete = false;  // all 20 scramble bytes arrived
  uint16_t ServerCapabilities = 0;
  uint16_t ExtendedCapabilities = 0;  // the upper 16 capability bits (0 when absent)
  std::string LoginMethod;            // the method the scramble is meant for; empty when not named
  bool HasStatus = false;             // language and status were present
  uint8_t ServerLanguage = 0;
  uint16_t ServerStatus = 0;
};

// Parses a greeting payload. A protocol version other than 10 raises EMySqlException 2007
// ("Protocol mismatch. Server Version = <v> Client Version = 10") before anything else is read.
ServerGreeting ParseGreeting(ByteSpan payload);

}  // namespace zel
