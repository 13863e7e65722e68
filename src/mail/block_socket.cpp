/*
 * Wraps a POSIX TCP descriptor with blocking sends and receives, name resolution with an
 * address-family choice, and a bounded connect. Each public operation clears the error, records
 * failures with SetLastError, and ends in ExceptCheck, which reports the error through OnStatus
 * and throws when RaiseExcept is set. Reading goes through DoReceivePacket: it first hands out
 * buffer_, which holds data ReceiveUntil read past its terminator, and only then reads the
 * connection. TTcpBlockingSocket routes raw sends, receives and pending counts through a TLS
 * plug-in. The plug-in is made by a process-wide factory when the socket is constructed.
 */
#include "mail/block_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "mail/socket_error_text.h"
#include "mail/socket_line_end.h"
#include "platform/host_lookup.h"
#include "platform/socket_errors.h"
#include "platform/timed_connect.h"

namespace zel {
namespace {

// Most data drained from the peer while disconnecting; a peer that keeps sending is cut off.
constexpr std::size_t kMaxDrainBytes = 1 << 20;

// Monotonic milliseconds for bandwidth pacing and the ReceiveUntil deadline, so wall-clock changes
// do not shift either.
std::int64_t TickMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Writing to a connection the peer has closed must give an error number, not end the process:
// the process ignores SIGPIPE from the first socket on, as the target platform does by nature.
void IgnoreBrokenPipeOnce() {
  static std::once_flag once;
  // call_once sets the handler exactly once, even when the first sockets are created on several
  // threads at the same time.
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Four dot-separated decimal numbers from 0 to 255, digits only.
bool IsIp4Literal(const std::string& host) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t digits = 0;
    int value = 0;
    while (i < host.size() && host[i] >= '0' && host[i] <= '9') {
      value = value * 10 + (host[i] - '0');
      if (++digits > 3) return false;
      ++i;
    }
    if (digits == 0 || value > 255) return false;
    ++parts;
    if (i == host.size()) return parts == 4;
    if (host[i] != '.' || parts == 4) return false;
    ++i;
  }
}

bool IsIp6Literal(const std::string& host) {
  in6_addr address{};
  return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// Gives "address:port" with no brackets for IPv6, e.g. "::1:25". An unknown family gives ":0".
std::string AddressText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  int port = 0;
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  return std::string(text) + ":" + std::to_string(port);
}

}  // namespace

TBlockingSocket::TBlockingSocket() = default;

TBlockingSocket::~TBlockingSocket() { CloseHandle(); }

void TBlockingSocket::ResetLastError() {
  last_error_ = 0;
  last_error_text_.clear();
}

std::string TBlockingSocket::GetErrorDesc(int error_code) { return zel::GetErrorDesc(error_code); }

std::string TBlockingSocket::GetErrorDescEx() const { return GetErrorDesc(last_error_); }

// Would-block and in-progress are not treated as errors. Otherwise the hook gets "code,text", and
// the caller either catches the exception or reads the recorded error.
void TBlockingSocket::ExceptCheck() {
  last_error_text_ = GetErrorDescEx();
  if (last_error_ == 0 || last_error_ == kWsaEWOULDBLOCK || last_error_ == kWsaEINPROGRESS) return;
  DoStatus(THookSocketReason::HR_Error, std::to_string(last_error_) + "," + last_error_text_);
  if (RaiseExcept) {
    char message[512];
    std::snprintf(message, sizeof message, "TCP/IP Socket error %d: %s", last_error_,
                  last_error_text_.c_str());
    throw EBlockSocketError(last_error_, last_error_text_, message);
  }
}

void TBlockingSocket::DoStatus(THookSocketReason reason, const std::string& value) {
  if (OnStatus) OnStatus(*this, reason, value);
}

std::string TBlockingSocket::LocalHostName() {
  char name[256] = {};
  // The buffer is zeroed and one byte is held back, so the name stays terminated even if it is
  // truncated.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "127.0.0.1";
  return name;
}

