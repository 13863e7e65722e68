#include "mysql/wire/packets.h"

namespace zel {
namespace {

// A length-encoded number of at most three bytes after its first one (any affected-row count or
// insert id below 2^24), read at `at` and stepped over. False, with nothing read, for any other:
// a NULL, an eight-byte number, the byte 255, or bytes missing.
inline bool ReadShortLengthEncoded(const uint8_t*& at, const uint8_t* end, int64_t& value) {
  if (at == end) return false;
  const uint8_t first = *at;
  if (first <= 250) {
    value = first;
    ++at;
    return true;
  }
  if (first != 252 && first != 253) return false;
  const bool three = first == 253;
  if (end - at <= (three ? 3 : 2)) return false;
  value = at[1] | at[2] << 8 | (three ? at[3] << 16 : 0);
  at += three ? 4 : 3;
  return true;
}

OkPacket ParseAnyOkPacket(ByteSpan payload, bool protocol41, bool server_transactions) {
  WireReader r(payload);
  OkPacket ok;
  r.LengthEncoded();  // the field count 0
  ok.AffectedRows = r.LengthEncoded();
  ok.InsertId = r.LengthEncoded();
  if (protocol41 || server_transactions) {
    ok.HasStatus = true;
    ok.ServerStatus = r.Int16();
  }
  if (protocol41) {
    ok.HasWarnings = true;
    ok.WarningCount = r.Int16();
  }
  // The message travels as a length-encoded string.
  if (!r.AtEnd()) ok.Info = r.LengthEncodedString();
  return ok;
}

}  // namespace

OkPacket ParseOkPacket(ByteSpan payload, bool protocol41, bool server_transactions) {
  // The reply nearly every statement gets (short numbers, the status words, no message) is read in
  // place; any other, and any packet cut short, by the general reader, which raises what is wrong.
  OkPacket ok;
  ok.HasStatus = protocol41 || server_transactions;
  ok.HasWarnings = protocol41;
  const uint8_t* at = payload.data();
  const uint8_t* const end = at + payload.size();
  int64_t field_count = 0;
  if (ReadShortLengthEncoded(at, end, field_count) &&
      ReadShortLengthEncoded(at, end, ok.AffectedRows) &&
      ReadShortLengthEncoded(at, end, ok.InsertId) &&
      static_cast<size_t>(end - at) == (ok.HasStatus ? 2u : 0u) + (ok.HasWarnings ? 2u : 0u)) {
    if (ok.HasStatus) ok.ServerStatus = static_cast<uint16_t>(LoadLittleEndian(at, 2));
    if (ok.HasWarnings) ok.WarningCount = static_cast<uint16_t>(LoadLittleEndian(at + 2, 2));
    return ok;
  }
  return ParseAnyOkPacket(payload, protocol41, server_transactions);
}

ErrorPacket ParseErrorPacket(ByteSpan payload) {
  WireReader r(payload);
  r.Byte();
  ErrorPacket e;
  // Error codes travel as unsigned 16-bit numbers: 65535 is 65535, never -1.
  e.Code = static_cast<int>(static_cast<uint16_t>(r.Int16()));
  e.Message = std::string(r.ZeroTerminated());
  return e;
}

EofPacket ParseEofPacket(ByteSpan payload) {
  WireReader r(payload);
  r.Byte();
  EofPacket eof;
  if (payload.size() > 1) {
    eof.HasStatus = true;
    eof.WarningCount = r.Int16();
    eof.ServerStatus = r.Int16();
  }
  return eof;
}

ResultHeader ParseResultHeader(ByteSpan payload) {
  WireReader r(payload);
  ResultHeader h;
  h.FieldCount = r.LengthEncoded();
  if (!r.AtEnd()) h.Extra = r.LengthEncoded();
  return h;
}

}  // namespace zel
