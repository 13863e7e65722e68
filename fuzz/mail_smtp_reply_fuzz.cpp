// Fuzzes what an SMTP server can send: the reply parsers on every line of the input, and the
// client's whole reply reading (line ends, continuation lines, line and reply bounds, enhanced
// codes) over a socket pair whose far end delivers the input and then closes.
//
// The first input byte picks the reading options (line-end conversion, a small line bound) and the
// delivery: all at once, or one byte at a time (a thread hands over the next byte only when the
// client has taken the last), with a short reply timeout. Besides the sanitizers it checks that a
// reply read ends within its timeout as a whole, however the bytes trickle in. The rest of the
// input is the server's byte stream.
#include <sys/socket.h>
#include <unistd.h>

#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mail/smtp_client.h"
#include "mail/smtp_reply.h"
#include "mail/socket_line_end.h"

namespace {

void ParseLines(std::string_view stream) {
  std::vector<std::string> lines;
  while (!stream.empty()) {
    const zel::TLineEnd end = zel::FindLineEnd(stream, true, "\r\n");
    const std::size_t length = end.Found ? end.Position : stream.size();
    const std::string_view line = stream.substr(0, length);
    lines.emplace_back(line);
    (void)zel::ParseReplyCode(line);
    (void)zel::IsContinuationLine(line);
    (void)zel::ParseEnhancedCode(line);
    (void)zel::IntegerValueOrZero(line);
    stream.remove_prefix(end.Found ? end.Position + end.Length : stream.size());
  }
  const auto caps = zel::CapabilitiesFromReply(lines);
  (void)zel::FindCapability(caps, "AUTH ");
  (void)zel::FindCapability(caps, "SIZE");
}

// Writes the stream one byte at a time, each once the reader has taken the one before (or after
// 20 ms at most), then closes its end.
void Trickle(int fd, int reader_fd, std::string_view stream, const std::atomic<bool>& stop) {
  for (char byte : stream) {
    if (stop || write(fd, &byte, 1) != 1) break;
    for (int spin = 0; spin < 2000 && !stop; ++spin) {
      int unread = 0;
      if (ioctl(reader_fd, FIONREAD, &unread) != 0 || unread == 0) break;
      std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 100000) return 0;
  const std::uint8_t options = data[0];
  const bool trickle = (options & 4) != 0;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (trickle && stream.size() > 2000) return 0;  // a byte at a time is slow; short streams do
  ParseLines(stream);

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  std::atomic<bool> stop{false};
  std::thread writer;
  if (trickle) {
    writer = std::thread(Trickle, ends[1], ends[0], stream, std::cref(stop));
  } else {
    int buffer = 1 << 18;
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    std::size_t written = 0;
    while (written < stream.size()) {
      const ssize_t n = write(ends[1], stream.data() + written, stream.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    close(ends[1]);
  }

  static zel::TSmtpClient* client = new zel::TSmtpClient();
  // All at once, the close ends the stream; a byte at a time, the timeout bounds each reply.
  client->Timeout = trickle ? 30 : 1000;
  client->Sock().ConvertLineEnd = (options & 1) == 0;
  client->Sock().MaxLineLength = (options & 2) != 0 ? 64 : 0;
  client->Sock().AttachHandle(ends[0]);
  for (int reply = 0; reply < 10000; ++reply) {
    const auto started = std::chrono::steady_clock::now();
    const int code = client->ReadReply();
    const auto took = std::chrono::steady_clock::now() - started;
    if (code < 0 || code > 999) __builtin_trap();
    if (client->FullResult().empty() ||
        client->FullResult().size() > zel::TSmtpClient::kMaxReplyLines)
      __builtin_trap();
    // The whole reply within its timeout, with room for a busy machine.
    if (took > std::chrono::milliseconds(client->Timeout + 2000)) __builtin_trap();
    if (client->Sock().SocketError() != 0) break;
  }
  stop = true;
  client->Sock().Disconnect();
  if (writer.joinable()) writer.join();
  return 0;
}
