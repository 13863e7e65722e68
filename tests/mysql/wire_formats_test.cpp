// Wire formats without a network: length-encoded values, greeting, OK/error/end-of-data packets,
// column definitions, rows, scrambles, capability negotiation, the handshake response, error
// message composition and the statement splitter.
#include <gtest/gtest.h>

#include "mysql/wire/auth.h"
#include "mysql/wire/client_errors.h"
#include "mysql/wire/exception.h"
#include "mysql/wire/fields.h"
#include "mysql/wire/greeting.h"
#include "mysql/wire/packets.h"
#include "mysql/wire/statement_split.h"
#include "mysql/wire/text_row.h"
#include "wire_test_support.h"

namespace zel {
namespace {

using test::FakeGreeting;

// The pair of flags these tests pass as the connection's own, the same two as test::kDefaultFlags,
// so the negotiated words below start from the same request a session makes.
constexpr uint32_t kFlagsFromConnection() { return CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS; }

// Turns the outcome of `f` into one number for a single EXPECT_EQ: the ErrorCode of an
// EMySqlException, -1 for an EMySqlArgumentError, 0 when `f` returns normally; any other exception
// leaves the test.
template <typename F>
int MySqlErrorOf(F&& f) {
  try {
    f();
  } catch (const EMySqlException& e) {
    return e.ErrorCode;
  } catch (const EMySqlArgumentError&) {
    return -1;
  }
  return 0;
}

TEST(LengthEncoded, BoundariesRoundTrip) {
  // Each value sits on the edge of a size class, so both sides of every prefix change are written
  // and read back.
  for (uint64_t v :
       {0ull, 250ull, 251ull, 65535ull, 65536ull, 16777215ull, 16777216ull, 1ull << 40}) {
    ByteVector out;
    PutLengthEncoded(out, v);
    // One byte up to 250, three up to 0xFFFF, four up to 0xFFFFFF, nine beyond; e.g. 251 takes 3
    // bytes and 65536 takes 4.
    const size_t expected_size = v <= 250 ? 1 : v <= 0xFFFF ? 3 : v <= 0xFFFFFF ? 4 : 9;
    EXPECT_EQ(out.size(), expected_size) << v;
    WireReader r(out);
    EXPECT_EQ(static_cast<uint64_t>(r.LengthEncoded()), v);
    EXPECT_TRUE(r.AtEnd());
  }
  // A lone 251 is the NULL marker, which LengthEncoded reports as -1 instead of throwing.
  ByteVector null_marker = {251};
  EXPECT_EQ(WireReader(null_marker).LengthEncoded(), -1);
  // 255 is no valid prefix; the reader raises EMySqlArgumentError, so MySqlErrorOf gives -1 here,
  // not a CR_ code.
  ByteVector bad = {255};
  EXPECT_EQ(MySqlErrorOf([&] { WireReader(bad).LengthEncoded(); }), -1);
}

TEST(LengthEncoded, TruncatedValuesAreMalformed) {
  // Each case promises more than follows: nothing, 252 with one of two length bytes, 253 with two
  // of three, 254 with seven of eight, and a length of 3 over two characters.
  for (ByteVector bytes : {ByteVector{}, ByteVector{252, 1}, ByteVector{253, 1, 2},
                           ByteVector{254, 1, 2, 3, 4, 5, 6, 7}, ByteVector{3, 'a', 'b'}}) {
    EXPECT_EQ(MySqlErrorOf([&] {
                WireReader r(bytes);
                r.LengthEncodedString();
              }),
              CR_MALFORMED_PACKET);
  }
}

TEST(Greeting, CompleteGreetingParses) {
  ByteVector g = FakeGreeting(test::kFakeCapabilities);
  ServerGreeting p = ParseGreeting(g);
  EXPECT_EQ(p.ServerVersion, "5.5.5-fake");
  EXPECT_EQ(p.ThreadId, 77u);
  EXPECT_TRUE(p.ScrambleComplete);
  EXPECT_EQ(p.Scramble, test::kFakeScramble);
  EXPECT_EQ(p.ServerCapabilities, test::kFakeCapabilities);
  // 8 and 2 are the language byte and status word FakeGreeting writes right after the
  // capabilities.
  EXPECT_EQ(p.ServerLanguage, 8);
  EXPECT_EQ(p.ServerStatus, 2);
}

TEST(Greeting, ShortGreetingHasIncompleteScramble) {
  // Without the second scramble part the greeting still parses, and the capability word before it
  // is still read.
  ServerGreeting p = ParseGreeting(FakeGreeting(test::kFakeCapabilities, false));
  EXPECT_FALSE(p.ScrambleComplete);
  EXPECT_EQ(p.ServerCapabilities, test::kFakeCapabilities);
}

TEST(Greeting, ProtocolNineIsAMismatch) {
  // The whole message text is checked, so the wording of the version error is part of what this
  // test holds.
  EXPECT_MYSQL_ERROR(ParseGreeting(FakeGreeting(0, true, 9)), CR_VERSION_ERROR,
                     "Protocol mismatch. Server Version = 9 Client Version = 10");
}

TEST(Greeting, EveryTruncationIsMalformedNeverAnOverread) {
  const ByteVector g = FakeGreeting(test::kFakeCapabilities);
  // p = 1 + 11 (version) + 4 + 8 = 24. A payload that ends between the announced fields parses;
  // one that ends inside a field the length announces is malformed.
  for (size_t cut = 0; cut < g.size(); ++cut) {
    // A cut of 0 leaves an empty payload, which must be malformed like the others before the
    // capabilities.
    ByteVector part(g.begin(), g.begin() + static_cast<long>(cut));
    int code = MySqlErrorOf([&] { ParseGreeting(part); });
    const size_t p = 24;
    // With p = 24 the greeting is 56 bytes: cuts 27 to 41, 43 to 53 and 55 must parse; 0 to 26, 42
    // and 54 must be malformed.
    const bool parses =
        (cut >= p + 3 && cut < p + 18) || (cut >= p + 19 && cut < p + 30) || cut >= p + 31;
    if (parses)
      EXPECT_EQ(code, 0) << "cut at " << cut;
    else
      EXPECT_EQ(code, CR_MALFORMED_PACKET) << "cut at " << cut;
  }
}

TEST(ReplyPackets, OkWithAndWithoutProtocol41) {
  // 252 announces a two-byte count, and 0x10 0x27 read little-endian is 0x2710 = 10000.
  ByteVector ok = {0, 3, 252, 0x10, 0x27};  // 3 rows, insert id 10000
  PutInt16(ok, 0x0A);
  PutInt16(ok, 2);
  PutLengthEncoded(ok, 15);
  PutBytes(ok, std::string_view("Rows matched: 3"));
  // The second flag turns on the warning count and the third the status word, as the later cases
  // with both false show.
  OkPacket p = ParseOkPacket(ok, true, true);
  EXPECT_EQ(p.AffectedRows, 3);
  EXPECT_EQ(p.InsertId, 10000);
  EXPECT_EQ(p.ServerStatus, 0x0A);
  EXPECT_EQ(p.WarningCount, 2);
  EXPECT_EQ(p.Info, "Rows matched: 3");
  // A message whose length reaches past the packet is malformed.
  ok.pop_back();
  EXPECT_EQ(MySqlErrorOf([&] { ParseOkPacket(ok, true, true); }), CR_MALFORMED_PACKET);
  // With both flags false no status word is read, so the 4 after the two counts is the message's
  // length.
  ByteVector old_ok = {0, 1, 0, 4, 'i', 'n', 'f', 'o'};
  OkPacket old = ParseOkPacket(old_ok, false, false);
  EXPECT_FALSE(old.HasStatus);
  EXPECT_EQ(old.Info, "info");
  EXPECT_EQ(MySqlErrorOf([&] {
              // Counts 1 and 1, then only one byte of the two-byte status word.
              ParseOkPacket(ByteVector{0, 1, 1, 2}, true, true);
            }),
            CR_MALFORMED_PACKET);
}

// Every size of number the two counts can take, with and without the status words and a message,
// and cut at every byte: the values come out as sent, and a cut packet is malformed.
TEST(ReplyPackets, OkNumbersOfEverySize) {
  // Values on both sides of each length-encoding boundary, plus an insert id that needs the
  // nine-byte form.
  for (uint64_t affected : {uint64_t{0}, uint64_t{250}, uint64_t{251}, uint64_t{0xFFFF},
                            uint64_t{0x10000}, uint64_t{0xFFFFFF}, uint64_t{0x1000000}}) {
    for (uint64_t insert_id : {uint64_t{7}, uint64_t{0xABCDEF}, uint64_t{0x123456789}}) {
      for (const bool protocol41 : {false, true}) {
        for (const std::string_view info : {std::string_view(), std::string_view("Records: 2")}) {
          ByteVector ok = {0};
          PutLengthEncoded(ok, affected);
          PutLengthEncoded(ok, insert_id);
          // The status word is always written, since the third argument is true in every parse
          // below.
          PutInt16(ok, 0x4002);
          if (protocol41) PutInt16(ok, 3);
          if (!info.empty()) {
            PutLengthEncoded(ok, info.size());
            PutBytes(ok, info);
          }
          const std::string where = std::to_string(affected) + " " + std::to_string(insert_id) +
                                    (protocol41 ? " 4.1 " : " ") + std::string(info);
          const OkPacket p = ParseOkPacket(ok, protocol41, true);
          EXPECT_EQ(p.AffectedRows, static_cast<int64_t>(affected)) << where;
          EXPECT_EQ(p.InsertId, static_cast<int64_t>(insert_id)) << where;
          EXPECT_TRUE(p.HasStatus) << where;
          EXPECT_EQ(p.ServerStatus, 0x4002) << where;
          EXPECT_EQ(p.HasWarnings, protocol41) << where;
          EXPECT_EQ(p.WarningCount, protocol41 ? 3 : 0) << where;
          EXPECT_EQ(p.Info, info) << where;
          for (size_t cut = 1; cut < ok.size(); ++cut) {
            // Only a message's length byte may go missing whole (the message is optional).
            const bool parses = !info.empty() && cut == ok.size() - info.size() - 1;
            const ByteVector part(ok.begin(), ok.begin() + static_cast<ptrdiff_t>(cut));
            const int code = MySqlErrorOf([&] { ParseOkPacket(part, protocol41, true); });
            EXPECT_EQ(code, parses ? 0 : CR_MALFORMED_PACKET) << where << " cut at " << cut;
          }
        }
      }
    }
  }
  // A NULL count reads as -1, as the general reader has it.
  EXPECT_EQ(ParseOkPacket(ByteVector{0, 251, 0, 2, 0, 0, 0}, true, true).AffectedRows, -1);
}

TEST(ReplyPackets, ErrorAndEndOfData) {
  // 0x7A 0x04 read little-endian is 0x047A = 1146; the SQL state marker stays in the message as
  // sent.
  ByteVector e = {255, 0x7A, 0x04};
  PutBytes(e, std::string_view("#42S02Table 'x' doesn't exist"));
  ErrorPacket p = ParseErrorPacket(e);
  EXPECT_EQ(p.Code, 1146);
  EXPECT_EQ(p.Message, "#42S02Table 'x' doesn't exist");
  // Only one byte of the two-byte error code.
  EXPECT_EQ(MySqlErrorOf([&] { ParseErrorPacket(ByteVector{255, 1}); }), CR_MALFORMED_PACKET);

  // Warning count 1, then status 0x22, both two bytes little-endian.
  ByteVector eof = {254, 1, 0, 0x22, 0};
  EXPECT_TRUE(IsEofPacket(eof, true));
  EofPacket q = ParseEofPacket(eof);
  EXPECT_EQ(q.WarningCount, 1);
  EXPECT_EQ(q.ServerStatus, 0x22);
  // The warning count is there but the status word is not.
  EXPECT_EQ(MySqlErrorOf([&] { ParseEofPacket(ByteVector{254, 1, 0}); }), CR_MALFORMED_PACKET);
  ByteVector eight(8, 0);
  eight[0] = 254;
  // The same eight bytes count as end-of-data only when the second argument is true.
  EXPECT_TRUE(IsEofPacket(eight, true));
  EXPECT_FALSE(IsEofPacket(eight, false));
}

// Builds a 4.1 column definition: six length-encoded strings (catalog, database, table, original
// table, name, original name), then 12 for the fixed part that follows (2+4+1+2+1+2 bytes),
// charset 8, length, type, flags, decimals and two zero bytes.
ByteVector ColumnDefinition41(std::string_view name, std::string_view org_name, uint8_t type,
                              uint16_t flags, uint32_t length = 11, uint8_t decimals = 0) {
  ByteVector d;
  for (std::string_view s : {std::string_view("def"), std::string_view("db"), std::string_view("t"),
                             std::string_view("tab"), name, org_name}) {
    PutLengthEncoded(d, s.size());
    PutBytes(d, s);
  }
  PutByte(d, 12);
  PutInt16(d, 8);
  PutInt32(d, length);
  PutByte(d, type);
  PutInt16(d, flags);
  PutByte(d, decimals);
  PutFill(d, 0, 2);
  return d;
}

TEST(ColumnDefinition, Layout41) {
  TMySqlFieldInfo f =
      ParseColumnDefinition(ColumnDefinition41("n", "num", MYSQL_TYPE_LONG, 3), true, true);
  EXPECT_EQ(f.Database, "db");
  EXPECT_EQ(f.Table, "t");
  EXPECT_EQ(f.OrgTable, "tab");
  EXPECT_EQ(f.Name, "n");
  EXPECT_EQ(f.OrgName, "num");
  EXPECT_EQ(f.CharsetNr, 8);
  EXPECT_EQ(f.Length, 11u);
  EXPECT_EQ(f.Type, MYSQL_TYPE_LONG);
  // NUM_FLAG is added by the parser for a numeric type on top of the 3 that was sent.
  EXPECT_EQ(f.Flags, 3u | NUM_FLAG);
  // Timestamps are numeric only with a length of 14 or 8.
  EXPECT_FALSE(
      ParseColumnDefinition(ColumnDefinition41("a", "a", MYSQL_TYPE_TIMESTAMP, 0, 19), true, true)
          .Flags &
      NUM_FLAG);
  EXPECT_TRUE(
      ParseColumnDefinition(ColumnDefinition41("a", "a", MYSQL_TYPE_TIMESTAMP, 0, 14), true, true)
          .Flags &
      NUM_FLAG);
  EXPECT_FALSE(
      ParseColumnDefinition(ColumnDefinition41("a", "a", MYSQL_TYPE_VAR_STRING, 0), true, true)
          .Flags &
      NUM_FLAG);
}

TEST(ColumnDefinition, OlderLayoutWithAndWithoutLongFlag) {
  // Older layout: table and column name, then length-prefixed fixed fields with no database or
  // original names.
  ByteVector d;
  for (std::string_view s : {std::string_view("tab"), std::string_view("col")}) {
    PutLengthEncoded(d, s.size());
    PutBytes(d, s);
  }
  // A 3-byte length of 20, then a 1-byte type.
  ByteVector tail = {3, 20, 0, 0, 1, MYSQL_TYPE_VAR_STRING};
  PutBytes(d, ByteSpan(tail));
  ByteVector long_flags = d;
  // With the long flag: 3 bytes holding two-byte flags 0x0081 and decimals 2; OrgTable comes back
  // as a copy of Table.
  PutBytes(long_flags, ByteSpan(ByteVector{3, 0x81, 0x00, 2}));
  TMySqlFieldInfo f = ParseColumnDefinition(long_flags, false, true);
  EXPECT_EQ(f.Table, "tab");
  EXPECT_EQ(f.OrgTable, "tab");
  EXPECT_EQ(f.Name, "col");
  EXPECT_EQ(f.Length, 20u);
  EXPECT_EQ(f.Flags, 0x81u);
  EXPECT_EQ(f.Scale, 2);
  // Without it: 2 bytes holding one flag byte and decimals 3.
  PutBytes(d, ByteSpan(ByteVector{2, 0x01, 3}));
  TMySqlFieldInfo g = ParseColumnDefinition(d, false, false);
  EXPECT_EQ(g.Flags, 1u);
  EXPECT_EQ(g.Scale, 3);
}

TEST(ColumnDefinition, TruncationsAreMalformed) {
  ByteVector d = ColumnDefinition41("n", "num", MYSQL_TYPE_LONG, 3);
  // The cuts stop two bytes short of the end, leaving the two trailing filler bytes out of the
  // check.
  for (size_t cut = 0; cut < d.size() - 2; ++cut) {
    ByteVector part(d.begin(), d.begin() + static_cast<long>(cut));
    EXPECT_EQ(MySqlErrorOf([&] { ParseColumnDefinition(part, true, true); }), CR_MALFORMED_PACKET)
        << cut;
  }
}

TEST(TextRow, ValuesNullsAndLengthPrefixes) {
  std::string v250(250, 'a'), v251(251, 'b');
  ByteVector row;
  PutLengthEncoded(row, v250.size());
  PutBytes(row, v250);
  PutByte(row, 251);
  PutLengthEncoded(row, v251.size());
  PutBytes(row, v251);
  PutByte(row, 0);
  // 250 still fits in one length byte; at index 252 (1 + 250 data + 1 NULL byte) the 251-byte
  // value needs the 252 prefix.
  EXPECT_EQ(row[0], 250);
  EXPECT_EQ(row[252], 252);
  TMySqlBinds binds(4);
  ParseTextRow(row, binds);
  EXPECT_FALSE(binds[0].IsNull);
  // Offsets index the row bytes themselves, so the third value starts at 252 + 3 = 255 and is read
  // straight from `row`.
  EXPECT_EQ(binds[0].Offset, 1u);
  EXPECT_EQ(binds[0].Length, 250u);
  EXPECT_TRUE(binds[1].IsNull);
  EXPECT_EQ(binds[2].Length, 251u);
  EXPECT_EQ(AsText(ByteSpan(row).subspan(binds[2].Offset, binds[2].Length)), v251);
  EXPECT_FALSE(binds[3].IsNull);
  EXPECT_EQ(binds[3].Length, 0u);
}

TEST(TextRow, LengthsPastTheEndAreMalformed) {
  TMySqlBinds binds(2);
  // With two values expected: the second missing, a length of 5 over one byte, 252 with one of two
  // length bytes, 254 with four of eight, and a length near 0x7FFFFFFF with nothing after it.
  for (ByteVector row :
       {ByteVector{1, 'a'}, ByteVector{5, 'a'}, ByteVector{1, 'a', 252, 9},
        ByteVector{254, 1, 0, 0, 0}, ByteVector{254, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}}) {
    EXPECT_EQ(MySqlErrorOf([&] { ParseTextRow(row, binds); }), CR_MALFORMED_PACKET);
    // CheckTextRow must reject exactly what ParseTextRow rejects, with only the value count to go
    // on.
    EXPECT_EQ(MySqlErrorOf([&] { CheckTextRow(row, binds.size()); }), CR_MALFORMED_PACKET);
  }
  ByteVector bad = {255, 1, 2};
  // A 255 prefix raises the argument error (-1) in both readers, not the malformed-packet code.
  EXPECT_EQ(MySqlErrorOf([&] { ParseTextRow(bad, binds); }), -1);
  EXPECT_EQ(MySqlErrorOf([&] { CheckTextRow(bad, binds.size()); }), -1);
  // Bytes after the last value are not looked at.
  EXPECT_EQ(MySqlErrorOf([&] { CheckTextRow(ByteVector{1, 'a', 251, 9}, 2); }), 0);
}

TEST(BinaryRow, NullBitmapStartsAtBitTwo) {
  TMySqlBinds binds(3);
  binds[0].Type = MYSQL_TYPE_LONG;
  binds[1].Type = MYSQL_TYPE_VAR_STRING;
  binds[2].Type = MYSQL_TYPE_DOUBLE;
  // The header byte comes first; the bitmap's bits are offset by two, so column 1 is bit 3 (0x08),
  // and three columns fit in one byte.
  ByteVector row = {0, 0x08};  // column 1 (bit 3) is null
  PutInt32(row, 42);
  PutInt64(row, 0x4000000000000000ull);
  ParseBinaryRow(row, binds);
  EXPECT_FALSE(binds[0].IsNull);
  EXPECT_EQ(binds[0].Offset, 2u);
  EXPECT_EQ(binds[0].Length, 4u);
  EXPECT_TRUE(binds[1].IsNull);
  // The null string takes no bytes, so the double starts right after the 4-byte integer: 2 + 4 =
  // 6.
  EXPECT_EQ(binds[2].Offset, 6u);
  // One byte short of the 8-byte double is malformed.
  row.pop_back();
  EXPECT_EQ(MySqlErrorOf([&] { ParseBinaryRow(row, binds); }), CR_MALFORMED_PACKET);
}

TEST(Scramble, OldTokenIgnoresSpacesAndTabs) {
  ByteSpan salt(test::kFakeScramble.data(), 8);
  // Spaces and tabs are skipped wherever they fall, so both passwords hash as "secret"; case still
  // counts.
  std::string a = ScrambleOld("se cret", salt), b = ScrambleOld("s e\tcret ", salt);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), 8u);
  EXPECT_NE(a, ScrambleOld("secreT", salt));
  for (char c : a) {
    // Every character of the 8-byte token is at least 33 and never zero, so it can be sent as
    // text.
    EXPECT_GE(static_cast<unsigned char>(c), 64 - 31);
    EXPECT_NE(c, '\0');
  }
}

