// Password scrambles and the client's handshake response.
//
// `Scramble41`: MySQL's secure password token, stage1 = SHA-1(password), token = stage1 XOR
// SHA-1(scramble + SHA-1(stage1)). `ScrambleOld`: the pre-4.1 8-character token against the first 8
// scramble bytes (spaces and tabs of the password do not count). `SecondChallengeReply`: the answer
// to an early 4.1 server's 24-byte second challenge. SHA-1 comes from OpenSSL's digest interface.
//
// `NegotiateClientFlags` computes the capability flags the client sends, and
// `BuildHandshakeResponse` the response packet payload (split in two when TLS is negotiated). The
// database name ends the payload without its terminating zero; an empty name is a single zero byte.
// When the server names its login methods (CLIENT_PLUGIN_AUTH, requested only when offered), the
// response carries the answer of the method chosen for the greeting (wire/login_methods.h), the
// database zero-terminated and then that method's name, zero-terminated.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mysql/wire/wire.h"
#include "platform/wipe_text.h"

namespace zel {

enum ClientCapability : uint32_t {
  CLIENT_LONG_PASSWORD = 1,
  CLIENT_FOUND_ROWS = 2,
  CLIENT_LONG_FLAG = 4,
  CLIENT_CONNECT_WITH_DB = 8,
  CLIENT_COMPRESS = 0x20,
  CLIENT_LOCAL_FILES = 0x80,
  CLIENT_PROTOCOL_41 = 0x200,
  CLIENT_SSL = 0x800,
  CLIENT_TRANSACTIONS = 0x2000,
  CLIENT_SECURE_CONNECTION = 0x8000,
  CLIENT_MULTI_STATEMENTS = 0x10000,
  CLIENT_MULTI_RESULTS = 0x20000,
  CLIENT_PLUGIN_AUTH = 0x80000,
};

// The fixed set every connection requests.
inline constexpr uint32_t kBaseClientFlags = 0x3A285;
// The maximum packet size announced in the response.
inline constexpr uint32_t kMaxPacketSize = 0x40000000;
// Character set byte of the response (latin1).
inline constexpr uint8_t kResponseCharset = 8;

using Sha1Digest = std::array<uint8_t, 20>;
Sha1Digest Sha1(ByteSpan data);

Sha1Digest Scramble41(std::string_view password, std::span<const uint8_t, 20> scramble);
// 8 characters against the first 8 bytes of `scramble` (fewer bytes are hashed as they are).
std::string ScrambleOld(std::string_view password, ByteSpan scramble);

// The 24-byte second challenge of an early 4.1 server. Returns the bytes to send (without the
// trailing zero of the "*" form: the caller appends it) and replaces `scramble` as the server asks.
ByteVector SecondChallengeReply(ByteSpan challenge, std::string_view password,
                                std::array<uint8_t, 20>& scramble);

// The flags sent: `requested` from the connection layer, `stored` extra flags of the session;
// `server_capabilities` holds the greeting's upper capability half in its upper 16 bits.
uint32_t NegotiateClientFlags(uint32_t requested, uint32_t stored, uint32_t server_capabilities,
                              bool tls_requested);

struct HandshakeInput {
  ~HandshakeInput() { WipeText(Password); }
  uint32_t ClientFlags = 0;  // result of NegotiateClientFlags
  uint16_t ServerCapabilities = 0;
  std::string User, Password, Database;  // the password is wiped with the input
  std::array<uint8_t, 20> Scramble{};
  bool ScrambleComplete = false;
  // With CLIENT_PLUGIN_AUTH: the method answering the greeting and its answer (at most 255 bytes).
  std::string LoginMethod;
  ByteVector LoginAnswer;
};

struct HandshakeResponse {
  // With CLIENT_SSL: the fixed part sent in clear before TLS starts; empty otherwise.
  ByteVector TlsRequest;
  // The response payload (sent over TLS when TlsRequest is not empty).
  ByteVector Payload;
};

HandshakeResponse BuildHandshakeResponse(const HandshakeInput& in);

}  // namespace zel
