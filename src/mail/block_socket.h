// One TCP connection wrapped in blocking calls with timeouts, for the line-oriented mail dialogue.
//
// TBlockingSocket owns the system socket, a receive buffer (bytes read but not yet consumed) and an
// error state: every operation clears `SocketError`/`SocketErrorText` on entry and records the
// Windows socket error number of its failure (platform/socket_errors.h) and its description
// (`GetErrorDesc`). Nothing raises on network failure unless `RaiseExcept` is set, in which case
// `EBlockSocketError` is thrown after the error is recorded. Progress is reported through
// `OnStatus` with the THookSocketReason values.
//
// Bounds: a single send call carries at most `SendMaxChunk` bytes, a single receive at most 65536.
// A line receive stops with 10055 once the accumulated line is longer than `MaxLineLength`, and
// when `MaxLineLength` is 0 once it is longer than `kDefaultLineLimit`, so a peer that never ends
// its line cannot make the buffer grow without limit.
//
// TTcpBlockingSocket adds the TLS plug-in (tls_plugin.h): once `StartClientTls` succeeds, sends and
// receives pass through it. A socket object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mail/tls_plugin.h"
#include "platform/exceptions.h"

struct sockaddr_storage;

namespace zel {

enum class TSocketFamily { SF_Any, SF_IP4, SF_IP6 };

enum class THookSocketReason {
  HR_ResolvingBegin,
  HR_ResolvingEnd,
  HR_SocketCreate,
  HR_SocketClose,
  HR_Bind,
  HR_Connect,
  HR_CanRead,
  HR_CanWrite,
  HR_Listen,
  HR_Accept,
  HR_ReadCount,
  HR_WriteCount,
  HR_Wait,
  HR_Error
};

class EBlockSocketError : public Exception {
 public:
  EBlockSocketError(int error_code, const std::string& error_message, const std::string& message)
      : Exception(message), ErrorCode(error_code), ErrorMessage(error_message) {}
  int ErrorCode;
  std::string ErrorMessage;
};

class TBlockingSocket {
 public:
  // Upper bound of an accumulated line while `MaxLineLength` is 0 (1 MiB).
  static constexpr int kDefaultLineLimit = 1 << 20;
  // Largest single receive, and the cap of the readable-byte count.
  static constexpr int kMaxReceiveChunk = 65536;

  TBlockingSocket();
  virtual ~TBlockingSocket();
  TBlockingSocket(const TBlockingSocket&) = delete;
  TBlockingSocket& operator=(const TBlockingSocket&) = delete;

  // Settings of the socket (defaults below).
  int Tag = 0;
  bool RaiseExcept = false;
  int MaxLineLength = 0;     // 0 = kDefaultLineLimit
  int MaxSendBandwidth = 0;  // bytes per second, 0 = unlimited
  int MaxRecvBandwidth = 0;
  void SetMaxBandwidth(int bytes_per_second) {
    MaxSendBandwidth = bytes_per_second;
    MaxRecvBandwidth = bytes_per_second;
  }
  bool ConvertLineEnd = false;
  TSocketFamily Family() const { return family_; }
  void SetFamily(TSocketFamily family) {
    family_ = family;
    family_assigned_ = family;
  }
  bool PreferIP4 = true;
  // True: a receive's timeout applies to each wait for data. False: it bounds the whole call (a
  // line that trickles in byte by byte still ends when the time is up).
  bool InterPacketTimeout = true;
  int SendMaxChunk = 65536;
  bool StopFlag = false;
  int NonblockSendTimeout = 15000;
  int ConnectionTimeout = 0;  // ms, for the lookup and the connect; 0 = 25 s
  std::function<void(TBlockingSocket&, THookSocketReason, const std::string&)> OnStatus;
  std::function<void(TBlockingSocket&, std::string&)> OnReadFilter;
  std::function<void(TBlockingSocket&)> OnCreateSocket;
  std::function<void(TBlockingSocket&, bool writing, const char* buffer, int length)> OnMonitor;
  std::function<void(TBlockingSocket&)> OnHeartbeat;
  int HeartbeatRate = 0;
  void* Owner = nullptr;

