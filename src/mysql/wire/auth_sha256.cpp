/*
 * Implements the caching_sha2_password and sha256_password answers: each Answer function makes the
 * first reply, each More function handles what the server sends next. They share a LoginState:
 * Challenge holds the scramble (at least 20 bytes are needed), and PasswordOrKeyRequest chooses
 * between the clear password under authenticated TLS, RSA encryption with a known key, a key
 * request, or a refusal. A key request sets AwaitingPublicKey, so the next More call treats its
 * data as the PEM key. AnswerWithReceivedKey clears the flag, stores the key in ServerPublicKey
 * and encrypts the password with it.
 */
#include "mysql/wire/auth_sha256.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

#include "mysql/wire/exception.h"

namespace zel {
namespace {

using Sha256Digest = std::array<uint8_t, 32>;

// `second` defaults to empty, so a single-argument call hashes only `first`; an empty update adds
// nothing.
Sha256Digest Sha256Of(ByteSpan first, ByteSpan second = {}) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) throw std::bad_alloc();
  Sha256Digest digest{};
  unsigned int size = 0;
  const bool ok = EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, first.data(), first.size()) == 1 &&
                  EVP_DigestUpdate(ctx, second.data(), second.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx, digest.data(), &size) == 1 && size == digest.size();
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("SHA-256 digest failed");
  return digest;
}

// Status bytes the server sends after the fast-path answer, and the key request bytes each method
// sends.
constexpr uint8_t kFastAuthSuccess = 3;
constexpr uint8_t kFullAuthNeeded = 4;
constexpr uint8_t kCachingSha2KeyRequest = 2;
constexpr uint8_t kSha256KeyRequest = 1;

// The scramble without the terminating zero a switch request carries after it.
ByteSpan Scramble20(const LoginState& state) {
  // The challenge may carry a trailing zero, so only its first 20 bytes are used; shorter is
  // malformed.
  if (state.Challenge.size() < 20) ThrowMalformedPacket();
  return ByteSpan(state.Challenge).first(20);
}

ByteVector ZeroTerminatedPassword(const LoginState& state) {
  ByteVector out;
  PutZeroTerminated(out, state.Password);
  return out;
}

// The password as the full path sends it: in clear inside authenticated TLS, RSA-encrypted with a
// known key, the key request byte when the settings allow asking for it; else a refusal.
ByteVector PasswordOrKeyRequest(LoginState& state, std::string_view method, uint8_t key_request) {
  // Order of preference: clear inside authenticated TLS, then a key already known, then asking the
  // server, then refusal.
  if (state.TlsAuthenticated) return ZeroTerminatedPassword(state);
  if (!state.ServerPublicKey.empty())
    return RsaEncryptPassword(state.Password, Scramble20(state), state.ServerPublicKey);
  if (state.AllowPublicKeyRequest) {
    // Marks the state so the server's next data is read as the public key by
    // AnswerWithReceivedKey.
    state.AwaitingPublicKey = true;
    return {key_request};
  }
  RefuseLogin(method,
              "the server needs the password itself, which this client sends only over TLS or "
              "encrypted with the server's RSA public key; connect with TLS, give the server's "
              "public key, or allow asking the server for it");
}

// The server's public key after a key request: encrypt the password with it.
ByteVector AnswerWithReceivedKey(LoginState& state, std::string_view method, ByteSpan data) {
  // The flag is cleared before the size check, so the state no longer waits for a key whatever
  // happens next.
  state.AwaitingPublicKey = false;
  if (data.size() > kMaxPublicKeyPem)
    RefuseLogin(method, "the server's public key is longer than " +
                            std::to_string(kMaxPublicKeyPem) + " bytes");
  // The received key stays in the state and is used for the encryption that follows.
  state.ServerPublicKey = std::string(AsText(data));
  return RsaEncryptPassword(state.Password, Scramble20(state), state.ServerPublicKey);
}

void RequireScramble(const LoginState& state) {
  if (state.Challenge.size() < 20) ThrowMalformedPacket();
}

}  // namespace