TEST(Scramble, SecureTokenLetsTheServerRecoverStageTwo) {
  // The server keeps SHA-1(SHA-1(password)) and checks SHA-1(token XOR SHA-1(scramble + stage2)).
  const std::string password = "Ventania4927";
  Sha1Digest token = Scramble41(password, test::kFakeScramble);
  Sha1Digest stage2 = Sha1(Sha1(AsBytes(password)));
  ByteVector salted(test::kFakeScramble.begin(), test::kFakeScramble.end());
  salted.insert(salted.end(), stage2.begin(), stage2.end());
  Sha1Digest mask = Sha1(salted);
  Sha1Digest stage1{};
  // XOR with the mask undoes the token, leaving the stage-one hash whose SHA-1 must equal the
  // stored stage two.
  for (size_t i = 0; i < 20; ++i) stage1[i] = token[i] ^ mask[i];
  EXPECT_EQ(Sha1(stage1), stage2);
  // FIPS 180-1 test vector.
  Sha1Digest abc = Sha1(AsBytes("abc"));
  EXPECT_EQ(abc[0], 0xA9);
  EXPECT_EQ(abc[19], 0x9D);
}

TEST(ClientFlags, NegotiatedAsWritten) {
  const uint16_t current = 0xF7FF;  // everything a current server offers in the low 16 bits
  // The expected words are fixed results; the second differs from the first only by 0x20, the
  // CLIENT_COMPRESS bit, which the server offers in `current`.
  EXPECT_EQ(NegotiateClientFlags(kFlagsFromConnection(), 0, current, false), 0x3A28Fu);
  EXPECT_EQ(NegotiateClientFlags(kFlagsFromConnection() | CLIENT_COMPRESS, 0, current, false),
            0x3A2AFu);
  // Compression requested from a server that does not offer it is dropped.
  EXPECT_EQ(
      NegotiateClientFlags(CLIENT_COMPRESS, 0, current & ~CLIENT_COMPRESS, false) & CLIENT_COMPRESS,
      0u);
  // TLS requested: kept only when offered.
  EXPECT_TRUE(NegotiateClientFlags(0, 0, 0xFFFF, true) & CLIENT_SSL);
  // TLS is dropped when the server lacks CLIENT_SSL, and never added when not asked for.
  EXPECT_FALSE(NegotiateClientFlags(0, 0, 0xFFFF & ~CLIENT_SSL, true) & CLIENT_SSL);
  EXPECT_FALSE(NegotiateClientFlags(0, 0, 0xFFFF, false) & CLIENT_SSL);
}

