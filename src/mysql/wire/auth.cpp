/*
 * Computes the client side of the MySQL login: SHA-1 answers to the server's scramble, the older
 * 8-character answer, the reply to a second challenge, the negotiated capability flags and the
 * handshake response packet. BuildHandshakeResponse reads flags and greeting data from
 * HandshakeInput and picks between a login answer prepared by the caller and the legacy answer
 * computed here. Intermediate values derived from the password are wiped once the answer is built.
 */
#include "mysql/wire/auth.h"

#include <openssl/evp.h>

#include <cmath>
#include <stdexcept>

#include "mysql/wire/exception.h"

namespace zel {

Sha1Digest Sha1(ByteSpan data) {
  Sha1Digest digest{};
  unsigned int size = 0;
  // Raises std::runtime_error when OpenSSL fails or returns a digest of another length.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha1(), nullptr) != 1 ||
      size != digest.size())
    throw std::runtime_error("SHA-1 digest failed");
  return digest;
}

Sha1Digest Scramble41(std::string_view password, std::span<const uint8_t, 20> scramble) {
  Sha1Digest stage1 = Sha1(AsBytes(password));
  Sha1Digest stage2 = Sha1(stage1);
  ByteVector salted(scramble.begin(), scramble.end());
  salted.insert(salted.end(), stage2.begin(), stage2.end());
  Sha1Digest mask = Sha1(salted);
  // The token is SHA-1(password) XOR SHA-1(scramble + SHA-1(SHA-1(password))).
  for (size_t i = 0; i < stage1.size(); ++i) stage1[i] ^= mask[i];
  // The server's stored hash and the mask give back SHA-1(password) from the token: not kept.
  WipeBytes(stage2.data(), stage2.size());
  WipeBytes(salted.data(), salted.size());
  WipeBytes(mask.data(), mask.size());
  return stage1;
}

namespace {

struct OldHash {
  uint32_t first, second;
};

OldHash HashOld(ByteSpan bytes) {
  uint32_t nr = 1345345333u, add = 7, nr2 = 0x12345671u;
  for (uint8_t c : bytes) {
    // Spaces and tabs are skipped, so they do not count in the hash.
    if (c == ' ' || c == '\t') continue;
    nr ^= (((nr & 63) + add) * c) + (nr << 8);
    nr2 += (nr2 << 8) ^ nr;
    add += c;
  }
  return {nr & 0x7FFFFFFFu, nr2 & 0x7FFFFFFFu};
}

struct OldRandom {
  uint32_t seed1, seed2;
  static constexpr uint32_t kMax = 0x3FFFFFFF;
  double Next() {
    // Widened to 64 bits so product and sum cannot wrap before the modulo; both seeds stay below
    // kMax, so Next returns a value in [0, 1).
    seed1 = static_cast<uint32_t>((uint64_t{seed1} * 3 + seed2) % kMax);
    seed2 = static_cast<uint32_t>((uint64_t{seed1} + seed2 + 33) % kMax);
    return static_cast<double>(seed1) / static_cast<double>(kMax);
  }
};

}  // namespace

std::string ScrambleOld(std::string_view password, ByteSpan scramble) {
  // Only the first 8 scramble bytes, or fewer when it is shorter, salt the hash.
  ByteSpan salt = scramble.first(std::min<size_t>(8, scramble.size()));
  OldHash p = HashOld(AsBytes(password));
  OldHash s = HashOld(salt);
  OldRandom rnd{(p.first ^ s.first) % OldRandom::kMax, (p.second ^ s.second) % OldRandom::kMax};
  // The password's hash is what the server stores: it logs in as well as the password does.
  WipeBytes(&p, sizeof p);
  std::string token(8, '\0');
  // Next is below 1, so each character is 64 to 94 before the XOR with extra, which is 0 to 30.
  for (char& c : token) c = static_cast<char>(static_cast<int>(std::floor(rnd.Next() * 31)) + 64);
  auto extra = static_cast<char>(static_cast<int>(std::floor(rnd.Next() * 31)));
  for (char& c : token) c = static_cast<char>(c ^ extra);
  WipeBytes(&rnd, sizeof rnd);
  return token;
}

ByteVector SecondChallengeReply(ByteSpan challenge, std::string_view password,
                                std::array<uint8_t, 20>& scramble) {
  ByteVector out;
  // A challenge starting with '*' carries a new 20-byte scramble at offset 4, answered in the old
  // form; both branches read bytes 0 to 23, so the challenge must hold at least 24.
  if (challenge[0] == '*') {
    std::copy(challenge.begin() + 4, challenge.begin() + 24, scramble.begin());
    std::string token = ScrambleOld(password, scramble);
    PutBytes(out, token);
    return out;
  }
  std::string trimmed;
  const WipeAtScopeEnd wipe_trimmed(trimmed);
  for (char c : password)
    if (c != ' ' && c != '\t') trimmed += c;
  Sha1Digest s1 = Sha1(AsBytes(trimmed));
  ByteVector salted(challenge.begin(), challenge.begin() + 4);
  salted.insert(salted.end(), s1.begin(), s1.end());
  Sha1Digest t = Sha1(salted);
  // The new scramble is recovered by XOR with SHA-1(first 4 challenge bytes + SHA-1(trimmed
  // password)) and left in scramble for the caller; the reply is that scramble XOR SHA-1(trimmed
  // password).
  for (size_t i = 0; i < 20; ++i) scramble[i] = static_cast<uint8_t>(challenge[4 + i] ^ t[i]);
  for (size_t i = 0; i < 20; ++i) out.push_back(static_cast<uint8_t>(scramble[i] ^ s1[i]));
  WipeBytes(s1.data(), s1.size());
  WipeBytes(salted.data(), salted.size());
  WipeBytes(t.data(), t.size());
  return out;
}

