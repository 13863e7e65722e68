// The login of the direct mode as a state machine without I/O: it takes the server's greeting and
// the connection's settings, gives the handshake response, then takes each reply of the server and
// gives the bytes to send next, until the server's OK packet. The session (protocol/handshake.cpp)
// does the reading and writing; tests and the fuzz target drive it from bytes alone.
//
// What it promises, whatever the server sends:
// - TLS asked for and a greeting without the TLS capability: 2026 ("SSL connection error") before
//   anything is sent, never a plain login.
// - The pre-4.1 method (an older server's response token, the one-byte 0xFE request, a switch to
//   mysql_old_password, the "*" form of the early 4.1 second challenge) only when the settings
//   allow it for this connection; otherwise 2012 naming the setting, and nothing is sent.
// - A greeting whose method cannot answer at once (client_ed25519) gets an empty answer naming
//   that method, never the SHA-1 token of the 4.1 method.
// - A method that sends the password itself (clear text, the SHA-256 full path) does so only inside
//   TLS that authenticated the server (wire/login_methods.h).
// - At most kMaxLoginExchanges replies; a reply that fits no state raises 2012, a truncated one
//   2027. Error packets never reach it: the packet layer raises them as the server's error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mysql/wire/auth.h"
#include "mysql/wire/greeting.h"
#include "mysql/wire/login_methods.h"

namespace zel {

// What the connection allows and asks for at login.
struct TLoginSettings {
  uint32_t RequestedFlags = 0;  // from the connection layer (found rows, multi statements, ...)
  uint32_t StoredFlags = 0;     // the session's extra flags
  bool TlsRequested = false;    // the connection asked for TLS
  // The TLS session will have authenticated the server (certificate and host name, or pin) once it
  // starts: only then may a method send the password itself.
  bool TlsAuthenticatesServer = false;
  bool AllowOldPassword = false;  // the pre-4.1 method is permitted for this connection
  std::string ServerPublicKey;    // PEM, for the SHA-256 methods without TLS
  bool AllowPublicKeyRequest = false;
};

class TLoginExchange {
 public:
  static constexpr int kMaxLoginExchanges = 8;

  // Builds the handshake response for `greeting`; raises as the top comment says.
  TLoginExchange(const ServerGreeting& greeting, const TLoginSettings& settings,
                 std::string_view user, std::string_view password, std::string_view database);

  // The flags the response carries (CLIENT_SSL: TLS starts after Response().TlsRequest is sent).
  uint32_t ClientFlags() const { return client_flags_; }
  const HandshakeResponse& Response() const { return response_; }

  // One reply of the server (a payload other than an error packet). Returns the bytes to send next
  // (an empty vector is an empty packet), or nothing: either the server speaks again, or the reply
  // was the OK packet and Done() is true.
  std::optional<ByteVector> OnReply(ByteSpan reply);
  bool Done() const { return done_; }

  // The method in use, as servers name it ("mysql_old_password" for an older server's token).
  std::string_view MethodName() const { return method_name_; }

 private:
  void RequireOldPasswordAllowed(std::string_view how) const;

  uint32_t client_flags_ = 0;
  uint16_t server_capabilities_ = 0;
  std::array<uint8_t, 20> scramble_{};
  bool allow_old_password_ = false;
  LoginState login_;
  const LoginMethod* method_ = nullptr;
  std::string method_name_;
  HandshakeResponse response_;
  int exchanges_ = 0;
  bool done_ = false;
};

}  // namespace zel
