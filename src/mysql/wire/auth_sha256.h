// MySQL's SHA-256 login methods.
//
// `caching_sha2_password`: the first answer is the fast-path scramble, SHA-256(password) XOR
// SHA-256(SHA-256(SHA-256(password)) || the 20-byte scramble) (32 bytes; an empty password answers
// nothing). The server then sends 0x01 followed by 3 (the cached hash matched: its OK follows) or 4
// (it needs the password itself: the full path). On the full path the password, zero-terminated,
// goes in clear only inside TLS that authenticated the server; without TLS it goes encrypted with
// the server's RSA public key (RSA-OAEP, after an XOR with the scramble), the key coming from the
// settings or, only when the settings allow it, asked from the server (the byte 2; the server
// answers 0x01 and the key in PEM). Otherwise the login is refused with 2012 saying that TLS or the
// key is needed. A key asked from the server is taken as it comes: a server that is not the one
// meant could send its own, which is why asking is off unless the settings turn it on (TLS, or a
// key file, is better).
//
// `sha256_password`: no fast path: the first answer is already the password, under the same rules
// (inside TLS in clear; else RSA-encrypted; the key asked for with the byte 1). An empty password
// is the single zero byte.
//
// RSA and SHA-256 are OpenSSL's. A key is at most kMaxPublicKeyPem bytes of PEM
// ("BEGIN PUBLIC KEY"); one that does not parse, or a password too long for the key, raises 2012.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "mysql/wire/login_methods.h"

namespace zel {

inline constexpr size_t kMaxPublicKeyPem = 16384;

// The fast-path scramble against the first 20 bytes of `scramble`.
std::array<uint8_t, 32> CachingSha2Scramble(std::string_view password, ByteSpan scramble);
// The password, zero-terminated and XORed with `scramble` (repeated), encrypted with RSA-OAEP under
// the PEM public key.
ByteVector RsaEncryptPassword(std::string_view password, ByteSpan scramble, std::string_view pem);

ByteVector CachingSha2Answer(LoginState& state);
std::optional<ByteVector> CachingSha2More(LoginState& state, ByteSpan data);
ByteVector Sha256PasswordAnswer(LoginState& state);
std::optional<ByteVector> Sha256PasswordMore(LoginState& state, ByteSpan data);

}  // namespace zel
