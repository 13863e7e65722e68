/*
 * Frames the client/server packet stream over a TMySqlVio transport. Each packet has a 3-byte
 * little-endian length and a sequence byte, and packets may be wrapped in zlib pieces with a
 * 7-byte header. Writes gather payload in out_ behind a reserved header slot, split at kMaxPacket
 * and send through SendBytes. Reads join continuation packets into in_ under message_limit_ and
 * pass the message to CheckError; the Read* helpers then parse in_ from pos_. Both directions
 * share packet_number_ and compressed_packet_number_: ResetPacket zeroes them before a command,
 * and each header sent or received advances them.
 */
#include "mysql/transport/net.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "mysql/wire/exception.h"
#include "mysql/wire/packets.h"

namespace zel {

void TPacketBuffer::Reallocate(size_t size) {
  // The new capacity is the largest of the requested size, double the old capacity capped at
  // growth_limit_, and 8192. For example, capacity 8192, size 9000 and a 1 MiB limit give 16384.
  // Only the first size_ bytes are copied.
  size_t capacity = std::max<size_t>({size, std::min(capacity_ * 2, growth_limit_), 8192});
  std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
  if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
  data_ = std::move(bigger);
  capacity_ = capacity;
}

TMySqlNet::TMySqlNet() {
  out_.Resize(kWriteBufferSize);  // allocates the whole write buffer once
  // out_ always begins with kHeaderSize bytes, which PutHeader fills when the packet is sent.
  out_.Resize(kHeaderSize);
  SetMessageLimit(kLoginMessageLimit);
}

void TMySqlNet::SetMessageLimit(size_t limit) {
  // Limits beyond kMaxMessageSize are clamped, and in_ never grows past the limit.
  message_limit_ = std::min(limit, kMaxMessageSize);
  in_.SetGrowthLimit(message_limit_);
}

TMySqlNet::~TMySqlNet() {
  // The destructor swallows whatever Close throws, because an exception must not leave a
  // destructor.
  try {
    Close();
  } catch (...) {
  }
}

void TMySqlNet::SetTransport(std::unique_ptr<TMySqlVio> transport) {
  // The previous transport is closed before it is replaced.
  if (transport_) transport_->Close();
  transport_ = std::move(transport);
}

void TMySqlNet::Close() {
  // Buffers and read positions are reset so a later transport starts from an empty stream.
  out_.Resize(kHeaderSize);
  in_.Clear();
  comp_.Clear();
  comp_pos_ = pos_ = 0;
  if (transport_) {
    transport_->Close();
    transport_.reset();
  }
}

// ---------------------------------------------------------------- writing

void TMySqlNet::ResetPacket() {
  // Both sequence counters restart at 0 for each command.
  packet_number_ = 0;
  compressed_packet_number_ = 0;
  out_.Resize(kHeaderSize);
}

void TMySqlNet::PutHeader(uint8_t* at, size_t length) {
  // The length takes 3 bytes, so it must stay below 2^24. The sequence byte wraps from 255 to 0.
  at[0] = static_cast<uint8_t>(length);
  at[1] = static_cast<uint8_t>(length >> 8);
  at[2] = static_cast<uint8_t>(length >> 16);
  at[3] = packet_number_++;
}

void TMySqlNet::WriteBytes(const uint8_t* bytes, size_t count) {
  const size_t in_packet = out_.Size() - kHeaderSize;
  // A payload that stays below kMaxPacket is only appended. Otherwise the current packet is filled
  // to exactly kMaxPacket and whole packets follow. A full-length packet means "more follows", so
  // data ending exactly on a boundary is closed by an empty packet. For example, with nothing
  // pending and count equal to kMaxPacket, one full packet goes out, then an empty one.
  if (in_packet + count < kMaxPacket) {
    AppendPacket(in_packet + count, bytes, count);
    return;
  }
  size_t first = kMaxPacket - in_packet;
  AppendPacket(kMaxPacket, bytes, first);
  bytes += first;
  count -= first;
  while (count >= kMaxPacket) {
    AppendPacket(kMaxPacket, bytes, kMaxPacket);
    bytes += kMaxPacket;
    count -= kMaxPacket;
  }
  if (count == 0)
    SendEmptyPacket();
  else
    AppendPacket(count, bytes, count);
}

void TMySqlNet::AppendPacket(size_t final_length, const uint8_t* bytes, size_t count) {
  // Bytes are copied into out_ up to its fixed capacity. Whatever does not fit is sent straight
  // from the caller's memory after the buffered part.
  if (out_.Size() < kWriteBufferSize) {
    size_t take = std::min(kWriteBufferSize - out_.Size(), count);
    out_.Append(bytes, take);
    bytes += take;
    count -= take;
  }
  // `final_length` is the whole packet's payload length, so the header written here also covers
  // the bytes sent at 471.
  if (count == 0 && final_length != kMaxPacket) return;  // stays for Flush
  PutHeader(out_.Data(), final_length);
  SendBytes(out_.Data(), out_.Size());
  out_.Resize(kHeaderSize);
  if (count > 0) SendBytes(bytes, count);
}

void TMySqlNet::Flush() {
  if (out_.Size() > kHeaderSize) {
    PutHeader(out_.Data(), out_.Size() - kHeaderSize);
    SendBytes(out_.Data(), out_.Size());
    out_.Resize(kHeaderSize);
  }
  // The reply's compressed pieces continue the numbering of the pieces sent, including those a bulk
  // write streamed out before this call.
  if (compress_) packet_number_ = compressed_packet_number_;
}

void TMySqlNet::SendCommand(uint8_t command, std::string_view argument) {
  ResetPacket();
  const auto* bytes = reinterpret_cast<const uint8_t*>(argument.data());
  // The gathered write is used only when the packet is uncompressed, a transport exists, and the
  // command byte plus argument fits one packet below kMaxPacket.
  if (compress_ || !transport_ || argument.size() + 1 >= kMaxPacket) {
    WriteByte(command);
    WriteBytes(bytes, argument.size());
    Flush();
    return;
  }
  // One packet: its header and the command byte go in front of the argument without a copy of it.
  // A transport that cannot gather joins as much as this layer's buffer would have held.
  static_assert(TMySqlVio::kJoinedWriteSize == kWriteBufferSize);
  uint8_t head[kHeaderSize + 1];
  PutHeader(head, argument.size() + 1);
  head[kHeaderSize] = command;
  // A short write counts as a lost connection.
  if (transport_->WriteGathered(head, sizeof head, bytes, argument.size()) !=
      sizeof head + argument.size())
    ThrowLost();
}

void TMySqlNet::SendEmptyPacket() {
  uint8_t header[kHeaderSize];
  PutHeader(header, 0);
  SendBytes(header, kHeaderSize);
  // As in Flush, the compressed numbering is carried into the sequence the reply is checked
  // against.
  if (compress_) packet_number_ = compressed_packet_number_;
}

void TMySqlNet::SendBytes(const uint8_t* bytes, size_t count) {
  if (!transport_) ThrowLost();
  if (!compress_) {
    if (transport_->Write(bytes, count) != count) ThrowLost();
    return;
  }
  // One compressed piece: 7-byte header, then the piece zlib-compressed (over 50 bytes) or raw.
  scratch_.resize(kCompressedHeaderSize);
  size_t uncompressed_length = 0;
  if (count > kMinCompressLength) {
    // The output room is count + count/5 + 12. If compress2 fails or its result reaches beyond
    // kMaxPacket, the piece is sent raw instead.
    uLongf size = static_cast<uLongf>(count + count / 5 + 12);
    scratch_.resize(kCompressedHeaderSize + size);
    if (compress2(scratch_.data() + kCompressedHeaderSize, &size, bytes, static_cast<uLong>(count),
                  Z_DEFAULT_COMPRESSION) == Z_OK &&
        size <= kMaxPacket) {
      scratch_.resize(kCompressedHeaderSize + size);
      uncompressed_length = count;
    }
  }
  if (uncompressed_length == 0) {
    scratch_.resize(kCompressedHeaderSize);
    scratch_.insert(scratch_.end(), bytes, bytes + count);
  }
  const size_t sent_length = scratch_.size() - kCompressedHeaderSize;
  uint8_t* h = scratch_.data();
  h[0] = static_cast<uint8_t>(sent_length);
  h[1] = static_cast<uint8_t>(sent_length >> 8);
  h[2] = static_cast<uint8_t>(sent_length >> 16);
  h[3] = compressed_packet_number_++;
  // An uncompressed length of 0 tells the reader the piece is raw.
  h[4] = static_cast<uint8_t>(uncompressed_length);
  h[5] = static_cast<uint8_t>(uncompressed_length >> 8);
  h[6] = static_cast<uint8_t>(uncompressed_length >> 16);
  if (transport_->Write(scratch_.data(), scratch_.size()) != scratch_.size()) ThrowLost();
}

// ---------------------------------------------------------------- reading

void TMySqlNet::ThrowLost() const {
  // The error is CR_SERVER_LOST, with the transport's last error text when a transport exists.
  throw EMySqlException(CR_SERVER_LOST, transport_ ? transport_->LastError() : std::string());
}

void TMySqlNet::ReadTransport(uint8_t* destination, size_t count) {
  if (count == 0) return;
  if (!transport_) ThrowLost();
  // Bytes the transport has already read ahead are copied without a call through it.
  if (transport_->BufferedCount() >= count) {
    std::memcpy(destination, transport_->BufferedData(), count);
    transport_->Consume(count);
    return;
  }
  // A short read counts as a lost connection.
  if (transport_->Read(destination, count) != count) ThrowLost();
}

void TMySqlNet::ReadStream(uint8_t* destination, size_t count) {
  if (count == 0) return;
  if (!compress_) {
    ReadTransport(destination, count);
    return;
  }
  // The loop drains comp_ and refills it one piece at a time. Resetting comp_ once it is emptied
  // keeps it from growing across pieces.
  while (count > 0) {
    if (comp_pos_ >= comp_.Size()) {
      FillCompressBuffer();
      continue;
    }
    size_t take = std::min(count, comp_.Size() - comp_pos_);
    std::memcpy(destination, comp_.Data() + comp_pos_, take);
    destination += take;
    count -= take;
    comp_pos_ += take;
    if (comp_pos_ >= comp_.Size()) {
      comp_.Clear();
      comp_pos_ = 0;
    }
  }
}

void TMySqlNet::FillCompressBuffer() {
  // One piece at a time: a message spanning several pieces is joined by ReadPacket, under its
  // limit.
  comp_.Clear();
  comp_pos_ = 0;
  uint8_t h[kCompressedHeaderSize];
  ReadTransport(h, kCompressedHeaderSize);
  // In compressed mode the sequence is checked here on each piece, and both counters then move
  // together.
  if (h[3] != packet_number_)
    throw EMySqlException(ER_NET_PACKETS_OUT_OF_ORDER,
                          "ReceiveCompHeader: Net packets out of order: received[" +
                              std::to_string(h[3]) + "], expected[" +
                              std::to_string(packet_number_) + "]");
  ++packet_number_;
  compressed_packet_number_ = packet_number_;
  const size_t length = LoadLittleEndian(h, 3);
  const size_t uncompressed = LoadLittleEndian(h + 4, 3);
  // A declared uncompressed length of 0 means a raw piece, which is read straight into comp_.
  if (uncompressed == 0) {
    ReadTransport(comp_.Grow(length), length);
    return;
  }
  // Compressed bytes are staged in scratch_. Inflating must yield exactly the declared size, or
  // the piece is rejected.
  scratch_.resize(length);
  ReadTransport(scratch_.data(), length);
  uLongf size = static_cast<uLongf>(uncompressed);
  uint8_t* target = comp_.Grow(uncompressed);
  // zlib writes at most `size` bytes: the piece cannot inflate beyond the length it declared.
  if (uncompress(target, &size, scratch_.data(), static_cast<uLong>(length)) != Z_OK ||
      size != uncompressed)
    throw EMySqlException(ER_NET_UNCOMPRESS_ERROR, "Couldn't uncompress communication packet");
}

namespace {

[[noreturn]] void ThrowPacketOutOfOrder(uint8_t received, uint8_t expected) {
  throw EMySqlException(ER_NET_PACKETS_OUT_OF_ORDER,
                        "ReceiveHeader: Net packets out of order: received[" +
                            std::to_string(received) + "], expected[" + std::to_string(expected) +
                            "]");
}

}  // namespace

// The sequence number of an uncompressed packet's header.
void TMySqlNet::CheckSequence(uint8_t received) {
  // Both counters advance even when the check fails.
  const uint8_t expected = packet_number_;
  ++packet_number_;
  compressed_packet_number_ = packet_number_;
  if (received != expected) ThrowPacketOutOfOrder(received, expected);
}

uint32_t TMySqlNet::ReceiveHeader() {
  uint8_t h[kHeaderSize];
  ReadStream(h, kHeaderSize);
  // In compressed mode the piece header carries the sequence check, so the inner packet's number
  // is not checked.
  if (!compress_) CheckSequence(h[3]);
  return static_cast<uint32_t>(LoadLittleEndian(h, 3));
}

// A whole uncompressed packet below 16 MiB that the transport has already read ahead (rows of a
// result come many to a transfer) is taken from there in one step, header and payload, instead of
// one transport read for each. False, with nothing consumed, in every other case: the general path
// then reads it, and raises what it raises (sequence, limit).
bool TMySqlNet::ReadBufferedPacket() {
  TMySqlVio* const transport = transport_.get();
  if (compress_ || transport == nullptr) return false;
  const size_t buffered = transport->BufferedCount();
  if (buffered < kHeaderSize) return false;
  const uint8_t* const header = transport->BufferedData();
  const auto length = static_cast<size_t>(LoadLittleEndian(header, 3));
  // The fast path skips a full-length packet (it has continuations), one whose payload is not
  // fully buffered, one over the limit and one out of sequence. Each of these goes to the general
  // path.
  if (length >= kMaxPacket || length > buffered - kHeaderSize || length > message_limit_ ||
      header[3] != packet_number_)
    return false;
  // The sequence already matched here, so this call only advances the counters.
  CheckSequence(header[3]);
  if (length > 0) std::memcpy(in_.Grow(length), header + kHeaderSize, length);
  transport->Consume(kHeaderSize + length);
  return true;
}

void TMySqlNet::ReadPacket() {
  in_.Clear();
  pos_ = 0;
  TMySqlVio* const transport = transport_.get();
  if (!compress_ && transport != nullptr) {
    // Nothing read ahead (a reply awaited): the transfer the header's read would make comes first,
    // and a short reply (an OK packet) is then taken whole from the read-ahead.
    if (transport->BufferedCount() == 0 && transport->ReadsAhead() && !transport->FillReadAhead())
      ThrowLost();
    if (ReadBufferedPacket()) {
      CheckError();
      return;
    }
  }
  uint32_t length;
  do {
    length = ReceiveHeader();
    // The limit applies to the joined message. For example, a full packet followed by a 10-byte
    // packet must fit kMaxPacket + 10 under message_limit_. The loop reads on while each packet is
    // full length.
    if (in_.Size() + length > message_limit_) throw EMySqlException(CR_NET_PACKET_TOO_LARGE);
    ReadStream(in_.Grow(length), length);
  } while (length == kMaxPacket);
  CheckError();
}

void TMySqlNet::ReceiveBuffer(ByteVector& out) {
  uint32_t length = ReceiveHeader();
  // Only one packet is read here, so a continued message is refused outright.
  if (length == kMaxPacket) throw EMySqlArgumentError("Cannot retrieve huge data in FetchAll mode");
  if (length > message_limit_) throw EMySqlException(CR_NET_PACKET_TOO_LARGE);
  // An empty payload has no first byte to test and is treated as malformed.
  if (length < 1) ThrowMalformedPacket();
  out.resize(length);
  ReadStream(out.data(), length);
  if (out[0] == kErrorMarker) {
    // The error packet is copied into in_ so that CheckError parses it from position 0.
    SetPayload(out);
    CheckError();
  }
}

size_t TMySqlNet::ReadPacketInPieces(ByteVector& piece, bool check, uint8_t& first_byte) {
  const uint32_t length = ReceiveHeader();
  first_byte = 0;
  size_t left = length;
  bool first = true;
  while (left > 0) {
    // The payload is read in chunks of at most kDiscardPieceSize that reuse `piece`. Only the
    // first chunk is tested for an error marker, and the total length is returned.
    size_t take = std::min(left, kDiscardPieceSize);
    piece.resize(take);
    ReadStream(piece.data(), take);
    if (first && check) {
      first_byte = piece[0];
      if (piece[0] == kErrorMarker) {
        SetPayload(piece);
        CheckError();
      }
    }
    first = false;
    left -= take;
  }
  if (!piece.empty() && check && length > 0) piece[0] = first_byte;
  return length;
}

void TMySqlNet::SetPayload(ByteSpan bytes) {
  // The message is replaced and parsing restarts at its first byte.
  in_.Clear();
  in_.Append(bytes.data(), bytes.size());
  pos_ = 0;
}

void TMySqlNet::RaiseServerError() const {
  static_assert(kErrorPacketMarker == kErrorMarker);
  ErrorPacket e = ParseErrorPacket(in_.Span().subspan(pos_));
  ThrowServerError(e.Code, e.Message);
}

WireReader TMySqlNet::ReaderAtPosition() const {
  // pos_ is clamped to the message size, so a position past the end gives an empty reader instead
  // of an out-of-range subspan.
  return WireReader(in_.Span().subspan(std::min(pos_, in_.Size())));
}

// Each reader parses from pos_ and then advances pos_ by the bytes the WireReader consumed.
#define ZEL_NET_READ(expr)           \
  WireReader r = ReaderAtPosition(); \
  auto value = r.expr;               \
  pos_ += r.Position();              \
  return value

uint8_t TMySqlNet::ReadByte() { ZEL_NET_READ(Byte()); }
uint16_t TMySqlNet::ReadInt16() { ZEL_NET_READ(Int16()); }
uint32_t TMySqlNet::ReadInt24() { ZEL_NET_READ(Int24()); }
uint32_t TMySqlNet::ReadInt32() { ZEL_NET_READ(Int32()); }
uint64_t TMySqlNet::ReadInt64() { ZEL_NET_READ(Int64()); }
int64_t TMySqlNet::ReadLengthEncoded() { ZEL_NET_READ(LengthEncoded()); }
std::string TMySqlNet::ReadString() {
  WireReader r = ReaderAtPosition();
  std::string value(r.ZeroTerminated());
  pos_ += r.Position();
  return value;
}
#undef ZEL_NET_READ

void TMySqlNet::ReadBytes(uint8_t* destination, size_t count) {
  WireReader r = ReaderAtPosition();
  std::string_view bytes = r.Bytes(count);
  if (count > 0) std::memcpy(destination, bytes.data(), count);
  // pos_ advances by the count requested.
  pos_ += count;
}

}  // namespace zel