// A handshake input for user "me" with the fake scramble, its client flags negotiated against
// `capabilities` as a connection would.
HandshakeInput Input(const std::string& password, const std::string& database, bool complete = true,
                     uint16_t capabilities = test::kFakeCapabilities) {
  HandshakeInput in;
  in.ServerCapabilities = capabilities;
  in.ClientFlags = NegotiateClientFlags(kFlagsFromConnection(), 0, capabilities, false);
  in.User = "me";
  in.Password = password;
  in.Database = database;
  in.Scramble = test::kFakeScramble;
  in.ScrambleComplete = complete;
  return in;
}

TEST(HandshakeResponse, Layout41) {
  ByteVector r = BuildHandshakeResponse(Input("pw", "shop")).Payload;
  WireReader w(r);
  EXPECT_EQ(w.Int32(),
            NegotiateClientFlags(kFlagsFromConnection(), 0, test::kFakeCapabilities, false));
  // Flags, maximum packet size and charset 8 take 9 bytes; 23 filler bytes make the 32-byte fixed
  // part.
  EXPECT_EQ(w.Int32(), kMaxPacketSize);
  EXPECT_EQ(w.Byte(), 8);
  w.Skip(23);
  EXPECT_EQ(w.ZeroTerminated(), "me");
  // In 4.1 layout the token is prefixed by its length, 20 for a SHA-1 token.
  EXPECT_EQ(w.Byte(), 20);
  Sha1Digest token = Scramble41("pw", test::kFakeScramble);
  EXPECT_EQ(w.Bytes(20), AsText(token));
  // The database name ends the packet without its terminating zero.
  EXPECT_EQ(w.Rest(), "shop");
}

