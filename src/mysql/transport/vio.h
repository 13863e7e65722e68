// The byte stream under one MySQL session: the abstract transport `TMySqlVio` with its 16384-byte
// read-ahead, and the pluggable variant `TMySqlVioHandler` that forwards every operation to an
// application-supplied `TMyIOHandler`.
//
// Contract: `Read` returns how many of the requested bytes it delivered; a short count means the
// stream failed or ended (the reason, if any, is in `LastError`), it never raises. Reads below 2048
// bytes are served from the read-ahead; larger ones go straight to the caller's buffer. `Write`
// returns the number of bytes sent, retrying a zero write up to three times in all.
// Variants: TCP (transport/vio_tcp.h), TLS over TCP (transport/vio_tls.h), local socket
// (transport/vio_pipe.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/contract_check.h"

namespace zel {

class TMySqlVio {
 public:
  static constexpr size_t kReadAheadSize = 16384;
  static constexpr size_t kReadAheadThreshold = 2048;
  static constexpr size_t kJoinedWriteSize = 8192;

  virtual ~TMySqlVio() = default;
  TMySqlVio() = default;
  TMySqlVio(const TMySqlVio&) = delete;
  TMySqlVio& operator=(const TMySqlVio&) = delete;

  virtual int GetTimeout() const = 0;
  virtual void SetTimeout(int seconds) = 0;
  // One transfer of up to `count` bytes; 0 means failure or end of stream.
  virtual size_t ReadRaw(uint8_t* buffer, size_t count) = 0;
  virtual size_t WriteRaw(const uint8_t* buffer, size_t count) = 0;
  // Opens the stream; every variant calls the base first (it empties and allocates the read-ahead).
  virtual void Connect();
  // Closes the stream; a closed stream stays closed.
  virtual void Close() = 0;
  virtual size_t Read(uint8_t* buffer, size_t count);
  virtual size_t Write(const uint8_t* buffer, size_t count);
  // Sends `head` and then `body` (the same bytes, retried as `Write` retries); returns how many of
  // them were sent. This variant joins `head` with the start of `body` up to 8192 bytes in a
  // buffer of its own for one `Write`, and writes the rest of `body` from where it lies; a plain
  // socket variant sends both in one gathered call without joining them.
  virtual size_t WriteGathered(const uint8_t* head, size_t head_count, const uint8_t* body,
                               size_t body_count);

  const std::string& LastError() const { return last_error_; }

  // The bytes read ahead and not yet delivered (none for a variant that does not read ahead), for
  // a reader that takes them in place without a call through the transport; `Consume` then
  // delivers `count` of them (at most `BufferedCount()`, a checked contract) as a `Read` of them
  // would have.
  size_t BufferedCount() const { return read_ahead_count_ - read_ahead_pos_; }
  const uint8_t* BufferedData() const { return read_ahead_.data() + read_ahead_pos_; }
  void Consume(size_t count) {
    ZEL_CHECK_CONTRACT(count <= BufferedCount());
    read_ahead_pos_ += count;
    if (read_ahead_pos_ >= read_ahead_count_) read_ahead_pos_ = read_ahead_count_ = 0;
  }
  // Whether reads go through the read-ahead (every variant but the application's handler), so
  // that `FillReadAhead` may be called.
  bool ReadsAhead() const { return reads_ahead_ && !read_ahead_.empty(); }
  // With the read-ahead empty (a checked contract, as `ReadsAhead()` is), one transfer into it:
  // the one a `Read` of fewer than 2048 bytes would make. False when that transfer failed or the
  // stream ended (after the pause a failed read makes; `LastError` says why).
  bool FillReadAhead();

  // How a socket transport tells a busy server from a frozen one while a reply or a write is
  // overdue (mysql/transport/reply_limit.h): true when the server still answers. Empty: no check.
  // Transports that are no sockets ignore it.
  void SetAliveCheck(std::function<bool()> check) { alive_check_ = std::move(check); }

