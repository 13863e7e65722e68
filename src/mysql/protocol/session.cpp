// TMySqlSession's commands and the reading of their replies (the connect is in
// protocol/handshake.cpp). The contract is the one of protocol/session.h.
#include "mysql/protocol/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mysql/protocol/local_file_sender.h"
#include "mysql/protocol/result_set.h"
#include "mysql/transport/reply_limit.h"
#include "mysql/wire/auth.h"
#include "mysql/wire/exception.h"
#include "mysql/wire/local_infile.h"
#include "mysql/wire/packets.h"
#include "platform/wipe_text.h"

namespace zel {

TMySqlSession::TMySqlSession() = default;

TMySqlSession::~TMySqlSession() {
  // The stored password is wiped first, whatever Close does next; Close's errors are swallowed
  // here.
  WipeText(password_);
  // A result still reading rows is cut loose, so it never reaches into a destroyed session.
  if (CurrentResult != nullptr) CurrentResult->Detach();
  try {
    Close();
  } catch (...) {
  }
}

bool TMySqlSession::Protocol41() const {
  return (server_capabilities_ & CLIENT_PROTOCOL_41) && (client_flags_ & CLIENT_PROTOCOL_41);
}

void TMySqlSession::Close() {
  if (closed_) return;
  // Set before the quit is sent, so a session whose quit failed still counts as closed.
  closed_ = true;
  status_ = TSessionStatus::Ready;
  try {
    if (connected_ && net_.Transport() != nullptr) {
      net_.ResetPacket();
      net_.WriteByte(COM_QUIT);
      net_.Flush();
    }
  } catch (...) {
    // A failed quit still closes the net before its error propagates.
    connected_ = false;
    net_.Close();
    throw;
  }
  connected_ = false;
  net_.Close();
}

// ---------------------------------------------------------------- commands

template <typename Action>
void TMySqlSession::Exchange(Action&& action) {
  try {
    action();
  } catch (const Exception& failure) {
    AfterFailure(failure);
    throw;
  }
}

void TMySqlSession::AfterFailure(const Exception& failure) {
  const auto* my = dynamic_cast<const EMySqlException*>(&failure);
  // A reply that arrived whole, such as a server error packet, leaves the stream in step: the
  // session is ready and any pending further results are forgotten. Any other failure closes the
  // net.
  if (my != nullptr && my->ReplyComplete) {
    status_ = TSessionStatus::Ready;
    server_status_ &= static_cast<uint16_t>(~SERVER_MORE_RESULTS_EXISTS);
    return;
  }
  MarkLost();
}

void TMySqlSession::MarkLost() {
  status_ = TSessionStatus::Ready;
  server_status_ &= static_cast<uint16_t>(~SERVER_MORE_RESULTS_EXISTS);
  // The reading result set is detached so its later fetches end instead of reading a closed net.
  if (CurrentResult != nullptr) CurrentResult->Detach();
  CurrentResult = nullptr;
  net_.Close();
}

void TMySqlSession::ThrowCommandsOutOfSync() { throw EMySqlException(CR_COMMANDS_OUT_OF_SYNC); }

void TMySqlSession::SendCommand(TMySqlCommandCode command, std::string_view argument,
                                bool read_reply) {
  // A lost or never-connected session fails here, before status or counters are touched.
  if (net_.Transport() == nullptr) throw EMySqlException(CR_SERVER_GONE_ERROR);
  net_.Transport()->SetTimeout(BoundedReplyWait(command_timeout_));
  // Checked after the transport test, so a lost session reports gone rather than out of sync.
  RequireReady();
  info_.clear();
  affected_rows_ = 0;
  // Names found for an earlier statement never carry over: a file request can match only the
  // statement sent now.
  local_files_.clear();
  Exchange([&] {
    net_.SendCommand(command, argument);
    // A one-packet reply is read inside the exchange, so a failure there also settles the session.
    if (read_reply) net_.ReadPacket();
  });
}

void TMySqlSession::SelectDb(const std::string& database) {
  SendCommand(COM_INIT_DB, database, true);
  database_ = database;
}

void TMySqlSession::Query(std::string_view statement) {
  SendCommand(COM_QUERY, statement, false);
  // The files the text names are looked for only when they may be asked for: when the server's
  // reply asks for one, or when further results of the text follow this call (the caller's text
  // is gone by then).
  unscanned_text_ = statement;
  unscanned_ = true;
  // Clears the borrowed text however Query leaves, by return or exception, so unscanned_text_
  // never outlives the caller's string.
  struct ForgetText {
    TMySqlSession& session;
    ~ForgetText() {
      session.unscanned_ = false;
      session.unscanned_text_ = {};
    }
  } forget{*this};
  ReadQueryResult();
  // While the text's reply is not wholly read (a result header pending, or more results flagged),
  // the names are taken now, while the text still exists.
  if (status_ != TSessionStatus::Ready || MoreResults()) ScanLocalFiles();
}

void TMySqlSession::ScanLocalFiles() {
  // At most once per Query; afterwards local_files_ keeps whatever was found.
  if (!unscanned_) return;
  unscanned_ = false;
  local_files_ = LocalInfileNames(unscanned_text_);
  unscanned_text_ = {};
}

void TMySqlSession::Kill(uint32_t thread_id) {
  // The thread id goes little-endian in four bytes; e.g. 0x01020304 is sent as 04 03 02 01.
  char id[4] = {static_cast<char>(thread_id), static_cast<char>(thread_id >> 8),
                static_cast<char>(thread_id >> 16), static_cast<char>(thread_id >> 24)};
  SendCommand(COM_PROCESS_KILL, std::string_view(id, 4), true);
}

void TMySqlSession::Ping() { SendCommand(COM_PING, {}, true); }

void TMySqlSession::ResetConnection() {
  SendCommand(COM_RESET_CONNECTION, {}, true);
  // The reply is an OK packet (an error packet has raised): its status (no transaction,
  // autocommit) is the session's now.
  if (net_.Payload().empty() || net_.Payload()[0] != 0) ThrowMalformedPacket();
  const OkPacket ok =
      ParseOkPacket(net_.Payload(), Protocol41(), server_capabilities_ & CLIENT_TRANSACTIONS);
  // A reply without status falls back to autocommit alone.
  server_status_ = ok.HasStatus ? ok.ServerStatus : static_cast<uint16_t>(SERVER_STATUS_AUTOCOMMIT);
}

void TMySqlSession::ReadQueryResult() {
  // An error reply carries no status: the flags known before it stay (NO_BACKSLASH_ESCAPES above
  // all, which decides how literals are rendered).
  const uint16_t known_status = server_status_ & static_cast<uint16_t>(~SERVER_MORE_RESULTS_EXISTS);
  Exchange([&] {
    try {
      ReadQueryReply();
    } catch (const EMySqlException& e) {
      // Only a complete reply restores the earlier flags; any other failure loses the session
      // anyway.
      if (e.ReplyComplete) server_status_ = known_status;
      throw;
    }
  });
}

void TMySqlSession::ReadQueryReply() {
  // Reset before reading, so a reply without its own status starts from autocommit only.
  server_status_ = SERVER_STATUS_AUTOCOMMIT;
  pending_fields_.clear();
  field_count_ = 0;
  net_.ReadPacket();
  // The usual reply first: an OK packet.
  if (!net_.Payload().empty() && net_.Payload()[0] == 0) {
    TakeOkPacket();
    return;
  }
  std::string file_failure;
  for (;;) {
    WireReader r(net_.Payload());
    // The first value tells the kind of reply: 0 an OK packet, kLengthEncodedNull a file request,
    // anything else the column count.
    const int64_t first = r.LengthEncoded();
    if (first == 0) {
      TakeOkPacket();
      // The server took an empty file; the caller still learns that the file was not sent. Further
      // results of the statement text cannot be told apart from a new reply: then the session is
      // lost.
      if (!file_failure.empty()) {
        EMySqlException refused(CR_UNKNOWN_ERROR, file_failure);
        // Complete only when no further results are flagged; otherwise AfterFailure marks the
        // session lost, since the stream cannot be resumed.
        refused.ReplyComplete = !(server_status_ & SERVER_MORE_RESULTS_EXISTS);
        throw refused;
      }
      return;
    }
    if (first == kLengthEncodedNull) {
      // The sender reads the server's reply after the file, so the loop goes on with that payload;
      // file_failure remembers why the file was not sent.
      file_failure = SendLocalFile(std::string(r.Rest()));
      continue;
    }
    // A column count must lie between 1 and 65535; a negative or larger value is malformed.
    if (first < 0 || first > 0xFFFF) ThrowMalformedPacket();
    // A result set read outside autocommit means a transaction is open.
    if (!(server_status_ & SERVER_STATUS_AUTOCOMMIT)) server_status_ |= SERVER_STATUS_IN_TRANS;
    // An optional second value after the column count is kept as Extra().
    if (!r.AtEnd()) extra_ = r.LengthEncoded();
    pending_fields_ = ReadFieldDefinitions(static_cast<size_t>(first));
    field_count_ = static_cast<int>(first);
    // No rows are read here: UseResult or DiscardPending takes over from HeaderRead.
    status_ = TSessionStatus::HeaderRead;
    warning_count_ = 0;
    return;
  }
}

void TMySqlSession::TakeOkPacket() {
  const OkPacket ok =
      ParseOkPacket(net_.Payload(), Protocol41(), server_capabilities_ & CLIENT_TRANSACTIONS);
  affected_rows_ = ok.AffectedRows;
  insert_id_ = ok.InsertId;
  if (ok.HasStatus) server_status_ = ok.ServerStatus;
  if (ok.HasWarnings) warning_count_ = ok.WarningCount;
  // Replaced when either side is non-empty, so a packet without a message clears an older one.
  if (!ok.Info.empty() || !info_.empty()) info_.assign(ok.Info);
}

std::vector<TMySqlFieldInfo> TMySqlSession::ReadFieldDefinitions(size_t expected) {
  std::vector<TMySqlFieldInfo> fields;
  const bool protocol41 = Protocol41();
  const bool long_flag = server_capabilities_ & CLIENT_LONG_FLAG;
  ByteVector packet;
  for (;;) {
    net_.ReceiveBuffer(packet);
    // The definitions end at an EOF packet; its warnings and status are taken when it carries
    // them.
    if (IsEofPacket(packet, false)) {
      EofPacket eof = ParseEofPacket(packet);
      if (eof.HasStatus) {
        warning_count_ = eof.WarningCount;
        server_status_ = eof.ServerStatus;
      }
      break;
    }
    // More definitions than the header announced is malformed; too few is caught after the loop.
    if (fields.size() >= expected) ThrowMalformedPacket();
    fields.push_back(ParseColumnDefinition(packet, protocol41, long_flag));
  }
  if (fields.size() != expected) ThrowMalformedPacket();
  return fields;
}

std::string TMySqlSession::SendLocalFile(const std::string& file_name) {
  // The statement's text is scanned only now that a file is asked for, unless Query already
  // scanned it.
  ScanLocalFiles();
  return zel::SendLocalFile(net_, file_name, local_files_);
}

std::unique_ptr<TMySqlResultSet> TMySqlSession::UseResult() {
  // Without columns there are no rows to read: nullptr, and the status stays as it is.
  if (field_count_ == 0 || pending_fields_.empty()) return nullptr;
  if (status_ != TSessionStatus::HeaderRead)
    throw EMySqlException(CR_COMMANDS_OUT_OF_SYNC, "mysql.status = " + std::to_string(Status()));
  auto result = std::make_unique<TMySqlResultSet>(*this, pending_fields_, false);
  status_ = TSessionStatus::ReadingRows;
  CurrentResult = result.get();
  return result;
}

void TMySqlSession::ReadEndOfRows(ByteSpan eof) {
  // A one-byte end packet carries no warnings or status, so the session keeps its own.
  if (eof.size() > 1) {
    EofPacket p = ParseEofPacket(eof);
    warning_count_ = p.WarningCount;
    server_status_ = p.ServerStatus;
  }
  status_ = TSessionStatus::Ready;
}

void TMySqlSession::DiscardRows() {
  // With compression each whole packet is read and tested; without it packets come through
  // ReadPacketInPieces, which reports each packet's length and first byte.
  if (net_.Compress()) {
    for (;;) {
      net_.ReadPacket();
      ByteSpan p = net_.Payload();
      if (p.size() <= 8 && !p.empty() && p[0] == kEofMarker) {
        ReadEndOfRows(p);
        return;
      }
    }
  }
  ByteVector piece;
  bool continuation = false;
  for (;;) {
    uint8_t first = 0;
    size_t length = net_.ReadPacketInPieces(piece, !continuation, first);
    // Only the first piece of a packet can be the end of data: a packet of exactly kMaxPacket
    // bytes is followed by a continuation, whose first byte must not be mistaken for the marker.
    if (!continuation && length <= 8 && length > 0 && first == kEofMarker) {
      ReadEndOfRows(piece);
      return;
    }
    continuation = length == TMySqlNet::kMaxPacket;
  }
}

void TMySqlSession::DiscardPending() {
  if (CurrentResult != nullptr) CurrentResult->Detach();
  CurrentResult = nullptr;
  // Taken and cleared up front, so the flag applies to this discard only.
  const bool procedure = stored_procedure_call_;
  stored_procedure_call_ = false;
  // A lost session has nothing to read; only the status is reset.
  if (!Connected()) {
    status_ = TSessionStatus::Ready;
    return;
  }
  Exchange([&] {
    for (;;) {
      if (status_ != TSessionStatus::Ready) DiscardRows();
      status_ = TSessionStatus::Ready;
      // A stored procedure call ends with further results (at least its final OK): take them too.
      if (!procedure || !MoreResults()) break;
      // Reads the next result's header; the next pass discards its rows, if it has any.
      ReadQueryResult();
    }
  });
}

int TMySqlSession::NextResult() {
  if (status_ != TSessionStatus::Ready)
    throw EMySqlException(CR_COMMANDS_OUT_OF_SYNC, "mysql.status = " + std::to_string(Status()));
  // -1 until a further result is read and sets it.
  affected_rows_ = -1;
  if (!MoreResults()) return -1;
  ReadQueryResult();
  return 0;
}

// ---------------------------------------------------------------- prepared statements

TMySqlStatement TMySqlSession::StmtPrepare(std::string_view statement) {
  SendCommand(COM_STMT_PREPARE, statement, false);
  TMySqlStatement s;
  Exchange([&] {
    net_.ReadPacket();
    WireReader r(net_.Payload());
    // The leading status byte is skipped.
    r.Byte();
    s.Id = r.Int32();
    const uint16_t columns = r.Int16();
    s.ParamCount = r.Int16();
    // Parameter definitions are read to keep the stream in step, but are not kept.
    if (s.ParamCount > 0) ReadFieldDefinitions(static_cast<size_t>(s.ParamCount));
    if (columns > 0) s.Columns = ReadFieldDefinitions(columns);
  });
  s.Prepared = true;
  return s;
}

std::unique_ptr<TMySqlResultSet> TMySqlSession::StmtExecute(
    TMySqlStatement& statement, const std::vector<TMySqlParam>& params) {
  if (!statement.Prepared) throw EMySqlException(CR_NO_PREPARE_STMT);
  ByteVector argument;
  PutInt32(argument, statement.Id);
  // Then a flags byte of 0 and an iteration count of 1, as the execute command lays them out.
  PutByte(argument, 0);
  PutInt32(argument, 1);
  // Parameters go out only when their count matches the prepared count; otherwise the command
  // carries none.
  if (statement.ParamCount > 0 && params.size() == static_cast<size_t>(statement.ParamCount)) {
    std::vector<int> types;
    for (const TMySqlParam& p : params) types.push_back(MySqlTypeOfParam(p.DataType));
    // Types are sent again only when they differ from the last execute's, e.g. on the first
    // execute or after an int parameter becomes a string.
    const bool send_types = types != statement.LastParamTypes;
    PutParamBlock(argument, params, send_types);
    statement.LastParamTypes = types;
  }
  SendCommand(COM_STMT_EXECUTE, AsText(argument), false);
  ReadQueryResult();
  if (field_count_ == 0) return nullptr;
  auto result = std::make_unique<TMySqlResultSet>(*this, pending_fields_, true);
  status_ = TSessionStatus::ReadingRows;
  CurrentResult = result.get();
  return result;
}

void TMySqlSession::StmtClose(TMySqlStatement& statement) {
  if (!statement.Prepared) return;
  // Pending rows are drained first, so the close command is sent while the session is ready.
  DiscardPending();
  char id[4] = {static_cast<char>(statement.Id), static_cast<char>(statement.Id >> 8),
                static_cast<char>(statement.Id >> 16), static_cast<char>(statement.Id >> 24)};
  // Marked unprepared before sending, so a failed close is not tried again by a later StmtClose.
  statement.Prepared = false;
  // No reply is read: the server sends none to a close.
  SendCommand(COM_STMT_CLOSE, std::string_view(id, 4), false);
}

}  // namespace zel
