// Feeds arbitrary server bytes to the direct protocol's parsers: greeting, OK/error/end-of-data
// packets, result header, column definitions (both layouts), text and binary rows, and the packet
// layer itself (plain and compressed framing over an in-memory transport). A first byte from 0xF0
// plays a whole session against the data: greeting, login and the authentication replies, the
// compressed layer when the greeting offers it, a LOAD DATA LOCAL statement and the server's file
// request, result rows and the next results. A first byte from 0xE0 to 0xEF plays a login method of
// the table (chosen by the low four bits) against the data: a byte of flags (TLS, leave to ask for
// the server's key), a switch request, then the method's extra round trips (each server packet one
// length byte and its bytes). Otherwise the first byte picks the parser; the rest is the server's
// data. Any error the protocol code raises on bad input is an accepted outcome; a crash, an
// overread or an unbounded allocation is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "mysql/protocol/result_set.h"
#include "mysql/protocol/session.h"
#include "mysql/transport/net.h"
#include "mysql/transport/vio.h"
#include "mysql/wire/auth.h"
#include "mysql/wire/exception.h"
#include "mysql/wire/fields.h"
#include "mysql/wire/greeting.h"
#include "mysql/wire/login_methods.h"
#include "mysql/wire/packets.h"

namespace {

class BytesVio : public zel::TMySqlVio {
 public:
  BytesVio(const uint8_t* data, size_t size) : data_(data), size_(size) {
    zero_transfer_pause_ms_ = 0;
  }
  int GetTimeout() const override { return 0; }
  void SetTimeout(int) override {}
  size_t ReadRaw(uint8_t* buffer, size_t count) override {
    size_t n = std::min(count, size_ - pos_);
    if (n > 0) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  size_t WriteRaw(const uint8_t*, size_t count) override { return count; }
  void Close() override {}

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Reads packets until the stream or the packet layer gives up.
void FuzzNet(const uint8_t* data, size_t size, bool compress) {
  zel::TMySqlNet net;
  auto vio = std::make_unique<BytesVio>(data, size);
  vio->Connect();
  net.SetTransport(std::move(vio));
  net.SetCompress(compress);
  net.ResetPacket();
  for (int i = 0; i < 64; ++i) {
    net.ReadPacket();
    zel::TMySqlBinds binds(3);
    zel::ParseTextRow(net.Payload(), binds);
  }
}

// One session over the data: login, a LOAD DATA LOCAL statement with a second statement, its rows
// and results, then a ping. The file the statement names does not exist; a request for any other
// file must be refused without opening it.
void FuzzSession(const uint8_t* data, size_t size, uint8_t selector) {
  zel::TMySqlSession session;
  session.SetProtocol(99);  // keeps the transport installed below
  auto vio = std::make_unique<BytesVio>(data, size);
  session.Net().SetTransport(std::move(vio));
  uint32_t flags = zel::CLIENT_FOUND_ROWS | zel::CLIENT_MULTI_STATEMENTS;
  if (selector & 1) flags |= zel::CLIENT_COMPRESS;
  session.Connect("fuzz", "user", (selector & 2) ? "password" : "", (selector & 4) ? "db" : "",
                  3306, "", flags);
  try {
    session.Query("LOAD DATA LOCAL INFILE 'no-such-dir/fuzz-local-file' INTO TABLE t; SELECT 1");
  } catch (const zel::EMySqlException&) {
    if (!session.Connected()) return;
  }
  for (int results = 0; results < 8 && session.Connected(); ++results) {
    if (auto rows = session.UseResult()) {
      try {
        for (int i = 0; i < 64 && rows->FetchRow(); ++i) {
        }
        rows->DiscardRows();
      } catch (const zel::EMySqlException&) {
      }
    }
    if (session.Status() != 0) __builtin_trap();  // a failure never leaves the session half-way
    try {
      if (session.NextResult() < 0) break;
    } catch (const zel::EMySqlException&) {
    }
  }
  if (session.Connected()) session.Ping();
}

// A login method of the table against the server's challenges.
void FuzzLogin(zel::ByteSpan data, uint8_t selector) {
  const auto methods = zel::LoginMethods();
  const zel::LoginMethod& method = methods[(selector & 0x0F) % methods.size()];
  if (data.empty()) return;
  const uint8_t flags = data[0];
  data = data.subspan(1);
  zel::LoginState state;
  state.Password = "fuzz password";
  state.TlsAuthenticated = flags & 1;
  state.AllowPublicKeyRequest = flags & 2;
  bool first = true;
  while (!data.empty()) {
    const size_t n = std::min<size_t>(data[0], data.size() - 1);
    zel::ByteSpan packet = data.subspan(1, n);
    data = data.subspan(1 + n);
    if (first) {
      zel::ByteVector request = {0xFE};
      request.insert(request.end(), packet.begin(), packet.end());
      zel::AuthSwitchRequest r = zel::ParseAuthSwitchRequest(request);
      if (r.Method.size() > zel::kMaxLoginMethodName) __builtin_trap();
      const zel::LoginMethod* named = zel::FindLoginMethod(r.Method);
      state.Challenge = std::move(r.Challenge);
      (named != nullptr ? *named : method).Answer(state);
      first = false;
    } else if (method.More != nullptr) {
      method.More(state, packet);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  zel::ByteSpan payload(data + 1, size - 1);
  try {
    if (selector >= 0xF0) {
      FuzzSession(data + 1, size - 1, selector);
      return 0;
    }
    if (selector >= 0xE0) {
      FuzzLogin(payload, selector);
      return 0;
    }
    switch (selector % 10) {
      case 0: zel::ParseGreeting(payload); break;
      case 1: zel::ParseOkPacket(payload, selector & 0x10, selector & 0x20); break;
      case 2:
        zel::ParseErrorPacket(payload);
        zel::ParseEofPacket(payload);
        break;
      case 3: zel::ParseResultHeader(payload); break;
      case 4: zel::ParseColumnDefinition(payload, true, true); break;
      case 5: zel::ParseColumnDefinition(payload, false, selector & 0x10); break;
      case 6: {
        zel::TMySqlBinds binds((selector >> 4) + 1);
        zel::ParseTextRow(payload, binds);
        for (const zel::TMySqlBind& b : binds)
          if (!b.IsNull && (b.Offset > payload.size() || b.Length > payload.size() - b.Offset))
            __builtin_trap();
        break;
      }
      case 7: {
        static const int kTypes[] = {zel::MYSQL_TYPE_TINY,       zel::MYSQL_TYPE_SHORT,
                                     zel::MYSQL_TYPE_LONG,       zel::MYSQL_TYPE_LONGLONG,
                                     zel::MYSQL_TYPE_VAR_STRING, zel::MYSQL_TYPE_DOUBLE,
                                     zel::MYSQL_TYPE_BLOB,       zel::MYSQL_TYPE_YEAR};
        zel::TMySqlBinds binds((selector >> 4) + 1);
        for (size_t i = 0; i < binds.size(); ++i) binds[i].Type = kTypes[(i + selector) % 8];
        zel::ParseBinaryRow(payload, binds);
        for (const zel::TMySqlBind& b : binds)
          if (!b.IsNull && (b.Offset > payload.size() || b.Length > payload.size() - b.Offset))
            __builtin_trap();
        break;
      }
      case 8: FuzzNet(data + 1, size - 1, false); break;
      case 9: FuzzNet(data + 1, size - 1, true); break;
    }
  } catch (const zel::Exception&) {
  }
  return 0;
}