bool TBlockingSocket::Resolve(const std::string& host, const std::string& port,
                              sockaddr_storage& address, unsigned& address_length) {
  DoStatus(THookSocketReason::HR_ResolvingBegin, host + ":" + port);
  int family = AF_UNSPEC;
  // Before a socket exists, a literal address picks its own family. A fixed family restricts the
  // lookup, and an existing socket left at SF_Any leaves the family open.
  if (handle_ < 0 && family_ == TSocketFamily::SF_Any) {
    if (IsIp4Literal(host))
      family = AF_INET;
    else if (IsIp6Literal(host))
      family = AF_INET6;
  } else if (family_ == TSocketFamily::SF_IP4) {
    family = AF_INET;
  } else if (family_ == TSocketFamily::SF_IP6) {
    family = AF_INET6;
  }
  int tries[2] = {family, AF_UNSPEC};
  int try_count = 1;
  // With no family chosen, both are tried in PreferIP4 order; a name resolving only to IPv6 still
  // succeeds on the second try.
  if (family == AF_UNSPEC) {
    tries[0] = PreferIP4 ? AF_INET : AF_INET6;
    tries[1] = PreferIP4 ? AF_INET6 : AF_INET;
    try_count = 2;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  const char* node = host.c_str();
  // The wildcard texts become a passive lookup with no host, which yields the any-address for
  // binding.
  if (host == "0.0.0.0" || host == "::0") {
    node = nullptr;
    hints.ai_flags |= AI_PASSIVE;
  } else if (host == "127.0.0.1" || host == "::1") {
    node = nullptr;
  }
  // The lookup shares the connect's wait (25 s when none is set): a resolver that does not answer
  // costs no more than a server that does not.
  const int wait_ms = ConnectionTimeout > 0 ? ConnectionTimeout : kDefaultConnectWaitSeconds * 1000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  int error = 0;
  for (int i = 0; i < try_count; ++i) {
    hints.ai_family = tries[i];
    errno = 0;
    HostLookup found;
    // Without a host name, the plain call is made; names go through LookUpHost, bounded by what is
    // left of the shared deadline.
    if (node == nullptr) {
      addrinfo* list = nullptr;
      found.Error = getaddrinfo(node, port.c_str(), &hints, &list);
      found.Addresses.reset(list);
    } else {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      // At least 1 ms, so a deadline already spent still passes a positive wait.
      found = LookUpHost(host, port, hints, static_cast<int>(std::max<int64_t>(left, 1)));
    }
    if (found.Error == 0 && found.Addresses) {
      const addrinfo* first = found.Addresses.get();
      std::memset(&address, 0, sizeof address);
      std::memcpy(&address, first->ai_addr, first->ai_addrlen);
      address_length = static_cast<unsigned>(first->ai_addrlen);
      DoStatus(THookSocketReason::HR_ResolvingEnd, AddressText(address));
      return true;
    }
    error = found.TimedOut ? kWsaTRY_AGAIN : SocketErrorFromResolver(found.Error, errno);
    // A timeout ends the loop, because the second family would share an exhausted deadline.
    if (found.TimedOut) break;
  }
  // With no error code gathered, the failure is reported as host-not-found.
  SetLastError(error != 0 ? error : kWsaHOST_NOT_FOUND);
  return false;
}

bool TBlockingSocket::CreateSocketFor(int family) {
  IgnoreBrokenPipeOnce();
  // SOCK_CLOEXEC keeps the descriptor out of processes started by exec.
  handle_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (handle_ < 0) {
    SetLastError(SocketErrorFromErrno(errno));
    return false;
  }
  // Records the actual family, so later Resolve calls on this socket look up only that family.
  family_ = family == AF_INET6 ? TSocketFamily::SF_IP6 : TSocketFamily::SF_IP4;
  DoStatus(THookSocketReason::HR_SocketCreate, family == AF_INET6 ? "IPv6" : "IPv4");
  if (OnCreateSocket) OnCreateSocket(*this);
  return true;
}

// Takes over an open descriptor, which the destructor later closes. Read-ahead and line-end state
// are cleared so nothing from the previous connection carries over.
void TBlockingSocket::AttachHandle(int handle) {
  CloseHandle();
  IgnoreBrokenPipeOnce();
  handle_ = handle;
  buffer_.clear();
  last_cr_ = last_lf_ = false;
  ResetLastError();
}

void TBlockingSocket::BindLocal(const std::string& ip, const std::string& port) {
  ResetLastError();
  // Binding to any address and port with no socket yet does nothing. The socket is created later
  // by ConnectSocket, for whichever family the host resolves to.
  if (handle_ < 0 && family_ == TSocketFamily::SF_Any && ip == "0.0.0.0" && port == "0") return;
  sockaddr_storage address{};
  unsigned length = 0;
  if (Resolve(ip, port, address, length)) {
    if (handle_ >= 0 || CreateSocketFor(address.ss_family)) {
      if (::bind(handle_, reinterpret_cast<sockaddr*>(&address), length) != 0)
        SetLastError(SocketErrorFromErrno(errno));
      // The local address is read even when bind failed, and the status hook still fires.
      sockaddr_storage local{};
      socklen_t local_length = sizeof local;
      if (getsockname(handle_, reinterpret_cast<sockaddr*>(&local), &local_length) == 0)
        local_address_ = AddressText(local);
      DoStatus(THookSocketReason::HR_Bind, ip + ":" + port);
    }
  }
  ExceptCheck();
}

void TBlockingSocket::ConnectSocket(const std::string& host, const std::string& port) {
  ResetLastError();
  sockaddr_storage address{};
  unsigned length = 0;
  if (Resolve(host, port, address, length)) {
    // Reuses the descriptor made by BindLocal when there is one; otherwise creates one for the
    // resolved family.
    if (handle_ >= 0 || CreateSocketFor(address.ss_family)) {
      const auto* target = reinterpret_cast<const sockaddr*>(&address);
      // Bounded also when no timeout is set: a peer that drops connection attempts would otherwise
      // hold the caller for the system's minutes of retries.
      const int wait_ms =
          ConnectionTimeout > 0 ? ConnectionTimeout : kDefaultConnectWaitSeconds * 1000;
      const int error = ConnectWithin(handle_, target, length, wait_ms);
      if (error != 0) SetLastError(SocketErrorFromErrno(error));
      if (last_error_ == 0) {
        sockaddr_storage peer{};
        socklen_t peer_length = sizeof peer;
        if (getsockname(handle_, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0)
          local_address_ = AddressText(peer);
        peer_length = sizeof peer;
        if (getpeername(handle_, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0)
          remote_address_ = AddressText(peer);
      }
    }
    // Read-ahead and line-end state are cleared whether or not the connect succeeded.
    buffer_.clear();
    last_cr_ = last_lf_ = false;
  }
  ExceptCheck();
  // Reached only when ExceptCheck does not throw, so a raised connect error skips HR_Connect.
  DoStatus(THookSocketReason::HR_Connect, host + ":" + port);
}

void TBlockingSocket::CloseHandle() {
  if (handle_ < 0) return;
  ::close(handle_);
  handle_ = -1;
}

void TBlockingSocket::Disconnect() {
  // Only a healthy connection is half-closed and drained. Draining uses zero waits and stops after
  // kMaxDrainBytes or the first error.
  if (handle_ >= 0 && last_error_ == 0) {
    ::shutdown(handle_, SHUT_WR);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::size_t drained = 0;
    while (drained < kMaxDrainBytes && (!buffer_.empty() || PendingBytes() > 0)) {
      drained += DoReceivePacket(0).size();
      if (last_error_ != 0) break;
    }
  }
  ResetLastError();
  buffer_.clear();
  last_cr_ = last_lf_ = false;
  CloseHandle();
  // Restores the user-set family, so the next connection is not tied to the one the last socket
  // happened to get.
  family_ = family_assigned_;
  DoStatus(THookSocketReason::HR_SocketClose, "");
}

// At 1000 bytes per second, a 500-byte chunk moves next_tick to 500 ms past now. A call before
// then sleeps the rest, and a late call counts from now, so idle time earns no credit.
void TBlockingSocket::LimitBandwidth(int max_per_second, std::int64_t& next_tick, int length) {
  if (max_per_second <= 0) return;
  const std::int64_t now = TickMs();
  if (next_tick > now) std::this_thread::sleep_for(std::chrono::milliseconds(next_tick - now));
  next_tick = std::max(now, next_tick) + static_cast<std::int64_t>(length) * 1000 / max_per_second;
}

int TBlockingSocket::SendRaw(const char* buffer, int length) {
  while (true) {
    // MSG_NOSIGNAL suppresses SIGPIPE on this call; a partial count is returned as is for
    // SendBlock to continue.
    const ssize_t sent = ::send(handle_, buffer, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<int>(sent);
    if (errno == EINTR) continue;
    SetLastError(SocketErrorFromErrno(errno));
    return -1;
  }
}

int TBlockingSocket::RecvRaw(char* buffer, int length) {
  while (true) {
    const ssize_t got = ::recv(handle_, buffer, static_cast<std::size_t>(length), 0);
    if (got > 0) return static_cast<int>(got);
    // An orderly close by the peer is reported as a reset with 0 bytes.
    if (got == 0) {
      SetLastError(kWsaECONNRESET);
      return 0;
    }
    if (errno == EINTR) continue;
    SetLastError(SocketErrorFromErrno(errno));
    return -1;
  }
}

int TBlockingSocket::SendBlock(const char* buffer, int length) {
  ResetLastError();
  int sent = 0;
  // 150000 bytes with the 65536 default go out as 65536, 65536 and 18928, each paced by
  // LimitBandwidth.
  const int chunk_limit = SendMaxChunk > 0 ? SendMaxChunk : 65536;
  while (sent < length) {
    const int chunk = std::min(chunk_limit, length - sent);
    LimitBandwidth(MaxSendBandwidth, next_send_tick_, chunk);
    int done = SendRaw(buffer + sent, chunk);
    // On a non-blocking descriptor, waits up to NonblockSendTimeout for room and retries the chunk
    // once. A plain timeout becomes ETIMEDOUT.
    if (done < 0 && last_error_ == kWsaEWOULDBLOCK) {
      if (Wait(true, NonblockSendTimeout)) {
        ResetLastError();
        done = SendRaw(buffer + sent, chunk);
      } else if (last_error_ == kWsaEWOULDBLOCK || last_error_ == 0) {
        SetLastError(kWsaETIMEDOUT);
      }
    }
    if (last_error_ != 0 || done <= 0) break;
    if (OnMonitor) OnMonitor(*this, true, buffer + sent, done);
    sent += done;
    sent_bytes_ += static_cast<std::uint64_t>(done);
    DoStatus(THookSocketReason::HR_WriteCount, std::to_string(done));
  }
  ExceptCheck();
  // On failure, returns the bytes sent before it, which is the partial count when RaiseExcept is
  // off.
  return sent;
}

std::string TBlockingSocket::ReadChunk(int length) {
  // The pacing charges the requested length, not the bytes received.
  length = std::clamp(length, 1, kMaxReceiveChunk);
  LimitBandwidth(MaxRecvBandwidth, next_recv_tick_, length);
  std::string data(static_cast<std::size_t>(length), '\0');
  const int got = RecvRaw(data.data(), length);
  if (got <= 0) return {};
  data.resize(static_cast<std::size_t>(got));
  recv_bytes_ += static_cast<std::uint64_t>(got);
  DoStatus(THookSocketReason::HR_ReadCount, std::to_string(got));
  // OnMonitor sees the bytes as received, before OnReadFilter may change them.
  if (OnMonitor) OnMonitor(*this, false, data.data(), got);
  if (OnReadFilter) OnReadFilter(*this, data);
  return data;
}

int TBlockingSocket::ReceiveBlock(char* buffer, int length) {
  ResetLastError();
  int copied = 0;
  if (length > 0) {
    // One read straight from the connection, with no wait beyond the blocking recv. Bytes held in
    // buffer_ are not consulted, and fewer than length may arrive.
    const std::string data = ReadChunk(length);
    copied = static_cast<int>(std::min<std::size_t>(data.size(), static_cast<std::size_t>(length)));
    std::memcpy(buffer, data.data(), static_cast<std::size_t>(copied));
  }
  ExceptCheck();
  return copied;
}

int TBlockingSocket::PendingBytes() {
  if (handle_ < 0) return 0;
  int readable = 0;
  if (ioctl(handle_, FIONREAD, &readable) != 0) return 0;
  // A failed ioctl counts as nothing pending; the count is capped at one receive chunk.
  return std::clamp(readable, 0, kMaxReceiveChunk);
}

std::string TBlockingSocket::DoReceivePacket(int timeout_ms) {
  std::string result;
  // Read-ahead is handed out whole before the connection is touched, so the data order is kept.
  if (!buffer_.empty()) {
    result.swap(buffer_);
  } else {
    std::this_thread::yield();
    const int pending = PendingBytes();
    if (pending > 0) {
      result = ReadChunk(pending);
    } else if (Wait(false, timeout_ms)) {
      const int readable = PendingBytes();
      // Readable with zero bytes pending means the peer closed, reported as a reset.
      if (readable == 0)
        SetLastError(kWsaECONNRESET);
      else
        result = ReadChunk(readable);
    } else if (last_error_ == 0) {
      SetLastError(kWsaETIMEDOUT);
    }
  }
  if (ConvertLineEnd && !result.empty()) {
    // If the previous line ended in a lone CR and this packet starts with LF (or the reverse),
    // that byte is the rest of the split line end and is dropped.
    if ((last_cr_ && result.front() == '\n') || (last_lf_ && result.front() == '\r'))
      result.erase(0, 1);
    last_cr_ = last_lf_ = false;
  }
  return result;
}

std::string TBlockingSocket::ReceivePacket(int timeout_ms) {
  ResetLastError();
  std::string result = DoReceivePacket(timeout_ms);
  ExceptCheck();
  return result;
}

std::string TBlockingSocket::ReceiveUntil(int timeout_ms, std::string_view terminator) {
  ResetLastError();
  // An empty terminator returns at once without reading.
  if (terminator.empty()) return {};
  const bool line_mode = ConvertLineEnd && terminator == "\r\n";
  const std::size_t limit =
      static_cast<std::size_t>(MaxLineLength > 0 ? MaxLineLength : kDefaultLineLimit);
  std::string data;
  std::size_t scan_from = 0;
  int remaining = timeout_ms;
  const std::int64_t started = TickMs();
  TLineEnd end;
  while (true) {
    data += DoReceivePacket(remaining);
    if (last_error_ != 0) break;
    end = FindLineEnd(std::string_view(data).substr(scan_from), line_mode, terminator);
    if (end.Found) end.Position += scan_from;
    // The limit applies to the line itself: a short line followed by more data still succeeds.
    if (end.Found ? end.Position > limit : data.size() > limit) {
      end.Found = false;
      SetLastError(kWsaENOBUFS);
      break;
    }
    if (end.Found) break;
    // Only the tail that may hold the start of a split terminator is scanned again.
    scan_from = data.size() >= terminator.size() ? data.size() - terminator.size() + 1 : 0;
    // Without the inter-packet timeout the wait bounds the whole line, however it trickles in.
    if (!InterPacketTimeout && timeout_ms >= 0) {
      // With a 5000 ms timeout and 1200 ms elapsed, the next wait gets 3800 ms. A negative timeout
      // skips this block and is passed on unchanged.
      remaining =
          static_cast<int>(timeout_ms - std::min<std::int64_t>(timeout_ms, TickMs() - started));
      if (remaining <= 0) {
        SetLastError(kWsaETIMEDOUT);
        break;
      }
    }
  }
  std::string line;
  if (last_error_ == 0 && end.Found) {
    line = data.substr(0, end.Position);
    // Bytes after the terminator go back in front of buffer_, where the next receive returns them
    // first.
    buffer_ = data.substr(end.Position + end.Length) + buffer_;
    if (line_mode) {
      last_cr_ = end.LoneCrAtEnd;
      last_lf_ = end.LoneLfAtEnd;
    }
  } else {
    // On failure, all data read is kept in buffer_ and an empty line is returned, so no bytes are
    // lost.
    buffer_ = data + buffer_;
  }
  ExceptCheck();
  return line;
}

bool TBlockingSocket::PollOnce(bool for_write, int timeout_ms) {
  pollfd entry{};
  entry.fd = handle_;
  entry.events = for_write ? POLLOUT : POLLIN;
  while (true) {
    // A signal restarts the poll with the full timeout. Hang-up and error events also count as
    // ready, so the following read is the one that finds the error.
    const int rc = ::poll(&entry, 1, timeout_ms);
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno == EINTR) continue;
    SetLastError(SocketErrorFromErrno(errno));
    return false;
  }
}

bool TBlockingSocket::Wait(bool for_write, int timeout_ms) {
  if (handle_ < 0) {
    SetLastError(kWsaENOTSOCK);
    return false;
  }
  bool ready = false;
  // With HeartbeatRate 1000 and a 2500 ms timeout, polls last 1000, 1000 and 500 ms, with
  // OnHeartbeat after the first two. A negative timeout polls in slices until ready or stopped.
  if (HeartbeatRate <= 0 || timeout_ms == 0) {
    ready = PollOnce(for_write, timeout_ms);
  } else {
    int left = timeout_ms;
    while (true) {
      const int slice = left < 0 ? HeartbeatRate : std::min(left, HeartbeatRate);
      ready = PollOnce(for_write, slice);
      if (ready || last_error_ != 0) break;
      if (left >= 0) {
        left -= slice;
        if (left <= 0) break;
      }
      if (OnHeartbeat) OnHeartbeat(*this);
      // StopFlag, for example set by a heartbeat handler, ends the wait as not ready and is
      // cleared for the next wait.
      if (StopFlag) {
        StopFlag = false;
        break;
      }
    }
  }
  if (ready)
    DoStatus(for_write ? THookSocketReason::HR_CanWrite : THookSocketReason::HR_CanRead, "");
  return ready;
}

bool TBlockingSocket::WaitReadable(int timeout_ms) {
  ResetLastError();
  const bool ready = Wait(false, timeout_ms);
  ExceptCheck();
  return ready;
}

bool TBlockingSocket::WaitWritable(int timeout_ms) {
  ResetLastError();
  const bool ready = Wait(true, timeout_ms);
  ExceptCheck();
  return ready;
}

// ---- TCP socket with the TLS plug-in ----

namespace {

std::unique_ptr<TTlsPlugin> CreateTlsNone(TTcpBlockingSocket& socket) {
  return std::make_unique<TTlsNone>(socket);
}

// The factory is read once per socket, at construction. Storing a new one affects only sockets
// built afterward.
std::atomic<TTlsPluginClass> g_tls_plugin_class{&CreateTlsNone};

}  // namespace

void SetTlsPluginClass(TTlsPluginClass plugin_class) {
  // Null restores the plain factory.
  g_tls_plugin_class.store(plugin_class != nullptr ? plugin_class : &CreateTlsNone);
}

TTlsPluginClass GetTlsPluginClass() { return g_tls_plugin_class.load(); }

TTcpBlockingSocket::TTcpBlockingSocket() : tls_(GetTlsPluginClass()(*this)) {}

TTcpBlockingSocket::~TTcpBlockingSocket() {
  // The plug-in's connection object refers to the descriptor: free it before the close.
  tls_.reset();
}

void TTcpBlockingSocket::ConnectSocket(const std::string& host, const std::string& port) {
  TBlockingSocket::ConnectSocket(host, port);
  // Runs only after a successful connect; with RaiseExcept set, a failed one has already thrown.
  if (SocketError() == 0 && OnAfterConnect) OnAfterConnect(*this);
}

void TTcpBlockingSocket::StartClientTls() {
  ResetLastError();
  // A failed handshake records ETIMEDOUT when it timed out, otherwise error 10091, whose text
  // GetErrorDescEx takes from the plug-in.
  if (!tls_->Connect()) SetLastError(tls_->HandshakeTimedOut() ? kWsaETIMEDOUT : 10091);
  ExceptCheck();
}

void TTcpBlockingSocket::Disconnect() {
  // TLS is closed first, before the TCP half-close and drain of the base class.
  if (tls_->TlsEnabled()) tls_->Shutdown();
  TBlockingSocket::Disconnect();
}

int TTcpBlockingSocket::PendingBytes() {
  if (tls_->TlsEnabled()) {
    // Bytes the plug-in already holds do not show in FIONREAD, so they are counted first.
    const int waiting = tls_->WaitingData();
    if (waiting > 0) return std::min(waiting, kMaxReceiveChunk);
  }
  return TBlockingSocket::PendingBytes();
}

std::string TTcpBlockingSocket::GetErrorDescEx() const {
  // Error 10091 is described with the plug-in's text when it has an error and a non-empty text;
  // otherwise the base description is used.
  if (SocketError() == 10091 && tls_->TlsError() != 0 && !tls_->TlsErrorText().empty())
    return tls_->TlsErrorText();
  return TBlockingSocket::GetErrorDescEx();
}

int TTcpBlockingSocket::SendRaw(const char* buffer, int length) {
  if (!tls_->TlsEnabled()) return TBlockingSocket::SendRaw(buffer, length);
  const int sent = tls_->Send(buffer, length);
  // With TLS, zero bytes sent also counts as failure, recorded as error 10091.
  if (sent <= 0) {
    SetLastError(10091);
    return -1;
  }
  return sent;
}

int TTcpBlockingSocket::RecvRaw(char* buffer, int length) {
  if (!tls_->TlsEnabled()) return TBlockingSocket::RecvRaw(buffer, length);
  const int got = tls_->Recv(buffer, length);
  // Only a negative result is an error; zero without a peer close returns 0 and no error.
  if (got < 0) {
    SetLastError(10091);
    return -1;
  }
  // A peer that ended TLS sends nothing more: report the closed connection now rather than after
  // the next wait, which lasts until the peer also closes the TCP connection.
  if (got == 0 && tls_->PeerClosed()) SetLastError(kWsaECONNRESET);
  return got;
}

}  // namespace zel