TEST(HandshakeResponse, AuthenticationDataCases) {
  auto auth_of = [](const HandshakeInput& in) {
    ByteVector r = BuildHandshakeResponse(in).Payload;
    // 32 bytes of fixed part in 4.1 layout and 5 otherwise; the extra 3 skip "me" and its zero.
    const size_t fixed = (in.ClientFlags & CLIENT_PROTOCOL_41) ? 32 : 5;
    // after "me\0"; an empty database name is the single zero that ends the packet
    if (in.ServerCapabilities & CLIENT_CONNECT_WITH_DB) {
      EXPECT_EQ(r.back(), 0);
      r.pop_back();
    }
    return ByteVector(r.begin() + static_cast<long>(fixed + 3), r.end());
  };
  // An empty password sends one zero byte whether or not the scramble was complete.
  EXPECT_EQ(auth_of(Input("", "")), ByteVector{0});
  EXPECT_EQ(auth_of(Input("", "", false)), ByteVector{0});
  // With an incomplete scramble a non-empty password gets eight 0x78 bytes and a zero instead of a
  // token.
  ByteVector xs(8, 0x78);
  xs.push_back(0);
  EXPECT_EQ(auth_of(Input("pw", "", false)), xs);
  // A server without secure connection gets the pre-4.1 token in the older layout.
  const uint16_t old_caps = CLIENT_LONG_FLAG | CLIENT_CONNECT_WITH_DB;
  // These capabilities lack secure connection, so the 8-byte old token follows, ended by a zero
  // instead of a length prefix.
  ByteVector old = auth_of(Input("pw", "", true, old_caps));
  std::string token = ScrambleOld("pw", ByteSpan(test::kFakeScramble.data(), 8));
  ByteVector expected(token.begin(), token.end());
  expected.push_back(0);
  EXPECT_EQ(old, expected);
  EXPECT_EQ(auth_of(Input("", "", true, old_caps)), ByteVector{0});
}

