// The client side of the SMTP submission dialogue (RFC 5321) with the extensions the system uses:
// EHLO capabilities, STARTTLS (RFC 3207), AUTH PLAIN, LOGIN, CRAM-MD5 and XOAUTH2 (RFC 4954;
// the mechanisms are the table of mail/smtp_auth.h, each tried when the server lists its name),
// SIZE (RFC 1870), delivery status notifications (RFC 3461) and enhanced status codes (RFC 3463).
//
// TSmtpClient owns one TTcpBlockingSocket with line-end conversion on and the OpenSSL plug-in.
// Every operation blocks and returns success or failure; none raises. After a failure the last
// server line is in `ResultString` and the socket's `SocketError`/`SocketErrorText` say what broke.
// `Timeout` bounds the reading of a whole reply, however slowly it trickles in; a reply longer
// than kMaxReplyLines lines or kMaxReplyBytes bytes is abandoned with code 0, so a server that
// never ends its reply cannot exhaust memory. A connect and a TLS handshake are bounded by the
// socket's `ConnectionTimeout`, or by `Timeout` when that is 0 (60 s when both are), and fail with
// 10060 when the peer stays silent.
//
// No command line ever carries CR or LF from its arguments: such a command is not sent, the
// operation fails and `ResultString` says why (kLineBreakRefused). With `AutoTLS` and a server
// that does not offer STARTTLS the dialogue goes on in clear text but no AUTH is sent, so the
// password never crosses a connection that was meant to be encrypted.
// A client object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mail/block_socket.h"
#include "mail/smtp_reply.h"

namespace zel {

enum TDsnNotify : unsigned { dsnSucecess = 1, dsnFailure = 2, dsnDelay = 4 };
// A set of TDsnNotify values (bit mask); 0 is the empty set.
using TDeliveryStatusNotification = unsigned;

class TSmtpClient {
 public:
  static constexpr std::size_t kMaxReplyLines = 1000;
  static constexpr std::size_t kMaxReplyBytes = 1 << 20;
  static constexpr const char* kLineBreakRefused =
      "Command not sent: an argument holds a line break (CR or LF)";

  TSmtpClient();
  ~TSmtpClient();
  TSmtpClient(const TSmtpClient&) = delete;
  TSmtpClient& operator=(const TSmtpClient&) = delete;

  // Connection settings.
  std::string TargetHost = "127.0.0.1";
  std::string TargetPort = "25";
  std::string IPInterface = "0.0.0.0";
  int Timeout = 60000;  // ms for the whole of a reply
  std::string UserName;
  std::string Password;

  // State of the last reply and of the session.
  int ResultCode() const { return result_code_; }
  const std::string& ResultString() const { return result_string_; }
  const std::vector<std::string>& FullResult() const { return full_result_; }
  const std::vector<std::string>& ESMTPcap() const { return esmtp_cap_; }
  bool ESMTP() const { return esmtp_; }
  bool AuthDone() const { return auth_done_; }
  // The server's reply that refused the account during the last Open (the last mechanism tried);
  // empty when AUTH succeeded or was not tried.
  const std::string& AuthRefusal() const { return auth_refusal_; }
  bool ESMTPSize() const { return esmtp_size_; }
  int MaxSize() const { return max_size_; }
  int EnhCode1() const { return enhanced_.Class; }
  int EnhCode2() const { return enhanced_.Subject; }
  int EnhCode3() const { return enhanced_.Detail; }

  std::string SystemName;  // sent with EHLO/HELO; the machine's host name
  bool AutoTLS = false;    // STARTTLS when offered
  bool FullSSL = false;    // TLS right after connecting
  TDeliveryStatusNotification DeliveryStatusNotification = 0;

  TTcpBlockingSocket& Sock() { return sock_; }
  const TTcpBlockingSocket& Sock() const { return sock_; }

  bool ConnectServer();
  int ReadReply();
  bool SendEhlo();
  bool SendHelo();
  bool Open();
  bool UpgradeToTls();
  bool SendMailFrom(const std::string& address, std::int64_t size);
  bool SendRcptTo(const std::string& address);
  bool SendData(const std::vector<std::string>& lines);
  // True once the last SendData began sending the message lines (after the 354): the server may
  // have the message then, so sending DATA again on this connection could deliver a second copy.
  bool DataCommitted() const { return data_committed_; }
  bool Quit();
  std::string FindCapability(const std::string& keyword) const;

  // Sends one command line (CR LF appended). False, without sending, when the line holds CR or
  // LF; a socket failure of the send shows in the reply read that follows, as the step expects.
  bool SendCommand(const std::string& line);

 private:
  static bool RegisterTls();

  bool tls_registered_ = RegisterTls();  // before sock_: the socket takes the registered plug-in
  TTcpBlockingSocket sock_;
  int result_code_ = 0;
  std::string result_string_;
  std::vector<std::string> full_result_;
  std::vector<std::string> esmtp_cap_;
  bool esmtp_ = true;
  std::string auth_refusal_;
  bool auth_done_ = false;
  bool esmtp_size_ = false;
  int max_size_ = 0;
  TEnhancedCode enhanced_;
  bool data_committed_ = false;
};

}  // namespace zel
