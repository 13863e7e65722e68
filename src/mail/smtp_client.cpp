#include "mail/smtp_client.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "mail/codecs.h"
#include "mail/smtp_auth.h"
#include "mail/tls_openssl.h"
#include "platform/ascii_case.h"

namespace zel {
namespace {

bool Is2xx(int code) { return code / 100 == 2; }

// The bound of a connect and of a TLS handshake when the socket has none of its own.
constexpr int kDefaultConnectTimeout = 60000;

// Gives the socket a bounded connect and handshake wait for the life of this object and puts
// back its own setting afterwards: a blocking connect could wait on a silent peer forever.
class BoundedConnectWait {
 public:
  BoundedConnectWait(TTcpBlockingSocket& sock, int reply_timeout)
      : sock_(sock), saved_(sock.ConnectionTimeout) {
    if (saved_ <= 0)
      sock_.ConnectionTimeout = reply_timeout > 0 ? reply_timeout : kDefaultConnectTimeout;
  }
  ~BoundedConnectWait() { sock_.ConnectionTimeout = saved_; }
  BoundedConnectWait(const BoundedConnectWait&) = delete;
  BoundedConnectWait& operator=(const BoundedConnectWait&) = delete;

 private:
  TTcpBlockingSocket& sock_;
  int saved_;
};

}  // namespace

bool TSmtpClient::RegisterTls() {
  UseOpenSslTls();
  return true;
}

TSmtpClient::TSmtpClient() {
  (void)tls_registered_;
  sock_.Owner = this;
  sock_.ConvertLineEnd = true;
  sock_.InterPacketTimeout = false;  // a line's wait covers the whole line (see ReadReply)
  SystemName = TBlockingSocket::LocalHostName();
}

TSmtpClient::~TSmtpClient() = default;

bool TSmtpClient::SendCommand(const std::string& line) {
  if (line.find_first_of("\r\n") != std::string::npos) {
    // A line break would end the command early and let the rest through as a command of its own.
    result_code_ = 0;
    result_string_ = kLineBreakRefused;
    full_result_.assign(1, result_string_);
    enhanced_ = TEnhancedCode{};
    return false;
  }
  sock_.SendText(line + "\r\n");
  return true;
}

int TSmtpClient::ReadReply() {
  full_result_.clear();
  std::size_t bytes = 0;
  bool overlong = false;
  // `Timeout` bounds the whole reply, so a server sending a byte now and then cannot hold it open.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(Timeout, 0));
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int wait = Timeout <= 0 ? Timeout : std::max<int>(1, static_cast<int>(left.count()));
    result_string_ = sock_.ReceiveLine(wait);
    full_result_.push_back(result_string_);
    bytes += result_string_.size();
    if (sock_.SocketError() != 0 || !IsContinuationLine(result_string_)) break;
    if (full_result_.size() >= kMaxReplyLines || bytes >= kMaxReplyBytes) {
      overlong = true;
      break;
    }
  }
  result_code_ = overlong ? 0 : ParseReplyCode(full_result_.front());
  enhanced_ = ParseEnhancedCode(full_result_.front());
  return result_code_;
}

bool TSmtpClient::ConnectServer() {
  const BoundedConnectWait bounded(sock_, Timeout);
  sock_.Disconnect();
  sock_.BindLocal(IPInterface, "0");
  if (sock_.SocketError() == 0) sock_.ConnectSocket(TargetHost, TargetPort);
  if (sock_.SocketError() == 0 && FullSSL) sock_.StartClientTls();
  return sock_.SocketError() == 0;
}

bool TSmtpClient::SendEhlo() {
  if (!SendCommand("EHLO " + SystemName)) return false;
  const int code = ReadReply();
  return code >= 250 && code <= 259;
}

bool TSmtpClient::SendHelo() {
  if (!SendCommand("HELO " + SystemName)) return false;
  const int code = ReadReply();
  return code >= 250 && code <= 259;
}

std::string TSmtpClient::FindCapability(const std::string& keyword) const {
  return zel::FindCapability(esmtp_cap_, keyword);
}

