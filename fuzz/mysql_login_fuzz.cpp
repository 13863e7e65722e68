// Plays the login state machine (mysql/protocol/login_exchange.h) against arbitrary server bytes:
// the first byte sets what the connection asks for and allows (bit 0 TLS asked for, bit 1 TLS that
// authenticates the server, bit 2 the pre-4.1 method allowed, bit 3 leave to ask for the server's
// key, bit 4 an empty password); then comes the greeting (two length bytes, little-endian, and its
// payload), then the server's replies (one length byte and its bytes each).
//
// Besides crashes, overreads and unbounded allocations, the promises of the state machine are
// checked on every input, and a broken one traps:
// - TLS asked for and not offered: the exchange refuses to start;
// - the pre-4.1 method not allowed: it is never the method in use, and its token never goes out;
// - a greeting naming client_ed25519 gets no SHA-1 token of the 4.1 method in the response;
// - the password itself never goes out unless TLS authenticates the server.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mysql/protocol/login_exchange.h"
#include "mysql/wire/auth.h"
#include "mysql/wire/exception.h"

namespace {

constexpr std::string_view kPassword = "fuzz password";

bool Contains(const zel::ByteVector& haystack, zel::ByteSpan needle) {
  return !needle.empty() && std::search(haystack.begin(), haystack.end(), needle.begin(),
                                        needle.end()) != haystack.end();
}

struct Forbidden {
  zel::ByteVector Old, Native, Clear;
};

void Check(const zel::ByteVector& sent, const Forbidden& forbidden, bool old_allowed,
           bool ed25519_greeting, bool authenticated) {
  if (!old_allowed && Contains(sent, forbidden.Old)) __builtin_trap();
  if (ed25519_greeting && Contains(sent, forbidden.Native)) __builtin_trap();
  if (!authenticated && Contains(sent, forbidden.Clear)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  const size_t greeting_size = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
  zel::ByteSpan greeting_bytes(data + 3, greeting_size);
  zel::ByteSpan rest(data + 3 + greeting_size, size - 3 - greeting_size);

  zel::TLoginSettings settings;
  settings.RequestedFlags = zel::CLIENT_FOUND_ROWS | zel::CLIENT_MULTI_STATEMENTS;
  settings.TlsRequested = flags & 1;
  settings.TlsAuthenticatesServer = flags & 2;
  settings.AllowOldPassword = flags & 4;
  settings.AllowPublicKeyRequest = flags & 8;
  const std::string password = (flags & 16) ? std::string() : std::string(kPassword);
  try {
    const zel::ServerGreeting greeting = zel::ParseGreeting(greeting_bytes);
    Forbidden forbidden;
    if (!password.empty()) {
      const std::string old = zel::ScrambleOld(password, zel::ByteSpan(greeting.Scramble).first(8));
      forbidden.Old.assign(old.begin(), old.end());
      const zel::Sha1Digest native = zel::Scramble41(password, greeting.Scramble);
      forbidden.Native.assign(native.begin(), native.end());
      forbidden.Clear.assign(password.begin(), password.end());
    }
    const bool ed25519 = greeting.LoginMethod == "client_ed25519";
    zel::TLoginExchange login(greeting, settings, "user", password, "db");
    if (settings.TlsRequested && !(greeting.ServerCapabilities & zel::CLIENT_SSL)) __builtin_trap();
    const bool authenticated =
        settings.TlsAuthenticatesServer && (login.ClientFlags() & zel::CLIENT_SSL);
    Check(login.Response().Payload, forbidden, settings.AllowOldPassword, ed25519, authenticated);
    while (!rest.empty() && !login.Done()) {
      const size_t n = std::min<size_t>(rest[0], rest.size() - 1);
      const zel::ByteSpan reply = rest.subspan(1, n);
      rest = rest.subspan(1 + n);
      const std::optional<zel::ByteVector> answer = login.OnReply(reply);
      if (!settings.AllowOldPassword && login.MethodName() == "mysql_old_password")
        __builtin_trap();
      // After a switch the 4.1 method may answer its own challenge: only the response is held to
      // the greeting's method.
      if (answer) Check(*answer, forbidden, settings.AllowOldPassword, false, authenticated);
    }
  } catch (const zel::EMySqlException&) {
    // Refusals and malformed data are accepted outcomes.
  }
  return 0;
}
