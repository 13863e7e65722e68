#include "mail/smtp_client.h"

#include <cctype>

#include "mail/codecs.h"
#include "mail/tls_openssl.h"
#include "platform/ascii_case.h"

namespace zel {
namespace {

bool Is2xx(int code) { return code / 100 == 2; }


}  // namespace

bool TSmtpClient::RegisterTls() {
  UseOpenSslTls();
  return true;
}

TSmtpClient::TSmtpClient() {
  (void)tls_registered_;
  sock_.Owner = this;
  sock_.ConvertLineEnd = true;
  SystemName = TBlockingSocket::LocalHostName();
}

TSmtpClient::~TSmtpClient() = default;

bool TSmtpClient::SendCommand(const std::string& line) {
  sock_.SendText(line + "\r\n");
  return sock_.SocketError() == 0;
}

int TSmtpClient::ReadReply() {
  full_result_.clear();
  std::size_t bytes = 0;
  bool overlong = false;
  while (true) {
    result_string_ = sock_.ReceiveLine(Timeout);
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
  sock_.Disconnect();
  sock_.BindLocal(IPInterface, "0");
  if (sock_.SocketError() == 0) sock_.ConnectSocket(TargetHost, TargetPort);
  if (sock_.SocketError() == 0 && FullSSL) sock_.StartClientTls();
  return sock_.SocketError() == 0;
}

bool TSmtpClient::SendEhlo() {
  SendCommand("EHLO " + SystemName);
  const int code = ReadReply();
  return code >= 250 && code <= 259;
}

bool TSmtpClient::SendHelo() {
  SendCommand("HELO " + SystemName);
  const int code = ReadReply();
  return code >= 250 && code <= 259;
}

std::string TSmtpClient::FindCapability(const std::string& keyword) const {
  return zel::FindCapability(esmtp_cap_, keyword);
}

bool TSmtpClient::Open() {
  esmtp_ = true;
  auth_done_ = false;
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
  if (esmtp_ && !FullSSL && AutoTLS && !FindCapability("STARTTLS").empty()) {
    if (!UpgradeToTls()) return false;
    SendEhlo();
    esmtp_cap_ = CapabilitiesFromReply(full_result_);
  }
  if (esmtp_ && (!UserName.empty() || !Password.empty())) {
    std::string offered = FindCapability("AUTH ");
    if (offered.empty()) offered = FindCapability("AUTH=");
    offered = AsciiUpperCase(offered);
    if (!offered.empty()) {
      if (!auth_done_ && offered.find("PLAIN") != std::string::npos) auth_done_ = AuthPlain();
      if (!auth_done_ && offered.find("LOGIN") != std::string::npos) auth_done_ = AuthLogin();
      if (!auth_done_ && offered.find("CRAM-MD5") != std::string::npos) auth_done_ = AuthCramMd5();
      if (!auth_done_ && offered.find("XOAUTH2") != std::string::npos) auth_done_ = AuthXOAuth2();
    }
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
  SendCommand("STARTTLS");
  if (ReadReply() == 220 && sock_.SocketError() == 0) {
    sock_.StartClientTls();
    return sock_.SocketError() == 0;
  }
  return false;
}

bool TSmtpClient::AuthPlain() {
  SendCommand(AuthPlainLine(UserName, Password));
  return ReadReply() == 235;
}

bool TSmtpClient::AuthLogin() {
  SendCommand("AUTH LOGIN");
  if (ReadReply() != 334) return false;
  SendCommand(EncodeBase64(UserName));
  if (ReadReply() != 334) return false;
  SendCommand(EncodeBase64(Password));
  return ReadReply() == 235;
}

bool TSmtpClient::AuthCramMd5() {
  SendCommand("AUTH CRAM-MD5");
  if (ReadReply() != 334) return false;
  SendCommand(CramMd5Answer(result_string_, UserName, Password));
  return ReadReply() == 235;
}

bool TSmtpClient::AuthXOAuth2() {
  SendCommand(AuthXOAuth2Line(UserName, Password));
  return ReadReply() == 235;
}

bool TSmtpClient::SendMailFrom(const std::string& address, std::int64_t size) {
  std::string line = "MAIL FROM:<" + address + ">";
  if (esmtp_size_ && size > 0) line += " SIZE=" + std::to_string(size);
  if (DeliveryStatusNotification != 0) line += " RET=FULL";
  SendCommand(line);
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
  SendCommand(line);
  return Is2xx(ReadReply());
}

bool TSmtpClient::SendData(const std::vector<std::string>& lines) {
  SendCommand("DATA");
  if (ReadReply() != 354) return false;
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
