// A scripted TCP peer on loopback for the wire cases a real server cannot be made to produce:
// replies split byte by byte, garbage, lines without CR LF, endless lines, silence, a close in the
// middle of the dialogue. The peer listens on 127.0.0.1 (a free port chosen by the system) and
// serves up to `connections` connections one after the other on its own thread, running the
// script once per connection. Every read of the peer gives up after a few seconds, so a broken
// test fails instead of hanging.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zel::test {

// One accepted connection as the script sees it.
class PeerLink {
 public:
  explicit PeerLink(int fd) : fd_(fd) {}

  // Sends every byte; false when the client has gone.
  bool Send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // The next CR LF-terminated line without its CR LF; `closed` is set (and "" returned) when the
  // client closed or nothing arrived within the wait.
  std::string ReadLine() { return ReadUntil("\r\n"); }

  std::string ReadUntil(std::string_view terminator) {
    while (true) {
      const std::size_t at = pending_.find(terminator);
      if (at != std::string::npos) {
        std::string line = pending_.substr(0, at);
        pending_.erase(0, at + terminator.size());
        return line;
      }
      if (!ReadMore()) return {};
    }
  }

  // Waits until the client closes (or the wait runs out), keeping what arrives.
  void ReadUntilClosed() {
    while (ReadMore()) {
    }
  }

  bool closed() const { return closed_; }
  // Every byte the client sent on this connection.
  const std::string& received() const { return received_; }
  int fd() const { return fd_; }

 private:
  bool ReadMore() {
    if (closed_) return false;
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, 5000) <= 0) {
      closed_ = true;
      return false;
    }
    char chunk[4096];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) {
      closed_ = true;
      return false;
    }
    pending_.append(chunk, static_cast<std::size_t>(got));
    received_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  int fd_;
  bool closed_ = false;
  std::string pending_;
  std::string received_;
};

class ScriptedPeer {
 public:
  using Script = std::function<void(PeerLink&)>;

  explicit ScriptedPeer(Script script, int connections = 1) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("scripted peer: cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, connections] { Serve(connections); });
  }

  ~ScriptedPeer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string Port() const { return std::to_string(port_); }
  int Accepted() const { return accepted_; }
  // The bytes the client sent, one entry per served connection.
  std::vector<std::string> Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  void Serve(int connections) {
    for (int served = 0; served < connections && !stop_;) {
      pollfd entry{listener_, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      ++accepted_;
      ++served;
      PeerLink link(fd);
      script_(link);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(link.received());
      }
      ::close(fd);
    }
  }

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  std::thread thread_;
};

// A server that answers each command by its first word, upper-cased ("EHLO", "MAIL", "RCPT",
// "DATA", "QUIT", "AUTH", ...), from `answers`; "greeting" is sent on connect and "." answers the
// message that follows a "354" reply up to its lone dot. A missing word gets "500 5.5.1 unknown";
// an empty answer means silence, and the answer "<close>" hangs up. Every line the client sent
// (message lines included) lands in `lines`.
inline ScriptedPeer::Script AnsweringServer(std::map<std::string, std::string> answers,
                                            std::shared_ptr<std::vector<std::string>> lines) {
  return [answers = std::move(answers), lines](PeerLink& link) {
    const auto answer = [&](const std::string& key) {
      const auto found = answers.find(key);
      const std::string reply = found == answers.end() ? "500 5.5.1 unknown\r\n" : found->second;
      if (reply == "<close>") return false;
      if (!reply.empty()) link.Send(reply);
      return true;
    };
    if (!answer("greeting")) return;
    while (true) {
      const std::string line = link.ReadLine();
      if (link.closed()) return;
      lines->push_back(line);
      std::string word = line.substr(0, line.find(' '));
      for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (!answer(word)) return;
      const auto data = answers.find(word);
      if (word == "DATA" && data != answers.end() && data->second.rfind("354", 0) == 0) {
        while (true) {
          const std::string body = link.ReadLine();
          if (link.closed()) return;
          lines->push_back(body);
          if (body == ".") break;
        }
        if (!answer(".")) return;
      }
    }
  };
}

// A loopback port with nothing listening on it (bound once, then released).
inline std::string UnusedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return std::to_string(ntohs(address.sin_port));
}

}  // namespace zel::test
