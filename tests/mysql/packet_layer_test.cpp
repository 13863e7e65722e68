// The packet layer over an in-memory transport: splitting at 16 MiB, sequence numbers, the
// compressed protocol, server errors, and streams that end early.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <deque>

#include "mysql/transport/net.h"
#include "mysql/transport/vio.h"
#include "mysql/wire/exception.h"
#include "platform/contract_check.h"
#include "wire_test_support.h"

namespace zel {
namespace {

// Serves scripted input bytes (at most `chunk` per raw read) and records everything written.
class MemoryVio : public TMySqlVio {
 public:
  // Each raw read hands out at most `chunk` bytes, so a small chunk makes the layer above assemble
  // headers and payloads from many partial reads.
  explicit MemoryVio(ByteVector input, size_t chunk = 1 << 20)
      : input_(std::move(input)), chunk_(chunk) {
    zero_transfer_pause_ms_ = 0;
  }
  int GetTimeout() const override { return 0; }
  void SetTimeout(int) override {}
  // Returns the smallest of the request, the chunk and what is left of the input; once the input
  // is used up it returns 0, which the packet layer meets as a stream that ended.
  size_t ReadRaw(uint8_t* buffer, size_t count) override {
    size_t n = std::min({count, chunk_, input_.size() - pos_});
    if (n > 0) std::memcpy(buffer, input_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  // Accepts every byte at once and counts the calls, so tests can compare both the bytes sent and
  // how many writes produced them.
  size_t WriteRaw(const uint8_t* buffer, size_t count) override {
    Output.insert(Output.end(), buffer, buffer + count);
    ++Writes;
    return count;
  }
  void Close() override {}
  ByteVector Output;
  int Writes = 0;

 private:
  ByteVector input_;
  size_t pos_ = 0;
  size_t chunk_;
};

// Wires a MemoryVio into a TMySqlNet; `vio` stays a borrowed pointer to the transport that `net`
// now owns, valid as long as the fixture lives.
struct NetFixture {
  explicit NetFixture(ByteVector input = {}, size_t chunk = 1 << 20) {
    auto v = std::make_unique<MemoryVio>(std::move(input), chunk);
    vio = v.get();
    // Connect runs before the transport is handed over, so the net receives a transport that is
    // already open.
    v->Connect();
    net.SetTransport(std::move(v));
    net.SetMessageLimit(TMySqlNet::kMaxMessageSize);  // the size limit after login
  }
  TMySqlNet net;
  MemoryVio* vio;
};

// Frames a plain packet: a 3-byte little-endian length, the sequence byte, then the payload; a
// payload of 5 bytes yields 9 bytes.
ByteVector Packet(uint8_t seq, const ByteVector& payload) {
  ByteVector out;
  PutInt24(out, static_cast<uint32_t>(payload.size()));
  PutByte(out, seq);
  PutBytes(out, ByteSpan(payload));
  return out;
}

// The (length, sequence) of every packet header in a plain byte stream.
std::vector<std::pair<size_t, int>> Headers(const ByteVector& stream) {
  std::vector<std::pair<size_t, int>> out;
  // Steps from header to header by 4 plus the stated length; a trailing header of fewer than 4
  // bytes is ignored, and a length that overruns the stream ends the loop at the next check.
  for (size_t pos = 0; pos + 4 <= stream.size();) {
    size_t length = LoadLittleEndian(stream.data() + pos, 3);
    out.emplace_back(length, stream[pos + 3]);
    pos += 4 + length;
  }
  return out;
}

// A command built byte by byte and the same command sent whole (SendCommand, which hands the
// argument to the transport without copying it) give the same packets in the same writes: the
// first write joins the header with up to 8192 bytes, the rest of a long argument follows as is.
TEST(PacketLayer, SplitsAtSixteenMegabytes) {
  // `payload` counts the command byte plus the argument; `headers` is the expected (length,
  // sequence) list. The case `max` shows that a payload of exactly kMaxPacket bytes is followed by
  // an empty packet with sequence 1, and 2 * max by two full packets and an empty third.
  struct Case {
    size_t payload;
    std::vector<std::pair<size_t, int>> headers;
  };
  const size_t max = TMySqlNet::kMaxPacket;
  for (const Case& c :
       {Case{1, {{1, 0}}}, Case{8188, {{8188, 0}}}, Case{8189, {{8189, 0}}},
        Case{max - 1, {{max - 1, 0}}}, Case{max, {{max, 0}, {0, 1}}},
        Case{max + 5, {{max, 0}, {5, 1}}}, Case{2 * max, {{max, 0}, {max, 1}, {0, 2}}}}) {
    // One byte less than the payload, since the command byte travels in front of the argument.
    ByteVector argument(c.payload - 1);
    for (size_t i = 0; i < argument.size(); ++i) argument[i] = static_cast<uint8_t>(i * 7);
    NetFixture built;
    built.net.ResetPacket();
    built.net.WriteByte(3);  // the command byte first, the large argument last
    built.net.WriteBytes(argument.data(), argument.size());
    built.net.Flush();
    EXPECT_EQ(Headers(built.vio->Output), c.headers) << c.payload;
    // Every packet adds a 4-byte header, so for max + 5 the output is max + 5 + 8 bytes.
    EXPECT_EQ(built.vio->Output.size(), c.payload + 4 * c.headers.size());

    NetFixture whole;
    whole.net.SendCommand(3, AsText(argument));
    // Plain == rather than EXPECT_EQ keeps gtest from printing megabytes of bytes on a mismatch.
    EXPECT_TRUE(whole.vio->Output == built.vio->Output) << c.payload;
    EXPECT_EQ(whole.vio->Writes, built.vio->Writes) << c.payload;
    // Both paths leave the same next sequence number, so a reply read afterwards is checked the
    // same way.
    EXPECT_EQ(whole.net.PacketNumber(), built.net.PacketNumber()) << c.payload;
  }
}

TEST(PacketLayer, ReadJoinsFullPacketsAndChecksSequence) {
  const size_t max = TMySqlNet::kMaxPacket;
  ByteVector big(max, 'a');
  ByteVector input = Packet(0, big);
  ByteVector tail = Packet(1, ByteVector{'b', 'c'});
  input.insert(input.end(), tail.begin(), tail.end());
  // Raw reads of 7000 bytes make the kMaxPacket-byte packet arrive in many pieces; a packet of
  // exactly kMaxPacket bytes means the next one continues it, so the two join into one payload of
  // max + 2.
  NetFixture f(input, 7000);
  f.net.ResetPacket();
  f.net.ReadPacket();
  ASSERT_EQ(f.net.Length(), max + 2);
  EXPECT_EQ(f.net.Payload()[max + 1], 'c');
}

TEST(PacketLayer, SequenceWrapsFrom255ToZero) {
  ByteVector input;
  // Sequences run 0..255 and then 0, 1: `i & 0xFF` wraps the byte the way the reader must.
  for (int i = 0; i < 258; ++i) {
    ByteVector p = Packet(static_cast<uint8_t>(i & 0xFF), ByteVector{1});
    input.insert(input.end(), p.begin(), p.end());
  }
  NetFixture f(input);
  f.net.ResetPacket();
  for (int i = 0; i < 258; ++i) ASSERT_NO_THROW(f.net.ReadPacket()) << i;
  // Writing: the 257th packet of a command carries sequence 0 again.
  f.net.ResetPacket();
  // Each Flush sends a one-byte packet and advances the sequence, so the 256th packet (index 255)
  // carries 255 and the next wraps to 0.
  for (int i = 0; i < 257; ++i) {
    f.net.WriteByte(1);
    f.net.Flush();
  }
  auto headers = Headers(f.vio->Output);
  ASSERT_EQ(headers.size(), 257u);
  EXPECT_EQ(headers[255].second, 255);
  EXPECT_EQ(headers[256].second, 0);
}

TEST(PacketLayer, OutOfOrderReplyNamesBothNumbers) {
  // The reply carries sequence 2 although only one packet, with sequence 0, is sent before it.
  NetFixture f(Packet(2, ByteVector{0, 0, 0}));
  f.net.ResetPacket();
  f.net.WriteByte(14);
  f.net.Flush();  // the reply is expected with sequence 1
  EXPECT_MYSQL_ERROR(f.net.ReadPacket(), ER_NET_PACKETS_OUT_OF_ORDER,
                     "\r\nReceiveHeader: Net packets out of order: received[2], expected[1]");
}

TEST(PacketLayer, ErrorPacketRaisesTheServerError) {
  // 255 marks an error packet; the next two bytes are the error code low byte first, 0x0428 =
  // 1064, then '#', the five-character SQL state and the text.
  ByteVector e = {255, 0x28, 0x04};
  PutBytes(e, std::string_view("#42000You have an error"));
  NetFixture f(Packet(0, e));
  f.net.ResetPacket();
  // The exception message is the marker, state and text behind a "\r\n" prefix.
  EXPECT_MYSQL_ERROR(f.net.ReadPacket(), 1064, "\r\n#42000You have an error");
}

TEST(PacketLayer, StreamEndingMidPacketIsLostConnection) {
  ByteVector input = Packet(0, ByteVector(100, 'z'));
  // Keeps the 4-byte header, which promises 100 bytes, and only 36 of them, so the stream ends
  // inside the payload.
  input.resize(40);
  NetFixture f(input);
  f.net.ResetPacket();
  EXPECT_MYSQL_ERROR(f.net.ReadPacket(), CR_SERVER_LOST,
                     "Lost connection to MySQL server during query");
}

TEST(PacketLayer, FetchAllRefusesHugePacketsAndEmptyOnes) {
  {
    // A header claiming kMaxPacket bytes with nothing behind it; ReceiveBuffer refuses it with
    // EMySqlArgumentError.
    ByteVector header;
    PutInt24(header, TMySqlNet::kMaxPacket);
    PutByte(header, 0);
    NetFixture f(header);
    ByteVector out;
    f.net.ResetPacket();
    EXPECT_THROW(f.net.ReceiveBuffer(out), EMySqlArgumentError);
  }
  {
    // A zero-length packet is refused too, here with any Exception.
    NetFixture f(Packet(0, {}));
    ByteVector out;
    f.net.ResetPacket();
    EXPECT_THROW(f.net.ReceiveBuffer(out), Exception);
  }
}

TEST(PacketLayer, ReadersStopAtThePayloadEnd) {
  NetFixture f(Packet(0, ByteVector{1, 2, 3, 4, 5}));
  f.net.ResetPacket();
  f.net.ReadPacket();
  // Four bytes read little-endian: 01 02 03 04 gives 0x04030201.
  EXPECT_EQ(f.net.ReadInt32(), 0x04030201u);
  // Only one byte remains, so an 8-byte read fails as malformed; the next line shows the failed
  // read consumed nothing.
  EXPECT_MYSQL_ERROR(f.net.ReadInt64(), CR_MALFORMED_PACKET, "Malformed packet");
  EXPECT_EQ(f.net.ReadByte(), 5);
  // At the payload end a string read gives an empty string rather than an error.
  EXPECT_EQ(f.net.ReadString(), "");
}

// ------------------------------------------------------------------ compressed protocol

struct Piece {
  // `sent_length` is the body length on the wire; `uncompressed_length` is 0 when the body travels
  // raw.
  size_t sent_length, uncompressed_length;
  int sequence;
  ByteVector data;
};

std::vector<Piece> Pieces(const ByteVector& stream) {
  std::vector<Piece> out;
  // A compressed-protocol header has 7 bytes: 3-byte sent length, sequence byte, 3-byte length
  // after inflating.
  for (size_t pos = 0; pos + 7 <= stream.size();) {
    Piece p{LoadLittleEndian(stream.data() + pos, 3),
            LoadLittleEndian(stream.data() + pos + 4, 3),
            stream[pos + 3],
            {}};
    p.data.assign(stream.begin() + static_cast<long>(pos + 7),
                  stream.begin() + static_cast<long>(pos + 7 + p.sent_length));
    pos += 7 + p.sent_length;
    out.push_back(std::move(p));
  }
  return out;
}

TEST(CompressedProtocol, SmallPiecesTravelRawLargerOnesCompressed) {
  NetFixture f;
  f.net.SetCompress(true);
  // Each packet is size - 5 argument bytes, one command byte and a 4-byte header, so 30 and 60
  // bytes enter the compressed layer.
  for (size_t size : {30u, 60u}) {
    f.net.ResetPacket();
    f.net.WriteByte(3);
    f.net.WriteBytes(ByteVector(size - 5, 's').data(), size - 5);  // 4-byte header + 1 + n = size
    f.net.Flush();
  }
  auto pieces = Pieces(f.vio->Output);
  ASSERT_EQ(pieces.size(), 2u);
  // The 30-byte packet travels raw: uncompressed length 0 and its 30 bytes as they are.
  EXPECT_EQ(pieces[0].uncompressed_length, 0u);
  EXPECT_EQ(pieces[0].sent_length, 30u);
  EXPECT_EQ(pieces[0].sequence, 0);
  // The 60-byte packet is deflated; inflating must give back exactly 60 bytes holding one packet
  // of 56 payload bytes with sequence 0, since ResetPacket ran before it.
  EXPECT_EQ(pieces[1].uncompressed_length, 60u);
  ByteVector inflated(60);
  uLongf size = 60;
  ASSERT_EQ(uncompress(inflated.data(), &size, pieces[1].data.data(), pieces[1].data.size()), Z_OK);
  EXPECT_EQ(size, 60u);
  EXPECT_EQ(Headers(inflated), (std::vector<std::pair<size_t, int>>{{56, 0}}));
}

// With `compress` false the body stays plain and the uncompressed-length field is 0, the raw form.
ByteVector CompressedPiece(uint8_t sequence, const ByteVector& plain, bool compress) {
  ByteVector out;
  ByteVector body = plain;
  size_t uncompressed = 0;
  if (compress) {
    // compressBound gives the worst-case size; the vector is then cut to the size compress2
    // reports.
    uLongf size = compressBound(plain.size());
    body.resize(size);
    compress2(body.data(), &size, plain.data(), plain.size(), Z_DEFAULT_COMPRESSION);
    body.resize(size);
    uncompressed = plain.size();
  }
  PutInt24(out, static_cast<uint32_t>(body.size()));
  PutByte(out, sequence);
  PutInt24(out, static_cast<uint32_t>(uncompressed));
  PutBytes(out, ByteSpan(body));
  return out;
}

TEST(CompressedProtocol, ReadsPacketsSpreadOverPieces) {
  // Two packets, the second cut across a raw and a compressed piece.
  ByteVector stream = Packet(0, ByteVector(100, 'p'));
  ByteVector second = Packet(0, ByteVector(300, 'q'));
  stream.insert(stream.end(), second.begin(), second.end());
  // The stream is 104 + 304 = 408 bytes; cutting at 150 puts the first packet and 46 bytes of the
  // second in the raw piece and the other 258 in the compressed one.
  ByteVector a(stream.begin(), stream.begin() + 150), b(stream.begin() + 150, stream.end());
  ByteVector input = CompressedPiece(0, a, false);
  ByteVector piece2 = CompressedPiece(1, b, true);
  input.insert(input.end(), piece2.begin(), piece2.end());
  // Raw reads of 13 bytes split even the 7-byte piece headers across reads.
  NetFixture f(input, 13);
  f.net.SetCompress(true);
  f.net.ResetPacket();
  f.net.ReadPacket();
  EXPECT_EQ(f.net.Length(), 100u);
  f.net.ReadPacket();
  EXPECT_EQ(f.net.Length(), 300u);
  EXPECT_EQ(f.net.Payload()[299], 'q');
}

TEST(CompressedProtocol, CorruptPieceAndWrongSequence) {
  {
    ByteVector input;
    // Claims 10 sent bytes inflating to 100, but the body is filler rather than a zlib stream, so
    // inflating fails.
    PutInt24(input, 10);
    PutByte(input, 0);
    PutInt24(input, 100);
    PutFill(input, 0xAB, 10);
    NetFixture f(input);
    f.net.SetCompress(true);
    f.net.ResetPacket();
    EXPECT_MYSQL_ERROR(f.net.ReadPacket(), ER_NET_UNCOMPRESS_ERROR,
                       "\r\nCouldn't uncompress communication packet");
  }
  {
    // The piece sequence is 5 where 0 is expected; the inner packet's own sequence is 0.
    NetFixture f(CompressedPiece(5, Packet(0, ByteVector{0, 0, 0}), false));
    f.net.SetCompress(true);
    f.net.ResetPacket();
    EXPECT_MYSQL_ERROR(f.net.ReadPacket(), ER_NET_PACKETS_OUT_OF_ORDER,
                       "\r\nReceiveCompHeader: Net packets out of order: received[5], expected[0]");
  }
}

TEST(PacketLayer, MessagesStayWithinTheLimit) {
  // Before login: 64 KiB.
  for (size_t length : {TMySqlNet::kLoginMessageLimit, TMySqlNet::kLoginMessageLimit + 1}) {
    SCOPED_TRACE(length);
    NetFixture f(Packet(0, ByteVector(length, 'g')));
    f.net.SetMessageLimit(TMySqlNet::kLoginMessageLimit);
    f.net.ResetPacket();
    if (length <= TMySqlNet::kLoginMessageLimit) {
      f.net.ReadPacket();
      EXPECT_EQ(f.net.Length(), length);
    } else {
      EXPECT_MYSQL_ERROR(f.net.ReadPacket(), CR_NET_PACKET_TOO_LARGE,
                         "Got packet bigger than 'max_allowed_packet'");
    }
  }
  // Compressed: a few kilobytes that would inflate to a message beyond the limit are refused.
  {
    // Packet adds 4 header bytes, so the plain stream is 0xFFFFFF bytes of zeros and a header,
    // which deflate to well under 100000 bytes.
    ByteVector plain = Packet(0, ByteVector(0xFFFFFF - 4, 0));  // one piece of 16 MiB
    ByteVector input = CompressedPiece(0, plain, true);
    ASSERT_LT(input.size(), 100000u);
    NetFixture f(input);
    // 1 MiB is far below the 16 MiB the piece would inflate to.
    f.net.SetMessageLimit(1 << 20);
    f.net.SetCompress(true);
    f.net.ResetPacket();
    EXPECT_MYSQL_ERROR(f.net.ReadPacket(), CR_NET_PACKET_TOO_LARGE,
                       "Got packet bigger than 'max_allowed_packet'");
  }
}

TEST(PacketLayer, PacketsAlreadyReadAheadAreCheckedAsAnyOther) {
  // Rows come many to a transfer: after the first packet the next ones already lie in the
  // transport's read-ahead and are taken from there, with every check of a packet read apart.
  ByteVector server_error = {255, 0x28, 0x04};
  PutBytes(server_error, std::string_view("#42000bad"));
  // In the "cut by the end of the stream" case the bytes are a header for 10 payload bytes with
  // sequence 1, followed by only 2 of them.
  const struct {
    const char* name;
    ByteVector second;  // the bytes after a first packet (sequence 0, payload "ok")
    int code;           // 0: the second packet is read, its payload is `payload`
    std::string message;
    ByteVector payload;
  } cases[] = {
      {"a row", Packet(1, ByteVector{3, 'a', 'b', 'c'}), 0, "", ByteVector{3, 'a', 'b', 'c'}},
      {"an empty packet", Packet(1, ByteVector{}), 0, "", ByteVector{}},
      {"out of order",
       Packet(5, ByteVector{1, 2}),
       ER_NET_PACKETS_OUT_OF_ORDER,
       "\r\nReceiveHeader: Net packets out of order: received[5], expected[1]",
       {}},
      {"over the limit",
       Packet(1, ByteVector(1001, 'l')),
       CR_NET_PACKET_TOO_LARGE,
       "Got packet bigger than 'max_allowed_packet'",
       {}},
      {"cut by the end of the stream",
       ByteVector{10, 0, 0, 1, 'x', 'y'},
       CR_SERVER_LOST,
       "Lost connection to MySQL server during query",
       {}},
      {"a server error", Packet(1, server_error), 1064, "\r\n#42000bad", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case begins with a two-byte packet with sequence 0, so the second packet is expected
    // with sequence 1 and arrives in the same raw read.
    ByteVector input = Packet(0, ByteVector{'o', 'k'});
    input.insert(input.end(), c.second.begin(), c.second.end());
    NetFixture f(input);
    // A limit of 1000 bytes, which the "over the limit" case exceeds by one.
    f.net.SetMessageLimit(1000);
    f.net.ResetPacket();
    f.net.ReadPacket();
    ASSERT_EQ(f.net.Length(), 2u);
    if (c.code != 0) {
      EXPECT_MYSQL_ERROR(f.net.ReadPacket(), c.code, c.message);
      continue;
    }
    f.net.ReadPacket();
    EXPECT_EQ(ByteVector(f.net.Payload().begin(), f.net.Payload().end()), c.payload);
    // Two packets were read, sequences 0 and 1, so the next expected number is 2.
    EXPECT_EQ(f.net.PacketNumber(), 2);
  }
}

// ------------------------------------------------------------------ transport read-ahead

TEST(TransportReadAhead, SmallReadsComeFromOneRawReadLargeOnesGoStraight) {
  // Records the size of each raw read request, showing when the transport reads ahead and when it
  // reads straight into the caller's buffer.
  class CountingVio : public MemoryVio {
   public:
    using MemoryVio::MemoryVio;
    size_t ReadRaw(uint8_t* buffer, size_t count) override {
      Requests.push_back(count);
      return MemoryVio::ReadRaw(buffer, count);
    }
    std::vector<size_t> Requests;
  };
  CountingVio v(ByteVector(40000, 'r'));
  v.Connect();
  uint8_t small[4], large[5000];
  // The first small read triggers a single raw read of kReadAheadSize; the second 4 bytes come
  // from that buffer.
  EXPECT_EQ(v.Read(small, 4), 4u);
  EXPECT_EQ(v.Read(small, 4), 4u);
  EXPECT_EQ(v.Requests, (std::vector<size_t>{TMySqlVio::kReadAheadSize}));
  // Only 8 bytes are used so far, so the read-ahead still holds the 5000 requested.
  EXPECT_EQ(v.Read(large, 5000), 5000u);  // served from the read-ahead
  v.Requests.clear();
  std::vector<uint8_t> rest(40000);
  // 5008 bytes are used; the rest of the 40000-byte input is 34992, so the read returns that short
  // count.
  EXPECT_EQ(v.Read(rest.data(), rest.size()), 40000u - 5008u);  // short count at the end, no throw
  // The 11376 bytes left in the 16384-byte read-ahead are copied first, and the remaining 28624
  // are requested from the raw transport in one call.
  EXPECT_EQ(v.Requests.front(), 40000u - (16384u - 5008u));
}

// A reader that takes read-ahead bytes in place may consume at most those it was shown (a checked
// contract: debug and sanitizer builds).
TEST(ReadAhead, ConsumesNoMoreThanWasReadAhead) {
  // Without checked contracts the breach below would not abort, so the test is skipped.
  if (!ZEL_CONTRACTS_CHECKED) GTEST_SKIP() << "contracts are checked in debug and sanitizer builds";
  // The threadsafe style runs the death statement in a freshly started process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MemoryVio vio({1, 2, 3, 4});
  vio.Connect();
  uint8_t first = 0;
  // One raw read pulls in all four bytes; one is returned and three stay buffered.
  ASSERT_EQ(vio.Read(&first, 1), 1u);
  ASSERT_EQ(vio.BufferedCount(), 3u);
  // Skips byte 2, leaving 3 and 4.
  vio.Consume(1);
  EXPECT_EQ(vio.BufferedData()[0], 3);
  // Only 2 bytes are left, so consuming 3 breaks the contract and aborts with that message.
  EXPECT_DEATH(vio.Consume(3), "contract broken: count <= BufferedCount");
}

}  // namespace
}  // namespace zel
