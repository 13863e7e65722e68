/*
 * Runs the login as a state machine. The constructor checks TLS against the greeting, negotiates
 * the client flags, picks the first method and builds the handshake response once. The first
 * method is the native one by default, the pre-4.1 one for an older server given a password, or
 * the greeting's named method. OnReply then sorts each later server payload into the OK packet,
 * the one-byte pre-4.1 request, a method switch, a method's further data or an early second
 * challenge, and returns what to send next. Every path to the pre-4.1 method first passes
 * RequireOldPasswordAllowed. login_ carries the password and the current challenge between calls.
 */
#include "mysql/protocol/login_exchange.h"

#include "mysql/wire/exception.h"
#include "mysql/wire/packets.h"

namespace zel {
namespace {

// Looked up with FindLoginMethod wherever the pre-4.1 method is chosen, and named in its refusal.
constexpr std::string_view kOldMethod = "mysql_old_password";

// A name the server sent, fit for an error message: printable ASCII only.
std::string PrintableName(std::string_view name) {
  std::string out;
  // Drops control bytes and any byte outside printable ASCII, and stops growing at
  // kMaxLoginMethodName characters, so a long or binary name from the server cannot bloat or
  // garble the message; e.g. "ab\ncd" becomes "abcd".
  for (char c : name)
    if (c >= ' ' && c < 127 && out.size() < kMaxLoginMethodName) out.push_back(c);
  return out;
}

// Always throws: used for a switch to a method this client lacks, and for a named request from a
// server that did not negotiate plugin names.
[[noreturn]] void UnknownMethod(std::string_view name) {
  throw EMySqlException(CR_SERVER_HANDSHAKE_ERR, "the server asks for the authentication method '" +
                                                     PrintableName(name) +
                                                     "', which this client does not have");
}

}  // namespace

TLoginExchange::TLoginExchange(const ServerGreeting& greeting, const TLoginSettings& settings,
                               std::string_view user, std::string_view password,
                               std::string_view database)
    : server_capabilities_(greeting.ServerCapabilities),
      scramble_(greeting.Scramble),
      allow_old_password_(settings.AllowOldPassword) {
  // Checked before any flag is negotiated or any response built, so TLS asked for and a greeting
  // without CLIENT_SSL can never turn into a plain login.
  if (settings.TlsRequested && !(greeting.ServerCapabilities & CLIENT_SSL))
    throw EMySqlException(CR_SSL_CONNECTION_ERROR,
                          "TLS was asked for, but the server does not offer it; nothing was sent "
                          "(a server without TLS, or someone between this client and the server)");
  // The greeting carries the low 16 capability bits and the extended ones apart; e.g. low 0x0001
  // and extended 0x0002 give 0x00020001 for the negotiation.
  const uint32_t server_capabilities =
      greeting.ServerCapabilities | (uint32_t{greeting.ExtendedCapabilities} << 16);
  client_flags_ = NegotiateClientFlags(settings.RequestedFlags, settings.StoredFlags,
                                       server_capabilities, settings.TlsRequested);
  // Without the whole scramble no named method can answer: the older form of the response goes.
  if (!greeting.ScrambleComplete) client_flags_ &= ~static_cast<uint32_t>(CLIENT_PLUGIN_AUTH);

  login_.Password = std::string(password);
  // The challenge starts as the greeting's scramble; OnReply replaces it on a switch and restores
  // it for the one-byte pre-4.1 request.
  login_.Challenge.assign(scramble_.begin(), scramble_.end());
  // A method may send the password itself only when TLS was both negotiated and set to
  // authenticate the server.
  login_.TlsAuthenticated = (client_flags_ & CLIENT_SSL) && settings.TlsAuthenticatesServer;
  login_.ServerPublicKey = settings.ServerPublicKey;
  login_.AllowPublicKeyRequest = settings.AllowPublicKeyRequest;

  HandshakeInput in;
  in.ClientFlags = client_flags_;
  in.ServerCapabilities = greeting.ServerCapabilities;
  in.User = std::string(user);
  in.Password = login_.Password;
  in.Database = std::string(database);
  in.Scramble = scramble_;
  in.ScrambleComplete = greeting.ScrambleComplete;

  // The default, kept unless a branch below replaces it, e.g. when the greeting names a method
  // this client does not know.
  method_ = &NativeLoginMethod();
  // Only a non-empty password needs the pre-4.1 token, so an older server with an empty password
  // is never refused here.
  if (!(greeting.ServerCapabilities & CLIENT_SECURE_CONNECTION) && !password.empty()) {
    // A server without the 4.1 authentication takes only the pre-4.1 token in the response,
    // whatever else its capabilities claim.
    RequireOldPasswordAllowed("the server is older than MySQL 4.1");
    method_ = FindLoginMethod(kOldMethod);
  } else if (client_flags_ & CLIENT_PLUGIN_AUTH) {
    const LoginMethod* named = FindLoginMethod(greeting.LoginMethod);
    if (named != nullptr && named->Greeting == GreetingAnswer::Own) {
      method_ = named;
      // This method answers the greeting's scramble at once, so its answer rides in the handshake
      // response.
      in.LoginAnswer = method_->Answer(login_);
    } else if (named != nullptr && named->Greeting == GreetingAnswer::Empty) {
      // Its challenge is not the greeting's scramble: the server sends it next. No other method's
      // token goes out meanwhile.
      method_ = named;
    } else {
      in.LoginAnswer = method_->Answer(login_);
    }
    // The response names the method whose answer (or empty answer) it carries, never an unknown
    // name from the greeting.
    in.LoginMethod = std::string(method_->Name);
  }
  method_name_ = std::string(method_->Name);
  response_ = BuildHandshakeResponse(in);
}

void TLoginExchange::RequireOldPasswordAllowed(std::string_view how) const {
  if (allow_old_password_) return;
  RefuseLogin(kOldMethod, std::string(how) +
                              " and asks for the pre-4.1 password method, whose token is broken "
                              "offline in seconds; this connection does not allow it (allow the "
                              "pre-4.1 method in this connection's settings only for a server "
                              "that needs it)");
}

std::optional<ByteVector> TLoginExchange::OnReply(ByteSpan reply) {
  // A reply after the OK packet is out of order and raises as malformed.
  if (done_) ThrowMalformedPacket();
  if (!reply.empty() && reply[0] == 0) {
    done_ = true;
    return std::nullopt;
  }
  // Tested before counting: with kMaxLoginExchanges at 8, replies 1 to 8 are answered and the
  // ninth non-OK reply raises.
  if (exchanges_ == kMaxLoginExchanges)
    throw EMySqlException(CR_SERVER_HANDSHAKE_ERR, "the server's login did not end after " +
                                                       std::to_string(kMaxLoginExchanges) +
                                                       " exchanges");
  ++exchanges_;
  const bool secure = server_capabilities_ & CLIENT_SECURE_CONNECTION;
  const bool by_name = client_flags_ & CLIENT_PLUGIN_AUTH;
  std::optional<ByteVector> answer;
  // A lone marker byte from a 4.1-capable server needs neither plugin names nor a method name, so
  // it is tested before the switch request.
  if (secure && reply.size() == 1 && reply[0] == kEofMarker) {
    // The server asks for the pre-4.1 method against the greeting's scramble.
    RequireOldPasswordAllowed("the server answered the login with the one-byte request");
    method_ = FindLoginMethod(kOldMethod);
    // An earlier switch may have replaced the challenge; this request is answered against the
    // greeting's scramble.
    login_.Challenge.assign(scramble_.begin(), scramble_.end());
    answer = method_->Answer(login_);
  } else if (by_name && reply.size() > 1 && reply[0] == kEofMarker) {
    AuthSwitchRequest request = ParseAuthSwitchRequest(reply);
    const LoginMethod* next = FindLoginMethod(request.Method);
    if (next == nullptr) UnknownMethod(request.Method);
    // A method marked Weak is reachable only through the same setting as the pre-4.1 method,
    // whatever name the switch uses.
    if (next->Weak) RequireOldPasswordAllowed("the server switched the login");
    method_ = next;
    login_.Challenge = std::move(request.Challenge);
    // A public-key wait begun under the previous method does not carry over to the new one.
    login_.AwaitingPublicKey = false;
    answer = method_->Answer(login_);
  } else if (by_name && !reply.empty() && reply[0] == 1 && method_->More != nullptr) {
    // A reply starting with 1 carries further data for the current method (past that byte); a
    // method without a More step falls to the final error instead.
    answer = method_->More(login_, reply.subspan(1));
  } else if (!by_name && secure && reply.size() == 24 && reply[0] != 0) {
    // An early 4.1 server's second challenge; its "*" form asks for the pre-4.1 token.
    if (reply[0] == '*') {
      RequireOldPasswordAllowed("the server's second challenge");
      method_ = FindLoginMethod(kOldMethod);
    }
    // The reply is computed from the 24-byte challenge, the password and the greeting's scramble.
    ByteVector bytes = SecondChallengeReply(reply, login_.Password, scramble_);
    // The pre-4.1 token of the "*" form goes out zero-terminated.
    if (reply[0] == '*') bytes.push_back(0);
    answer = std::move(bytes);
  } else if (!by_name && reply.size() > 1 && reply[0] == kEofMarker) {
    // Without plugin names a named request cannot be honoured: the name, up to its zero byte, only
    // feeds the error.
    WireReader r(reply.subspan(1));
    UnknownMethod(r.ZeroTerminated());
  } else {
    throw EMySqlException(CR_SERVER_HANDSHAKE_ERR,
                          "the server's reply to the login is not an OK packet");
  }
  // Follows method_ after each reply; after the pre-4.1 branches it reads "mysql_old_password".
  method_name_ = std::string(method_->Name);
  return answer;
}

}  // namespace zel
