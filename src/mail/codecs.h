// The small byte encoders of the mail path: Base64 (RFC 2045), quoted-printable with the body and
// the header byte sets, MD5 (RFC 1321), HMAC-MD5 (RFC 2104) and the lower-case hex rendering of
// digests. Every function takes and returns raw bytes in std::string and is total: any input,
// including NUL and 8-bit bytes, gives a result and nothing raises. The digests come from OpenSSL.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

namespace zel {

// A set of byte values, used to say which bytes the quoted-printable encoder escapes.
using TByteSet = std::bitset<256>;

// Body encoder set: "=" and the bytes 0-31 and 127-255 (the space is not in it).
const TByteSet& QpGeneralSet();
// Header (RFC 2047 Q word) set: the bytes 0-31 and 127-255 and the 16 characters
// " ( ) , / : ; < = > ? @ [ \ ] _ (the space is not in it).
const TByteSet& QpHeaderSet();

// RFC 2045 Base64 with "=" padding and no line breaks.
std::string EncodeBase64(std::string_view data);
// Decodes Base64, skipping every byte outside the alphabet (padding, white space, junk). A trailing
// group of a single character carries no whole byte and is dropped.
std::string DecodeBase64(std::string_view text);

// Replaces each byte of `escaped` by "=" and two upper-case hex digits, copies the others.
std::string EncodeQuotedPrintable(std::string_view data, const TByteSet& escaped);
// The body encoder (QpGeneralSet); line cutting and soft breaks are the caller's job.
inline std::string EncodeQuotedPrintable(std::string_view data) {
  return EncodeQuotedPrintable(data, QpGeneralSet());
}
// The header encoder (QpHeaderSet), for the text of Q encoded words.
inline std::string EncodeQuotedPrintableHeader(std::string_view data) {
  return EncodeQuotedPrintable(data, QpHeaderSet());
}

// 16 raw digest bytes.
std::string Md5(std::string_view data);
// RFC 2104 HMAC with MD5 and a 64-byte block; 16 raw bytes.
std::string HmacMd5(std::string_view text, std::string_view key);

// Two lower-case hex digits per byte.
std::string HexLower(std::string_view bytes);

}  // namespace zel