bool TSmtpClient::Open() {
  esmtp_ = true;
  auth_done_ = false;
  auth_refusal_.clear();
  esmtp_cap_.clear();
  esmtp_size_ = false;
  max_size_ = 0;
  if (!ConnectServer()) return false;
  if (ReadReply() != 220) return false;
  if (!SendEhlo()) {
    esmtp_ = false;
    if (!SendHelo()) return false;
  }
  if (esmtp_) esmtp_cap_ = CapabilitiesFromReply(full_result_);
  bool encrypted = FullSSL;
  if (esmtp_ && !FullSSL && AutoTLS && !FindCapability("STARTTLS").empty()) {
    if (!UpgradeToTls()) return false;
    encrypted = true;
    SendEhlo();
    esmtp_cap_ = CapabilitiesFromReply(full_result_);
  }
  // Encryption was asked for and the server does not offer it: the dialogue goes on in clear
  // text, but the credentials stay home (the server's refusal then surfaces at MAIL FROM).
  const bool credentials_safe = encrypted || !AutoTLS;
  if (esmtp_ && credentials_safe && (!UserName.empty() || !Password.empty())) {
    std::string capability = FindCapability("AUTH ");
    if (capability.empty()) capability = FindCapability("AUTH=");
    const std::vector<std::string> offered = OfferedAuthMechanisms(capability);
    bool tried = false;
    for (const SmtpAuthMechanism& mechanism : SmtpAuthMechanisms()) {
      if (auth_done_) break;
      if (std::find(offered.begin(), offered.end(), mechanism.Name) == offered.end()) continue;
      tried = true;
      auth_done_ = mechanism.Run(*this);
    }
    if (tried && !auth_done_) auth_refusal_ = result_string_;
  }
  if (esmtp_) {
    const std::string size = FindCapability("SIZE");
    if (!size.empty()) {
      esmtp_size_ = true;
      max_size_ = size.size() > 5 ? IntegerValueOrZero(std::string_view(size).substr(5)) : 0;
    }
  }
  return true;
}

bool TSmtpClient::UpgradeToTls() {
  if (FindCapability("STARTTLS").empty()) return false;
  if (!SendCommand("STARTTLS")) return false;
  if (ReadReply() == 220 && sock_.SocketError() == 0) {
    const BoundedConnectWait bounded(sock_, Timeout);
    sock_.StartClientTls();
    return sock_.SocketError() == 0;
  }
  return false;
}

bool TSmtpClient::SendMailFrom(const std::string& address, std::int64_t size) {
  std::string line = "MAIL FROM:<" + address + ">";
  if (esmtp_size_ && size > 0) line += " SIZE=" + std::to_string(size);
  if (DeliveryStatusNotification != 0) line += " RET=FULL";
  if (!SendCommand(line)) return false;
  return Is2xx(ReadReply());
}

bool TSmtpClient::SendRcptTo(const std::string& address) {
  std::string line = "RCPT TO:<" + address + ">";
  if (DeliveryStatusNotification != 0) {
    std::string list;
    const auto add = [&list](const char* name) {
      if (!list.empty()) list += ",";
      list += name;
    };
    if (DeliveryStatusNotification & dsnSucecess) add("SUCCESS");
    if (DeliveryStatusNotification & dsnFailure) add("FAILURE");
    if (DeliveryStatusNotification & dsnDelay) add("DELAY");
    line += " NOTIFY=" + list + " ORCPT=rfc822;" + address;
  }
  if (!SendCommand(line)) return false;
  return Is2xx(ReadReply());
}

bool TSmtpClient::SendData(const std::vector<std::string>& lines) {
  data_committed_ = false;
  if (!SendCommand("DATA") || ReadReply() != 354) return false;
  // From the first line on, the server may end up with the message: no retry on this connection.
  data_committed_ = true;
  for (const std::string& send : BuildDataSends(lines)) {
    sock_.SendText(send);
    if (sock_.SocketError() != 0) return false;
  }
  sock_.SendText(".\r\n");
  return Is2xx(ReadReply());
}

bool TSmtpClient::Quit() {
  SendCommand("QUIT");
  const int code = ReadReply();
  sock_.Disconnect();
  return code == 221;
}

}  // namespace zel
