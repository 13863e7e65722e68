// Little-endian readers and writers of the MySQL wire formats, over plain byte spans.
//
// `WireReader` walks a payload from its start. Every read checks what is left first: reading past
// the end raises EMySqlException 2027 "Malformed packet"; a length-encoded integer whose first byte
// is 255 raises EMySqlArgumentError. Views returned point into the span (no copy) and stay valid as
// long as the caller's bytes do.
//
// The Put* functions append to a byte vector.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

using ByteSpan = std::span<const uint8_t>;
using ByteVector = std::vector<uint8_t>;

// The length-encoded NULL marker: first byte 251, read as -1.
inline constexpr int64_t kLengthEncodedNull = -1;

// Reads a little-endian unsigned integer of `size` bytes (at most 8) from `p`.
inline uint64_t LoadLittleEndian(const uint8_t* p, size_t size) {
  uint64_t value = 0;
  for (size_t i = size; i > 0; --i) value = (value << 8) | p[i - 1];
  return value;
}

class WireReader {
 public:
  explicit WireReader(ByteSpan data) : data_(data) {}

  uint8_t Byte() {
    Need(1);
    return data_[pos_++];
  }
  uint16_t Int16() {
    Need(2);
    const auto v = static_cast<uint16_t>(LoadLittleEndian(data_.data() + pos_, 2));
    pos_ += 2;
    return v;
  }
  uint32_t Int24();
  uint32_t Int32();
  uint64_t Int64();
  // 0..250 itself; 251 -> -1 (NULL); 252/253/254 -> 2/3/8 following bytes; 255 -> argument error.
  int64_t LengthEncoded() {
    Need(1);
    if (data_[pos_] <= 250) return data_[pos_++];
    return LongLengthEncoded();
  }
  // A length-encoded length followed by that many bytes (NULL reads as empty).
  std::string_view LengthEncodedString();
  std::string_view Bytes(size_t count);
  // Bytes up to the next zero byte (which is skipped) or to the end of the data.
  std::string_view ZeroTerminated();
  std::string_view Rest();
  void Skip(size_t count);
  uint8_t Peek() const;

  size_t Position() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  size_t Size() const { return data_.size(); }

 private:
  // The readers that do not fit in a line or two are out of line, and so is the failure.
  void Need(size_t count) const {
    if (count > data_.size() - pos_) [[unlikely]]
      ThrowShort();
  }
  [[noreturn]] static void ThrowShort();
  int64_t LongLengthEncoded();
  ByteSpan data_;
  size_t pos_ = 0;
};

void PutByte(ByteVector& out, uint8_t value);
void PutInt16(ByteVector& out, uint16_t value);
void PutInt24(ByteVector& out, uint32_t value);
void PutInt32(ByteVector& out, uint32_t value);
void PutInt64(ByteVector& out, uint64_t value);
void PutFill(ByteVector& out, uint8_t value, size_t count);
void PutBytes(ByteVector& out, std::string_view bytes);
void PutBytes(ByteVector& out, ByteSpan bytes);
// The bytes, then a zero byte.
void PutZeroTerminated(ByteVector& out, std::string_view bytes);
// <= 250: 1 byte; <= 65535: 252 + 2 bytes; <= 16777215: 253 + 3 bytes; larger: 254 + 8 bytes.
void PutLengthEncoded(ByteVector& out, uint64_t value);

inline std::string_view AsText(ByteSpan bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline ByteSpan AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace zel