uint32_t NegotiateClientFlags(uint32_t requested, uint32_t stored, uint32_t server_capabilities,
                              bool tls_requested) {
  uint32_t flags = requested;
  if (flags & CLIENT_MULTI_STATEMENTS) flags |= CLIENT_MULTI_RESULTS;
  flags |= stored | kBaseClientFlags;
  if (tls_requested) flags |= CLIENT_SSL;
  flags |= CLIENT_CONNECT_WITH_DB;
  // Login methods by name, so that accounts of today's methods can log in; kept only when offered.
  flags |= CLIENT_PLUGIN_AUTH;
  const uint32_t negotiable =
      CLIENT_COMPRESS | CLIENT_PROTOCOL_41 | CLIENT_SSL | CLIENT_PLUGIN_AUTH;
  // Bits outside negotiable pass unchanged; negotiable bits survive only when the server offers
  // them, e.g. CLIENT_COMPRESS against a server without it is dropped.
  flags = (flags & ~negotiable) | (server_capabilities & flags);
  // CLIENT_SSL ends set only when the server offers it and TLS was requested or it came through
  // the requested or stored flags.
  if ((server_capabilities & CLIENT_SSL) && (tls_requested || (flags & CLIENT_SSL)))
    flags |= CLIENT_SSL;
  else
    flags &= ~static_cast<uint32_t>(CLIENT_SSL);
  return flags;
}

namespace {

void PutFixedPart(ByteVector& out, uint32_t flags, bool protocol41) {
  if (protocol41) {
    PutInt32(out, flags);
    PutInt32(out, kMaxPacketSize);
    PutByte(out, kResponseCharset);
    // The 4.1 fixed part is 32 bytes: flags, maximum packet size, charset and 23 zeros; the older
    // one is 5: 16-bit flags and three zero bytes.
    PutFill(out, 0, 23);
  } else {
    PutInt16(out, static_cast<uint16_t>(flags));
    PutInt24(out, 0);
  }
}

void PutAuthenticationData(ByteVector& out, const HandshakeInput& in) {
  const bool secure = in.ServerCapabilities & CLIENT_SECURE_CONNECTION;
  // An empty password sends one zero byte; a secure-connection server with the full scramble gets
  // a 20-byte length and the 4.1 token.
  if (in.Password.empty()) {
    PutByte(out, 0);
  } else if (secure && in.ScrambleComplete) {
    PutByte(out, 20);
    Sha1Digest token = Scramble41(in.Password, in.Scramble);
    PutBytes(out, ByteSpan(token));
  } else if (secure) {
    PutFill(out, 0x78, 8);
    PutByte(out, 0);
  } else {
    PutZeroTerminated(out, ScrambleOld(in.Password, in.Scramble));
  }
}

}  // namespace

HandshakeResponse BuildHandshakeResponse(const HandshakeInput& in) {
  HandshakeResponse r;
  const bool protocol41 = in.ClientFlags & CLIENT_PROTOCOL_41;
  // With TLS the fixed part is also built alone as the request sent before the TLS handshake, and
  // repeated at the start of the full response.
  if (in.ClientFlags & CLIENT_SSL) PutFixedPart(r.TlsRequest, in.ClientFlags, protocol41);
  PutFixedPart(r.Payload, in.ClientFlags, protocol41);
  PutZeroTerminated(r.Payload, in.User);
  if ((in.ClientFlags & CLIENT_PLUGIN_AUTH) && (in.ServerCapabilities & CLIENT_SECURE_CONNECTION)) {
    // The answer is preceded by a one-byte length, so more than 255 bytes cannot be encoded and
    // raise CR_SERVER_HANDSHAKE_ERR.
    if (in.LoginAnswer.size() > 255)
      throw EMySqlException(CR_SERVER_HANDSHAKE_ERR,
                            "the login answer does not fit the handshake response (255 bytes)");
    PutByte(r.Payload, static_cast<uint8_t>(in.LoginAnswer.size()));
    PutBytes(r.Payload, ByteSpan(in.LoginAnswer));
    if (in.ServerCapabilities & CLIENT_CONNECT_WITH_DB) PutZeroTerminated(r.Payload, in.Database);
    PutZeroTerminated(r.Payload, in.LoginMethod);
    return r;
  }
  PutAuthenticationData(r.Payload, in);
  // The database name goes last, without its terminating zero; an empty name is sent as that zero
  // alone (servers refuse a response that ends right after the authentication data).
  if (in.ServerCapabilities & CLIENT_CONNECT_WITH_DB) {
    if (in.Database.empty())
      PutByte(r.Payload, 0);
    else
      PutBytes(r.Payload, in.Database);
  }
  return r;
}

}  // namespace zel
