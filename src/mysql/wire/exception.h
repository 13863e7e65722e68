// Errors raised inside the MySQL protocol code.
//
// `EMySqlException` carries a MySQL error number and a message composed from the client error table
// (codes 2000 to 2047, see wire/client_errors.h) and an optional detail: the table text formatted
// with the raiser's arguments (empty for codes outside the table), then CR LF and the detail when
// the detail is not empty. A server error packet is raised with the server's code and its text as
// detail, so its message is CR LF followed by the server's text.
//
// `SocketException` is the transport's connect failure: an error number and a message, empty unless
// the raiser has words for it (the facade then reports the client table's text of the number).
// `EMySqlArgumentError` is the general "argument error" of the wire readers (a length byte of 255,
// a huge packet in fetch-all mode). `EMySqlValueError` is a column value that cannot be read as
// its type asks (a number text that is none, a BCD overflow, an unknown column type).
#pragma once

#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace zel {

class EMySqlException : public Exception {
 public:
  // Table text of `code` (formatted with `args`), then CR LF + `detail` when `detail` is not empty.
  explicit EMySqlException(int code, const std::string& detail = {},
                           const std::vector<std::string>& args = {});

  int ErrorCode;
  // The server's reply has ended (it was an error packet, or the client refused a request and read
  // the reply to the end): the session stays in step with the server.
  bool ReplyComplete = false;
};

class SocketException : public Exception {
 public:
  explicit SocketException(int code, const std::string& message = {})
      : Exception(message), ErrorCode(code) {}
  int ErrorCode;
};

class EMySqlValueError : public Exception {
 public:
  explicit EMySqlValueError(const std::string& message) : Exception(message) {}
};

class EMySqlArgumentError : public Exception {
 public:
  explicit EMySqlArgumentError(const std::string& message = {}) : Exception(message) {}
};

// Client error numbers the direct mode raises itself.
enum MySqlClientError : int {
  CR_UNKNOWN_ERROR = 2000,
  CR_CONNECTION_ERROR = 2002,
  CR_CONN_HOST_ERROR = 2003,
  CR_UNKNOWN_HOST = 2005,
  CR_SERVER_GONE_ERROR = 2006,
  CR_OUT_OF_MEMORY = 2008,
  CR_VERSION_ERROR = 2007,
  CR_SERVER_HANDSHAKE_ERR = 2012,
  CR_SERVER_LOST = 2013,
  CR_COMMANDS_OUT_OF_SYNC = 2014,
  CR_NAMEDPIPEWAIT_ERROR = 2016,
  CR_NAMEDPIPEOPEN_ERROR = 2017,
  CR_NAMEDPIPESETSTATE_ERROR = 2018,
  CR_NET_PACKET_TOO_LARGE = 2020,
  CR_SSL_CONNECTION_ERROR = 2026,
  CR_MALFORMED_PACKET = 2027,
  CR_NULL_POINTER = 2028,
  CR_NO_PREPARE_STMT = 2029,
  CR_PARAMS_NOT_BOUND = 2031,
  CR_WRONG_PROTOCOL = 2046,
  ER_NET_PACKETS_OUT_OF_ORDER = 1156,
  ER_NET_UNCOMPRESS_ERROR = 1157,
};

// The malformed-packet error every wire parser raises when data would be read past its end.
[[noreturn]] void ThrowMalformedPacket();

// Raises a server's error reply: its code and text, with `ReplyComplete` set. An error packet
// always means failure: code 0 becomes 2000 ("Unknown MySQL error") with the server's text as
// detail.
[[noreturn]] void ThrowServerError(int code, const std::string& message);

}  // namespace zel