TEST(HandshakeResponse, TlsSendsTheWholeFixedPartFirst) {
  // The TLS request must be byte for byte the first 32 bytes of the full response sent after the
  // switch.
  HandshakeInput in = Input("pw", "db");
  in.ClientFlags |= CLIENT_SSL;
  HandshakeResponse r = BuildHandshakeResponse(in);
  ASSERT_EQ(r.TlsRequest.size(), 32u);
  EXPECT_TRUE(std::equal(r.TlsRequest.begin(), r.TlsRequest.end(), r.Payload.begin()));
}

TEST(ErrorMessages, TableTextArgumentsAndDetail) {
  // Client codes take their text from the table; arguments fill it, and detail follows after
  // "\r\n".
  EXPECT_STREQ(EMySqlException(2013).what(), "Lost connection to MySQL server during query");
  EXPECT_STREQ(EMySqlException(2003, "Socket error on connect. WSAGetLastError return 10061($274D)",
                               {"db.example", "10061"})
                   .what(),
               "Can't connect to MySQL server on 'db.example' (10061)\r\nSocket error on connect. "
               "WSAGetLastError return 10061($274D)");
  // A server code with no table text gives "\r\n" plus its message, and with no message an empty
  // string.
  EXPECT_STREQ(EMySqlException(1146, "#42S02Table 'x' doesn't exist").what(),
               "\r\n#42S02Table 'x' doesn't exist");
  EXPECT_STREQ(EMySqlException(1157).what(), "");
  // A host argument of 70 characters is cut to 64 in the message.
  EXPECT_EQ(FormatMySqlClientError(2005, {std::string(70, 'h'), "11001"}),
            "Unknown MySQL Server Host '" + std::string(64, 'h') + "' (11001)");
  EXPECT_STREQ(MySqlClientErrorText(2014), "Commands out of sync;  You can't run this command now");
  // 2047 is the last code with text; 2048 and 1999 lie outside the table and give nullptr.
  EXPECT_STREQ(MySqlClientErrorText(2047), "Invalid connection handle");
  EXPECT_EQ(MySqlClientErrorText(2048), nullptr);
  EXPECT_EQ(MySqlClientErrorText(1999), nullptr);
}

