// MariaDB's ed25519 login method (`client_ed25519`): the server sends a 32-byte random message and
// the client answers with its Ed25519 signature (RFC 8032, 64 bytes), made with the key that the
// password stands for: the SHA-512 digest of the password's bytes is the expanded secret key (its
// first half, clamped, the secret scalar; its second half the nonce prefix). The server checks the
// signature with the public key it stored for the account, so the password never travels.
//
// The point and scalar arithmetic is libsodium's; SHA-512 is OpenSSL's. A challenge of any other
// length than 32 bytes raises 2027 "Malformed packet".
#pragma once

#include <array>
#include <string_view>

#include "mysql/wire/login_methods.h"

namespace zel {

inline constexpr size_t kEd25519MessageSize = 32;

using Ed25519Signature = std::array<uint8_t, 64>;
using Ed25519PublicKey = std::array<uint8_t, 32>;

// The public key the server stores for `password` (what its PASSWORD() gives, before Base64).
Ed25519PublicKey Ed25519PublicKeyOf(std::string_view password);
Ed25519Signature Ed25519Sign(std::string_view password, ByteSpan message);

// The method's answer to `state.Challenge`.
ByteVector Ed25519Answer(LoginState& state);
// The server's challenge sent as extra data (after a response that named this method with no
// answer): the signature of `data`.
std::optional<ByteVector> Ed25519More(LoginState& state, ByteSpan data);

}  // namespace zel
