/*
 * Holds the out-of-line readers of WireReader and the append-only writers. Readers of a fixed
 * count call Need before touching bytes and move pos_ only after that check, so a failed read
 * leaves the position unchanged; the writers append little-endian bytes, and length-encoded
 * integers are built from them.
 */
#include "mysql/wire/wire.h"

#include "mysql/wire/exception.h"

namespace zel {

void WireReader::ThrowShort() { ThrowMalformedPacket(); }

uint8_t WireReader::Peek() const {
  Need(1);
  return data_[pos_];
}

uint32_t WireReader::Int24() {
  Need(3);
  auto v = static_cast<uint32_t>(LoadLittleEndian(data_.data() + pos_, 3));
  pos_ += 3;
  return v;
}

uint32_t WireReader::Int32() {
  Need(4);
  auto v = static_cast<uint32_t>(LoadLittleEndian(data_.data() + pos_, 4));
  pos_ += 4;
  return v;
}

uint64_t WireReader::Int64() {
  Need(8);
  uint64_t v = LoadLittleEndian(data_.data() + pos_, 8);
  pos_ += 8;
  return v;
}

int64_t WireReader::LongLengthEncoded() {
  // Reached only when the first byte is above 250; Byte consumes it, and 255 lands in the default
  // branch.
  switch (Byte()) {
    case 251: return kLengthEncodedNull;
    case 252: return Int16();
    case 253: return Int24();
    case 254: return static_cast<int64_t>(Int64());
    default: throw EMySqlArgumentError();
  }
}

std::string_view WireReader::LengthEncodedString() {
  int64_t length = LengthEncoded();
  // NULL (-1) and a zero length both read as an empty view.
  if (length <= 0) return {};
  // The length is compared as 64 bits before it is narrowed to size_t, so a huge length cannot
  // wrap into a small count.
  if (static_cast<uint64_t>(length) > Remaining()) ThrowMalformedPacket();
  return Bytes(static_cast<size_t>(length));
}

std::string_view WireReader::Bytes(size_t count) {
  Need(count);
  std::string_view v(reinterpret_cast<const char*>(data_.data()) + pos_, count);
  pos_ += count;
  return v;
}

std::string_view WireReader::ZeroTerminated() {
  size_t start = pos_;
  size_t end = start;
  while (end < data_.size() && data_[end] != 0) ++end;
  std::string_view v(reinterpret_cast<const char*>(data_.data()) + start, end - start);
  // Without a zero byte the rest of the data is returned and the position stops at the end; this
  // reader never raises.
  pos_ = end < data_.size() ? end + 1 : end;
  return v;
}

std::string_view WireReader::Rest() { return Bytes(Remaining()); }

void WireReader::Skip(size_t count) {
  Need(count);
  pos_ += count;
}

void PutByte(ByteVector& out, uint8_t value) { out.push_back(value); }

static void PutLittleEndian(ByteVector& out, uint64_t value, size_t size) {
  // Low byte first: 0x1234 written in 2 bytes gives 34 12.
  for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutInt16(ByteVector& out, uint16_t value) { PutLittleEndian(out, value, 2); }
void PutInt24(ByteVector& out, uint32_t value) { PutLittleEndian(out, value, 3); }
void PutInt32(ByteVector& out, uint32_t value) { PutLittleEndian(out, value, 4); }
void PutInt64(ByteVector& out, uint64_t value) { PutLittleEndian(out, value, 8); }
void PutFill(ByteVector& out, uint8_t value, size_t count) { out.insert(out.end(), count, value); }
void PutBytes(ByteVector& out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void PutBytes(ByteVector& out, ByteSpan bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutZeroTerminated(ByteVector& out, std::string_view bytes) {
  PutBytes(out, bytes);
  out.push_back(0);
}

void PutLengthEncoded(ByteVector& out, uint64_t value) {
  // 251 and above cannot be a single byte, since 251 marks NULL and 252..255 introduce longer
  // forms: 251 becomes FC FB 00, and 70000 becomes FD 70 11 01.
  if (value <= 250) {
    PutByte(out, static_cast<uint8_t>(value));
  } else if (value <= 0xFFFF) {
    PutByte(out, 252);
    PutInt16(out, static_cast<uint16_t>(value));
  } else if (value <= 0xFFFFFF) {
    PutByte(out, 253);
    PutInt24(out, static_cast<uint32_t>(value));
  } else {
    PutByte(out, 254);
    PutInt64(out, value);
  }
}

}  // namespace zel
