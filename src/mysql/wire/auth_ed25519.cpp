/*
 * Derives an Ed25519 key from a password and signs the server's challenge with it for the ed25519
 * login method. ExpandKey hashes the password with SHA-512, clamps the first half and reduces it
 * to the secret scalar, and PublicKeyOf multiplies the base point by that scalar. Ed25519Sign
 * builds R from a nonce taken from the digest's second half and the message, then S from r, k and
 * the scalar. Ed25519Answer and Ed25519More both sign state.Challenge with state.Password; More
 * first replaces the challenge with the extra data.
 */
#include "mysql/wire/auth_ed25519.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <cstring>
#include <stdexcept>

#include "mysql/wire/exception.h"

namespace zel {
namespace {

using Sha512Digest = std::array<uint8_t, 64>;

// Hashes the parts in order as one stream; `ok &&` skips the remaining steps once one fails, and
// the context is freed before any throw so it never leaks.
Sha512Digest Sha512Of(std::initializer_list<ByteSpan> parts) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) throw std::bad_alloc();
  Sha512Digest digest{};
  unsigned int size = 0;
  bool ok = EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr) == 1;
  for (ByteSpan part : parts) ok = ok && EVP_DigestUpdate(ctx, part.data(), part.size()) == 1;
  ok = ok && EVP_DigestFinal_ex(ctx, digest.data(), &size) == 1 && size == digest.size();
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("SHA-512 digest failed");
  return digest;
}

// The expanded secret key of `password`: the digest with its scalar half clamped, and that scalar
// reduced modulo the group order.
struct ExpandedKey {
  Sha512Digest Digest;
  std::array<uint8_t, 32> Scalar;
  // Wiping in the destructor clears the secret digest and scalar on every exit, including the
  // throws of PublicKeyOf and signing.
  ~ExpandedKey() {
    OPENSSL_cleanse(Digest.data(), Digest.size());
    OPENSSL_cleanse(Scalar.data(), Scalar.size());
  }
};

// Each public entry calls this first; sodium_init returns 1 when already initialised, which passes
// the check, so repeated calls are harmless.
void RequireSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

void ExpandKey(std::string_view password, ExpandedKey& key) {
  key.Digest = Sha512Of({AsBytes(password)});
  // Standard Ed25519 clamping of the scalar half: clear the low 3 bits of byte 0, clear the top
  // bit of byte 31 and set the bit below it.
  key.Digest[0] &= 248;
  key.Digest[31] &= 127;
  key.Digest[31] |= 64;
  // The reduction takes 64 bytes, so the 32-byte clamped scalar is zero-padded before being
  // reduced modulo the group order.
  uint8_t wide[64] = {};
  std::memcpy(wide, key.Digest.data(), 32);
  crypto_core_ed25519_scalar_reduce(key.Scalar.data(), wide);
  OPENSSL_cleanse(wide, sizeof wide);
}

Ed25519PublicKey PublicKeyOf(const ExpandedKey& key) {
  Ed25519PublicKey point{};
  // noclamp because the scalar was clamped and reduced already; libsodium reports a nonzero
  // result, e.g. for a zero scalar.
  if (crypto_scalarmult_ed25519_base_noclamp(point.data(), key.Scalar.data()) != 0)
    throw std::runtime_error("Ed25519: the password gives no usable key");
  return point;
}

// A 64-byte digest reduced modulo the group order.
std::array<uint8_t, 32> ReducedScalar(Sha512Digest digest) {
  std::array<uint8_t, 32> scalar{};
  crypto_core_ed25519_scalar_reduce(scalar.data(), digest.data());
  return scalar;
}

}  // namespace

Ed25519PublicKey Ed25519PublicKeyOf(std::string_view password) {
  RequireSodium();
  ExpandedKey key;
  ExpandKey(password, key);
  return PublicKeyOf(key);
}

Ed25519Signature Ed25519Sign(std::string_view password, ByteSpan message) {
  RequireSodium();
  ExpandedKey key;
  ExpandKey(password, key);
  const Ed25519PublicKey public_key = PublicKeyOf(key);
  // r = SHA-512(prefix || M) mod L; R = [r]B.
  std::array<uint8_t, 32> r =
      ReducedScalar(Sha512Of({ByteSpan(key.Digest.data() + 32, 32), message}));
  // The signature's first 32 bytes are R, written here so they can be hashed into k; the last 32
  // bytes receive S.
  Ed25519Signature signature{};
  if (crypto_scalarmult_ed25519_base_noclamp(signature.data(), r.data()) != 0)
    throw std::runtime_error("Ed25519: signing failed");
  // k = SHA-512(R || A || M) mod L; S = (r + k * s) mod L.
  const std::array<uint8_t, 32> k =
      ReducedScalar(Sha512Of({ByteSpan(signature.data(), 32), ByteSpan(public_key), message}));
  // ks = k * s mod L; adding r gives S directly in the signature's second half.
  std::array<uint8_t, 32> ks{};
  crypto_core_ed25519_scalar_mul(ks.data(), k.data(), key.Scalar.data());
  crypto_core_ed25519_scalar_add(signature.data() + 32, r.data(), ks.data());
  // r is the secret per-message nonce, so it is wiped together with the product.
  OPENSSL_cleanse(r.data(), r.size());
  OPENSSL_cleanse(ks.data(), ks.size());
  return signature;
}

ByteVector Ed25519Answer(LoginState& state) {
  // Any challenge length other than 32 bytes is rejected before signing.
  if (state.Challenge.size() != kEd25519MessageSize) ThrowMalformedPacket();
  const Ed25519Signature signature = Ed25519Sign(state.Password, state.Challenge);
  return ByteVector(signature.begin(), signature.end());
}

// Always returns a signature, never nullopt; the stored challenge stays for any later
// Ed25519Answer call.
std::optional<ByteVector> Ed25519More(LoginState& state, ByteSpan data) {
  state.Challenge.assign(data.begin(), data.end());
  return Ed25519Answer(state);
}

}  // namespace zel