// Only the first 20 scramble bytes count, so a 21-byte challenge ending in zero gives the same
// token; stage1 doubles as the output buffer after the XOR.
std::array<uint8_t, 32> CachingSha2Scramble(std::string_view password, ByteSpan scramble) {
  if (scramble.size() < 20) ThrowMalformedPacket();
  Sha256Digest stage1 = Sha256Of(AsBytes(password));
  Sha256Digest stage2 = Sha256Of(stage1);
  Sha256Digest mask = Sha256Of(stage2, scramble.first(20));
  for (size_t i = 0; i < stage1.size(); ++i) stage1[i] ^= mask[i];
  OPENSSL_cleanse(stage2.data(), stage2.size());
  OPENSSL_cleanse(mask.data(), mask.size());
  return stage1;
}

ByteVector RsaEncryptPassword(std::string_view password, ByteSpan scramble, std::string_view pem) {
  // An empty scramble would make the `i % scramble.size()` below divide by zero.
  if (scramble.empty()) ThrowMalformedPacket();
  // The length bound also keeps the size within the int that BIO_new_mem_buf takes.
  if (pem.size() > kMaxPublicKeyPem)
    throw EMySqlException(CR_SERVER_HANDSHAKE_ERR, "the server's RSA public key is too long");
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) throw std::bad_alloc();
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
    throw EMySqlException(CR_SERVER_HANDSHAKE_ERR,
                          "the server's public key is no RSA public key in PEM form");
  // The password plus its zero is XORed with the scramble repeated: with 25 plain bytes and a
  // 20-byte scramble, bytes 20 to 24 use scramble bytes 0 to 4.
  ByteVector plain(password.begin(), password.end());
  plain.push_back(0);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] ^= scramble[i % scramble.size()];
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new(key.get(), nullptr), &EVP_PKEY_CTX_free);
  size_t size = 0;
  // The first encrypt call, with no output buffer, gives the maximum output size; the second
  // writes it and sets `size` to the actual length used by the resize below.
  bool ok = ctx && EVP_PKEY_encrypt_init(ctx.get()) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) == 1 &&
            EVP_PKEY_encrypt(ctx.get(), nullptr, &size, plain.data(), plain.size()) == 1;
  ByteVector sealed(size);
  ok = ok && EVP_PKEY_encrypt(ctx.get(), sealed.data(), &size, plain.data(), plain.size()) == 1;
  // The masked password is wiped before the failure check, so it is cleared on both paths.
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!ok)
    throw EMySqlException(CR_SERVER_HANDSHAKE_ERR,
                          "the password could not be encrypted with the server's RSA public key "
                          "(too long for the key?)");
  sealed.resize(size);
  return sealed;
}

ByteVector CachingSha2Answer(LoginState& state) {
  // An empty password answers with nothing and needs no scramble.
  if (state.Password.empty()) return {};
  RequireScramble(state);
  const std::array<uint8_t, 32> token = CachingSha2Scramble(state.Password, state.Challenge);
  return ByteVector(token.begin(), token.end());
}

std::optional<ByteVector> CachingSha2More(LoginState& state, ByteSpan data) {
  constexpr std::string_view kName = "caching_sha2_password";
  // While a key is awaited, the data is taken as the key whatever its contents, so this check
  // comes first.
  if (state.AwaitingPublicKey) return AnswerWithReceivedKey(state, kName, data);
  // nullopt means nothing more to send: the server's OK follows.
  if (data.size() == 1 && data[0] == kFastAuthSuccess) return std::nullopt;
  if (data.size() == 1 && data[0] == kFullAuthNeeded) {
    RequireScramble(state);
    return PasswordOrKeyRequest(state, kName, kCachingSha2KeyRequest);
  }
  // Any other data from the server is malformed.
  ThrowMalformedPacket();
}

ByteVector Sha256PasswordAnswer(LoginState& state) {
  // An empty password is the single zero byte, checked before the scramble is required.
  if (state.Password.empty()) return {0};
  RequireScramble(state);
  return PasswordOrKeyRequest(state, "sha256_password", kSha256KeyRequest);
}

std::optional<ByteVector> Sha256PasswordMore(LoginState& state, ByteSpan data) {
  // sha256_password expects further data only as the answer to its key request.
  if (!state.AwaitingPublicKey) ThrowMalformedPacket();
  return AnswerWithReceivedKey(state, "sha256_password", data);
}

}  // namespace zel
