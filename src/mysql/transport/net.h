// The packet layer of one session: frames the transport's byte stream into MySQL packets (4-byte
// header: 3-byte length, sequence number), checks sequence numbers, splits and joins messages at
// the 16 MiB limit, and optionally wraps everything in the compressed protocol (7-byte piece
// headers, zlib). Owns its transport.
//
// Outgoing: `ResetPacket` starts a command (sequence 0), the Write* calls append to the packet
// buffer (a bulk `WriteBytes` may stream a packet out at once: after it nothing more may be
// appended to that packet), `Flush` sends. `SendCommand` does all of that for a command byte and
// its argument, sending the argument from where it lies when the transport can gather. Incoming:
// `ReadPacket` reads one logical message into the packet buffer (an error packet raises the
// server's error); the Read* calls walk it.
//
// Memory: a message may not exceed the current limit (`SetMessageLimit`): 64 KiB until the session
// has logged in (a greeting and the authentication replies are small), then the maximum packet size
// the client announced (1 GiB). Compressed pieces are inflated one at a time, never beyond the
// length they declare, and no buffer grows past the limit.
//
// Failures: short transport transfer -> EMySqlException 2013 (detail: the transport's last error);
// wrong sequence number -> 1156; bad compressed piece -> 1157 "Couldn't uncompress communication
// packet"; a message over the limit -> 2020;
// data read past a packet's end or an empty packet where a reply must have content -> 2027. A
// server error packet raises its code (2000 when the server sent code 0) with `ReplyComplete` set.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "mysql/transport/vio.h"
#include "mysql/wire/wire.h"

namespace zel {

// A growable byte buffer that does not zero what it grows into (packets are read straight into it,
// and built in it). Growth within the capacity is inline; only a reallocation is a call.
class TPacketBuffer {
 public:
  // Growth doubles the capacity, but not past `limit` (the buffer may still be resized beyond it
  // on request: the caller checks its own limits first).
  void SetGrowthLimit(size_t limit) { growth_limit_ = limit; }
  uint8_t* Data() { return data_.get(); }
  const uint8_t* Data() const { return data_.get(); }
  size_t Size() const { return size_; }
  void Clear() { size_ = 0; }
  // Grows the size by `count` and returns a pointer to the new, uninitialised bytes.
  uint8_t* Grow(size_t count) {
    Resize(size_ + count);
    return data_.get() + size_ - count;
  }
  void Append(const uint8_t* bytes, size_t count) {
    if (count > 0) std::memcpy(Grow(count), bytes, count);
  }
  void Resize(size_t size) {
    if (size > capacity_) Reallocate(size);
    size_ = size;
  }
  ByteSpan Span() const { return {data_.get(), size_}; }

 private:
  // Makes room for `size` bytes, keeping the bytes held.
  void Reallocate(size_t size);
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t growth_limit_ = SIZE_MAX;
};

class TMySqlNet {
 public:
  static constexpr size_t kHeaderSize = 4;
  static constexpr size_t kCompressedHeaderSize = 7;
  static constexpr size_t kWriteBufferSize = 8192;
  static constexpr uint32_t kMaxPacket = 0xFFFFFF;
  static constexpr size_t kMinCompressLength = 50;
  static constexpr size_t kMaxMessageSize = 0x40000000;
  static constexpr size_t kLoginMessageLimit = 65536;
  static constexpr size_t kDiscardPieceSize = 65536;

  TMySqlNet();
  ~TMySqlNet();
  TMySqlNet(const TMySqlNet&) = delete;
  TMySqlNet& operator=(const TMySqlNet&) = delete;

  // Replaces the transport (closing and freeing the old one).
  void SetTransport(std::unique_ptr<TMySqlVio> transport);
  TMySqlVio* Transport() const { return transport_.get(); }
  // Empties both buffers, closes and frees the transport.
  void Close();

  bool Compress() const { return compress_; }
  void SetCompress(bool on) { compress_ = on; }
  uint8_t PacketNumber() const { return packet_number_; }
  // The largest message accepted from now on (see the top comment).
  void SetMessageLimit(size_t limit);
  size_t MessageLimit() const { return message_limit_; }

  // --- building a packet
  void ResetPacket();
  // Empties the packet buffer; sequence numbers continue.
  void ResetPacketBuffer() { out_.Resize(kHeaderSize); }
  void WriteByte(uint8_t value) { out_.Append(&value, 1); }
  void WriteBytes(const uint8_t* bytes, size_t count);
  void WriteBytes(std::string_view bytes) {
    WriteBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  void Flush();
  void SendEmptyPacket();
  // Starts a command and sends `command` followed by `argument` as its message: the same bytes as
  // ResetPacket, WriteByte, WriteBytes and Flush send.
  void SendCommand(uint8_t command, std::string_view argument);

  // --- reading
  uint32_t ReceiveHeader();
  void ReadPacket();
  // One packet into `out` (see TMySqlNet contract; a 0xFFFFFF packet is an argument error).
  void ReceiveBuffer(ByteVector& out);
  // Reads one packet in pieces of at most 65536 bytes into `piece`, discarding them. With `check`,
  // an error packet raises. Returns the payload length; `first_byte` gets the packet's first byte
  // (0 when not checking or when the packet is empty).
  size_t ReadPacketInPieces(ByteVector& piece, bool check, uint8_t& first_byte);
  // Raises the server's error when the byte at the read position is 255.
  void CheckError() {
    if (pos_ < in_.Size() && in_.Data()[pos_] == kErrorPacketMarker) [[unlikely]]
      RaiseServerError();
  }

  ByteSpan Payload() const { return in_.Span(); }
  // Makes `bytes` the current payload (used to raise an error found outside ReadPacket).
  void SetPayload(ByteSpan bytes);
  size_t Position() const { return pos_; }
  void SetPosition(size_t pos) { pos_ = pos; }
  size_t Length() const { return in_.Size(); }

  uint8_t ReadByte();
  uint16_t ReadInt16();
  uint32_t ReadInt24();
  uint32_t ReadInt32();
  uint64_t ReadInt64();
  void ReadBytes(uint8_t* destination, size_t count);
  std::string ReadString();
  int64_t ReadLengthEncoded();

 private:
  // The first byte of an error packet (kErrorMarker of mysql/wire/packets.h, whose names this
  // header cannot bring beside the client library's).
  static constexpr uint8_t kErrorPacketMarker = 255;
  // The server's error in the packet at the read position.
  [[noreturn]] void RaiseServerError() const;
  WireReader ReaderAtPosition() const;
  void SendBytes(const uint8_t* bytes, size_t count);
  void AppendPacket(size_t final_length, const uint8_t* bytes, size_t count);
  void PutHeader(uint8_t* at, size_t length);
  bool ReadBufferedPacket();
  void CheckSequence(uint8_t received);
  void ReadStream(uint8_t* destination, size_t count);
  void ReadTransport(uint8_t* destination, size_t count);
  void FillCompressBuffer();
  [[noreturn]] void ThrowLost() const;

  std::unique_ptr<TMySqlVio> transport_;
  // The packet under construction behind room for its header; reused from command to command.
  TPacketBuffer out_;
  TPacketBuffer in_;
  size_t pos_ = 0;
  TPacketBuffer comp_;
  size_t comp_pos_ = 0;
  ByteVector scratch_;
  bool compress_ = false;
  uint8_t packet_number_ = 0;
  uint8_t compressed_packet_number_ = 0;
  size_t message_limit_ = kLoginMessageLimit;
};

}  // namespace zel