  // Error state of the last operation.
  int SocketError() const { return last_error_; }
  const std::string& SocketErrorText() const { return last_error_text_; }
  int Socket() const { return handle_; }
  std::string RemoteAddress() const { return remote_address_; }
  std::string LocalAddress() const { return local_address_; }
  std::uint64_t SentBytes() const { return sent_bytes_; }
  std::uint64_t RecvBytes() const { return recv_bytes_; }

  virtual void ConnectSocket(const std::string& host, const std::string& port);
  void BindLocal(const std::string& ip, const std::string& port);
  virtual void Disconnect();
  // Takes over an already connected stream descriptor (closing any current one); the socket then
  // owns it. For peers created in-process, such as one end of a socket pair.
  void AttachHandle(int handle);

  int SendBlock(const char* buffer, int length);
  int SendText(std::string_view text) {
    return SendBlock(text.data(), static_cast<int>(text.size()));
  }
  int ReceiveBlock(char* buffer, int length);
  std::string ReceivePacket(int timeout_ms);
  std::string ReceiveUntil(int timeout_ms, std::string_view terminator);
  std::string ReceiveLine(int timeout_ms) { return ReceiveUntil(timeout_ms, "\r\n"); }
  bool WaitReadable(int timeout_ms);
  bool WaitWritable(int timeout_ms);
  virtual int PendingBytes();
  // Bytes received but not yet consumed by a line or packet receive.
  const std::string& Buffer() const { return buffer_; }

  static std::string LocalHostName();
  static std::string GetErrorDesc(int error_code);
  virtual std::string GetErrorDescEx() const;

 protected:
  void ResetLastError();
  void SetLastError(int error_code) { last_error_ = error_code; }
  // Records the description, reports HR_Error and raises when RaiseExcept is set.
  void ExceptCheck();
  void DoStatus(THookSocketReason reason, const std::string& value);
  // Raw transfer of one block: plain socket here, the TLS plug-in on a TLS-enabled TCP socket.
  virtual int SendRaw(const char* buffer, int length);
  virtual int RecvRaw(char* buffer, int length);
  void CloseHandle();
  // One receive of at most `length` bytes, counted, monitored and filtered; empty when nothing
  // was received (the error, if any, is recorded).
  std::string ReadChunk(int length);
  // The bodies of the public receives, without the entry reset and the closing error check.
  std::string DoReceivePacket(int timeout_ms);
  bool Wait(bool for_write, int timeout_ms);

 private:
  bool Resolve(const std::string& host, const std::string& port, ::sockaddr_storage& address,
               unsigned& address_length);
  bool CreateSocketFor(int family);
  bool PollOnce(bool for_write, int timeout_ms);
  void LimitBandwidth(int max_per_second, std::int64_t& next_tick, int length);

  int handle_ = -1;
  TSocketFamily family_ = TSocketFamily::SF_Any;
  TSocketFamily family_assigned_ = TSocketFamily::SF_Any;
  std::string buffer_;
  bool last_cr_ = false;
  bool last_lf_ = false;
  int last_error_ = 0;
  std::string last_error_text_;
  std::string local_address_;
  std::string remote_address_;
  std::uint64_t sent_bytes_ = 0;
  std::uint64_t recv_bytes_ = 0;
  std::int64_t next_send_tick_ = 0;
  std::int64_t next_recv_tick_ = 0;
};

class TTcpBlockingSocket : public TBlockingSocket {
 public:
  TTcpBlockingSocket();
  ~TTcpBlockingSocket() override;

  // HTTP tunnel settings (kept for the owner; the mail path never sets them).
  std::string HTTPTunnelIP;
  std::string HTTPTunnelPort;
  std::string HTTPTunnelUser;
  std::string HTTPTunnelPass;
  int HTTPTunnelTimeout = 30000;
  std::function<void(TTcpBlockingSocket&)> OnAfterConnect;

  TTlsPlugin& SSL() { return *tls_; }
  const TTlsPlugin& SSL() const { return *tls_; }

  void ConnectSocket(const std::string& host, const std::string& port) override;
  // Client TLS handshake over the connected socket; failure gives 10091 and the TLS error text.
  void StartClientTls();
  void Disconnect() override;
  int PendingBytes() override;
  std::string GetErrorDescEx() const override;

 protected:
  int SendRaw(const char* buffer, int length) override;
  int RecvRaw(char* buffer, int length) override;

 private:
  std::unique_ptr<TTlsPlugin> tls_;
};

}  // namespace zel