  // A moment after which a socket transport's reads and writes (the TLS handshake's among them)
  // fail as timed out, however the peer paces its bytes: the one bound of a whole login. The
  // default, time_point::max(), is no deadline. Transports that are no sockets ignore it.
  using Deadline = std::chrono::steady_clock::time_point;
  void SetDeadline(Deadline deadline) { deadline_ = deadline; }
  void ClearDeadline() { deadline_ = Deadline::max(); }

 protected:
  std::string last_error_;
  std::function<bool()> alive_check_;
  Deadline deadline_ = Deadline::max();
  // The pause after a raw transfer that returned nothing, before giving up (a read) or retrying (a
  // write). In-memory transports of tests and fuzzing set it to 0.
  int zero_transfer_pause_ms_ = 10;
  // Off for a variant that reads through something else than the read-ahead.
  bool reads_ahead_ = true;
  // The pause above (nothing when it is 0).
  void PauseAfterZeroTransfer() const;
  // The retries of a write: calls `send_from(sent)` (one raw transfer of what is left after the
  // `sent` bytes already sent; 0 when nothing went) until `total` bytes are sent or three
  // transfers in all sent nothing, pausing after each of those. Returns the bytes sent.
  template <typename SendFrom>
  size_t WriteRetried(size_t total, SendFrom&& send_from) {
    size_t sent = 0;
    int zero_returns = 0;
    while (sent < total) {
      const size_t n = send_from(sent);
      if (n > 0) {
        sent += n;
        continue;
      }
      if (++zero_returns >= 3) break;
      PauseAfterZeroTransfer();
    }
    return sent;
  }

 private:
  size_t ServeReadAhead(uint8_t*& buffer, size_t& count);
  std::vector<uint8_t> read_ahead_;
  // Where the default `WriteGathered` joins what it sends.
  std::vector<uint8_t> joined_;
  size_t read_ahead_count_ = 0;
  size_t read_ahead_pos_ = 0;
};

// An application's own transport. Every operation must be overridden except the notifications.
class TMyIOHandler {
 public:
  virtual ~TMyIOHandler() = default;
  virtual intptr_t Connect(const std::string& host, int port, const std::string& ca_file,
                           const std::string& cert_file, const std::string& key_file) = 0;
  virtual void Disconnect(intptr_t handle) = 0;
  virtual size_t Read(intptr_t handle, uint8_t* buffer, size_t count) = 0;
  virtual size_t Write(intptr_t handle, const uint8_t* buffer, size_t count) = 0;
  virtual int GetTimeout(intptr_t handle) = 0;
  virtual void SetTimeout(intptr_t handle, int seconds) = 0;
  // Switches an open handle to TLS.
  virtual void StartTLS(intptr_t handle) = 0;
  // Called when a connection starts and stops using the handler.
  virtual void RegisterClient(void* /*client*/) {}
  virtual void UnRegisterClient(void* /*client*/) {}
  // Shown in the session's host info ("<host> via <name>").
  virtual std::string ClassName() const { return "TMyIOHandler"; }
};

class TMySqlVioHandler : public TMySqlVio {
 public:
  // `handler` must not be null (construction fails otherwise); it is not owned.
  TMySqlVioHandler(std::string host, std::string key_file, std::string cert_file,
                   std::string ca_file, TMyIOHandler* handler, int port);
  ~TMySqlVioHandler() override;

  int GetTimeout() const override;
  void SetTimeout(int seconds) override;
  size_t ReadRaw(uint8_t* buffer, size_t count) override;
  size_t WriteRaw(const uint8_t* buffer, size_t count) override;
  void Connect() override;
  void Close() override;
  size_t Read(uint8_t* buffer, size_t count) override;
  size_t Write(const uint8_t* buffer, size_t count) override;
  void StartTLS();

 private:
  std::string host_, key_file_, cert_file_, ca_file_;
  TMyIOHandler* handler_;
  int port_;
  intptr_t handle_ = 0;
  int timeout_ = 0;
};

}  // namespace zel
