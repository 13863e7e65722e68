#include "mysql/wire/packets.h"

namespace zel {

OkPacket ParseOkPacket(ByteSpan payload, bool protocol41, bool server_transactions) {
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
