/*
 * Holds the login method table and the lookup, switch-request parsing and refusal helpers around
 * it. Each row pairs a method name with how the greeting is answered, a weak flag, and the answer
 * functions. Lookups return pointers into the static table, so they stay valid for the whole
 * program run. The 4.1, pre-4.1 and clear-text methods answer here; the rest come from their own
 * files.
 */
#include "mysql/wire/login_methods.h"

#include <algorithm>
#include <array>

#include "mysql/wire/auth.h"
#include "mysql/wire/auth_ed25519.h"
#include "mysql/wire/auth_sha256.h"
#include "mysql/wire/exception.h"
#include "mysql/wire/greeting.h"

namespace zel {
namespace {

// The 4.1 method: the SHA-1 token against the 20-byte scramble; an empty password answers nothing.
ByteVector NativeAnswer(LoginState& state) {
  // The empty-password case is checked before the challenge length, so a short scramble raises
  // nothing here.
  if (state.Password.empty()) return {};
  if (state.Challenge.size() < 20) ThrowMalformedPacket();
  Sha1Digest token =
      Scramble41(state.Password, std::span<const uint8_t, 20>(state.Challenge.data(), 20));
  return ByteVector(token.begin(), token.end());
}

// The pre-4.1 method: the 8-character token against the first 8 scramble bytes, zero-terminated.
ByteVector OldAnswer(LoginState& state) {
  // Fewer than 8 challenge bytes raise 2027 before any token is computed.
  if (state.Challenge.size() < 8) ThrowMalformedPacket();
  ByteVector out;
  PutZeroTerminated(out, ScrambleOld(state.Password, state.Challenge));
  return out;
}

// The password itself, zero-terminated: only inside TLS that authenticated the server.
ByteVector ClearAnswer(LoginState& state) {
  // RefuseLogin throws, so without authenticated TLS the password is never put into the answer.
  if (!state.TlsAuthenticated)
    RefuseLogin("mysql_clear_password",
                "it sends the password in clear, which this client does only over TLS that "
                "verified the server's certificate; connect with TLS and certificate checking");
  ByteVector out;
  PutZeroTerminated(out, state.Password);
  return out;
}

using G = GreetingAnswer;
// Row order matters: NativeLoginMethod returns the first row.
constexpr std::array kMethods = {
    LoginMethod{"mysql_native_password", G::Own, false, NativeAnswer, nullptr},
    LoginMethod{"mysql_old_password", G::Native, true, OldAnswer, nullptr},
    LoginMethod{"mysql_clear_password", G::Native, false, ClearAnswer, nullptr},
    LoginMethod{"client_ed25519", G::Empty, false, Ed25519Answer, Ed25519More},
    LoginMethod{"caching_sha2_password", G::Own, false, CachingSha2Answer, CachingSha2More},
    LoginMethod{"sha256_password", G::Native, false, Sha256PasswordAnswer, Sha256PasswordMore},
};

}  // namespace

std::span<const LoginMethod> LoginMethods() { return kMethods; }

const LoginMethod* FindLoginMethod(std::string_view name) {
  auto found = std::find_if(kMethods.begin(), kMethods.end(),
                            [&](const LoginMethod& m) { return m.Name == name; });
  return found == kMethods.end() ? nullptr : &*found;
}

const LoginMethod& NativeLoginMethod() { return kMethods[0]; }

AuthSwitchRequest ParseAuthSwitchRequest(ByteSpan payload) {
  WireReader r(payload);
  // A switch request must open with 0xFE; whatever follows the zero-terminated name is the
  // challenge, which may be empty.
  if (r.Byte() != 0xFE) ThrowMalformedPacket();
  AuthSwitchRequest request;
  request.Method = std::string(r.ZeroTerminated().substr(0, kMaxLoginMethodName));
  std::string_view rest = r.Rest();
  request.Challenge.assign(rest.begin(), rest.end());
  return request;
}

void RefuseLogin(std::string_view method, const std::string& why) {
  throw EMySqlException(CR_SERVER_HANDSHAKE_ERR,
                        "login method '" + std::string(method) + "' refused: " + why);
}

}  // namespace zel