TEST(StatementSplit, QuotesCommentsAndEmptyStatements) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"select 1; select 2", {"select 1", "select 2"}},
      {"select ';' ; ;; select \"a\\\";b\"", {"select ';'", "select \"a\\\";b\""}},
      {"select `x;y` from t -- c; d\n where 1; # x;\n", {"select `x;y` from t \n where 1"}},
      {"select 1 /* ; */ + 1; /* only */", {"select 1  + 1"}},
      {"select /*! 6; */ 1", {"select /*! 6; */ 1"}},
      {"select 1--1", {"select 1--1"}},
      {"  \n ", {}},
      {"select 'unterminated;", {"select 'unterminated;"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitStatements(c.text), c.expected) << c.text;
}

// The line a statement begins on: its first character, past blank lines, comments and the blanks
// after the previous ";", counting the line breaks inside quotes and comments before it.
TEST(StatementSplit, EachStatementKnowsTheLineItBeginsOn) {
  struct Case {
    const char* text;
    std::vector<size_t> lines;
  };
  const Case cases[] = {
      {"select 1; select 2", {1, 1}},
      {"select 1;\n\n-- c\n  select\n2;\nselect 3", {1, 4, 6}},
      {"select 'a\nb';\n/* x\ny */ select 2; # z\n#\nselect 3", {1, 4, 6}},
      {"\r\n\r\nselect `q\n` ;select 2", {3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> lines;
    for (const SplitStatement& statement : SplitStatementsWithLines(c.text))
      lines.push_back(statement.Line);
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

}  // namespace
}  // namespace zel
