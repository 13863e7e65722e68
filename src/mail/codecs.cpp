// Base64, quoted-printable, MD5 and HMAC-MD5 of the mail path.
#include "mail/codecs.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "platform/exceptions.h"

namespace zel {

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

// Bytes 0-31 and 127-255: the common base of both quoted-printable sets, which each add their own
// printable characters to it.
TByteSet ControlAndHighBytes() {
  TByteSet set;
  for (int b = 0; b <= 31; ++b) set.set(b);
  for (int b = 127; b <= 255; ++b) set.set(b);
  return set;
}

// Value of a Base64 character, or -1 for a byte outside the alphabet.
std::array<int, 256> Base64Values() {
  // Every byte not in the alphabet keeps -1, including "=" and white space, so the decoder skips
  // padding and line breaks.
  std::array<int, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
  return values;
}

struct MdContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

const TByteSet& QpGeneralSet() {
  // The lambda runs once, on first call; static local initialisation keeps concurrent first calls
  // from building the set twice.
  static const TByteSet set = [] {
    TByteSet s = ControlAndHighBytes();
    s.set('=');
    return s;
  }();
  return set;
}

const TByteSet& QpHeaderSet() {
  static const TByteSet set = [] {
    TByteSet s = ControlAndHighBytes();
    for (unsigned char c : std::string_view("\"(),/:;<=>?@[\\]_")) s.set(c);
    return s;
  }();
  return set;
}

std::string EncodeBase64(std::string_view data) {
  std::string out;
  // Four output characters per started group of three bytes: 5 bytes give (5+2)/3*4 = 8
  // characters.
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(data[i]) << 16 |
                       static_cast<unsigned char>(data[i + 1]) << 8 |
                       static_cast<unsigned char>(data[i + 2]);
    out += kBase64Alphabet[n >> 18 & 63];
    out += kBase64Alphabet[n >> 12 & 63];
    out += kBase64Alphabet[n >> 6 & 63];
    out += kBase64Alphabet[n & 63];
  }
  // One or two bytes are left over; they are padded with zero bits. For example, the single byte
  // 0x4D gives n = 0x4D0000, indices 19 and 16, so "TQ==".
  const size_t rest = data.size() - i;
  if (rest > 0) {
    unsigned n = static_cast<unsigned char>(data[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += kBase64Alphabet[n >> 18 & 63];
    out += kBase64Alphabet[n >> 12 & 63];
    out += rest == 2 ? kBase64Alphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string DecodeBase64(std::string_view text) {
  static const std::array<int, 256> values = Base64Values();
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  unsigned accumulator = 0;
  int bits = 0;
  for (unsigned char c : text) {
    const int v = values[c];
    if (v < 0) continue;
    // The mask to 24 bits keeps the shift from overflowing. Since bits never exceeds 12 before a
    // byte is taken, the low bits always hold every pending bit.
    accumulator = (accumulator << 6 | static_cast<unsigned>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // For example, "TQ": T=19, then Q=16 gives 19<<6|16 = 1232 with 12 bits; 1232>>4 = 0x4D is
      // emitted, and 4 bits remain unused.
      out += static_cast<char>(accumulator >> bits & 0xFF);
    }
  }
  return out;
}

std::string EncodeQuotedPrintable(std::string_view data, const TByteSet& escaped) {
  std::string out;
  out.reserve(data.size());
  for (unsigned char c : data) {
    if (escaped.test(c)) {
      out += '=';
      out += kUpperHex[c >> 4];
      out += kUpperHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Md5(std::string_view data) {
  // The deleter frees the context on every path, including the throw below.
  std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Any failing step, or a digest that is not 16 bytes, raises instead of returning a short
  // result.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 16) {
    throw Exception("MD5 digest unavailable from OpenSSL");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string HmacMd5(std::string_view text, std::string_view key) {
  constexpr size_t kBlock = 64;
  // A key longer than the 64-byte block is first replaced by its 16-byte MD5. Any key is then
  // zero-padded to exactly 64 bytes.
  std::string block_key = key.size() > kBlock ? Md5(key) : std::string(key);
  block_key.resize(kBlock, '\0');
  std::string inner(kBlock, '\0');
  std::string outer(kBlock, '\0');
  for (size_t i = 0; i < kBlock; ++i) {
    // Inner and outer pads; the result is MD5(outer pad + MD5(inner pad + text)).
    inner[i] = static_cast<char>(block_key[i] ^ 0x36);
    outer[i] = static_cast<char>(block_key[i] ^ 0x5C);
  }
  inner.append(text);
  outer += Md5(inner);
  return Md5(outer);
}

std::string HexLower(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first: 0xA5 gives "a5".
    out += kLowerHex[c >> 4];
    out += kLowerHex[c & 15];
  }
  return out;
}

}  // namespace zel
