// The login methods of the direct mode, as one table: a method's name as servers spell it, and the
// functions that answer the server's challenge and its extra round trips. Adding a method is one
// row in login_methods.cpp and the method's own functions (in their own file, as auth_ed25519.cpp
// and auth_sha256.cpp are).
//
// Every function is pure: it gets what the login knows (`LoginState`) and returns the bytes to
// send; the protocol layer (protocol/session.cpp) does the reading and writing. A method never
// weakens what was asked: one that would send the password itself does so only inside TLS that
// authenticated the server, or encrypted with the server's RSA key; otherwise it refuses with
// EMySqlException 2012 ("Error in server handshake") and a detail that says what to change. A
// challenge too short for its method raises 2027.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mysql/wire/wire.h"
#include "platform/wipe_text.h"

namespace zel {

// What a method knows while it runs.
struct LoginState {
  ~LoginState() { WipeText(Password); }
  std::string Password;  // the password's bytes as sent; wiped with the state
  ByteVector Challenge;  // the greeting's scramble, or the data of the server's switch request
  // The connection runs inside TLS that authenticated the server (certificate and host name, or
  // the certificate's pinned fingerprint). TLS without that counts as none.
  bool TlsAuthenticated = false;
  // The server's RSA public key (PEM), from the settings or as the server sent it.
  std::string ServerPublicKey;
  // The settings allow asking the server for its RSA public key over a connection without TLS.
  bool AllowPublicKeyRequest = false;
  bool AwaitingPublicKey = false;  // the key was asked for; the server's next data is the key
};

// How the handshake response answers a greeting that names the method.
enum class GreetingAnswer {
  Own,     // the method answers the greeting's scramble itself
  Empty,   // no answer, naming the method: the server sends the method's own challenge next
  Native,  // the 4.1 method answers; the server switches to this one when the account has it
};

struct LoginMethod {
  std::string_view Name;
  GreetingAnswer Greeting;
  // The pre-4.1 method: used only where the connection's settings allow it.
  bool Weak;
  // The first answer to the challenge in `state.Challenge`.
  ByteVector (*Answer)(LoginState& state);
  // An extra round trip: `data` is what the server sent after its 0x01 marker. Returns the bytes to
  // send, or nothing when the server speaks next. Null for methods without extra round trips.
  std::optional<ByteVector> (*More)(LoginState& state, ByteSpan data);
};

std::span<const LoginMethod> LoginMethods();
// The method named exactly `name` (letter case counts, as servers compare it), or nullptr.
const LoginMethod* FindLoginMethod(std::string_view name);
// The 4.1 method (mysql_native_password): the answer when the greeting names no usable method.
const LoginMethod& NativeLoginMethod();

// The server's request to switch methods: 0xFE, the method's name (zero-terminated), its challenge.
struct AuthSwitchRequest {
  std::string Method;  // at most kMaxLoginMethodName bytes are kept
  ByteVector Challenge;
};
AuthSwitchRequest ParseAuthSwitchRequest(ByteSpan payload);

// The refusal of a method that cannot go on: EMySqlException 2012 naming the method and why.
[[noreturn]] void RefuseLogin(std::string_view method, const std::string& why);

}  // namespace zel
