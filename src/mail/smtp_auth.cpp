/*
 * Runs each SMTP AUTH exchange as plain command and reply steps over the client's SendCommand and
 * ReadReply, and reads mechanism names out of an AUTH capability line. Every exchange gives up at
 * its first failed send or unexpected reply code, leaving that last result in the client for the
 * caller to report.
 */
#include "mail/smtp_auth.h"

#include <array>

#include "mail/codecs.h"
#include "mail/smtp_client.h"
#include "mail/smtp_reply.h"
#include "platform/ascii_case.h"

namespace zel {
namespace {

bool AuthPlain(TSmtpClient& c) {
  return c.SendCommand(AuthPlainLine(c.UserName, c.Password)) && c.ReadReply() == 235;
}

bool AuthLogin(TSmtpClient& c) {
  if (!c.SendCommand("AUTH LOGIN") || c.ReadReply() != 334) return false;
  if (!c.SendCommand(EncodeBase64(c.UserName)) || c.ReadReply() != 334) return false;
  return c.SendCommand(EncodeBase64(c.Password)) && c.ReadReply() == 235;
}

// The answer is built from the client's ResultString right after the 334 reply, which carries the
// server's challenge, so no other read may come between.
bool AuthCramMd5(TSmtpClient& c) {
  if (!c.SendCommand("AUTH CRAM-MD5") || c.ReadReply() != 334) return false;
  return c.SendCommand(CramMd5Answer(c.ResultString(), c.UserName, c.Password)) &&
         c.ReadReply() == 235;
}

bool AuthXOAuth2(TSmtpClient& c) {
  return c.SendCommand(AuthXOAuth2Line(c.UserName, c.Password)) && c.ReadReply() == 235;
}

constexpr std::array kMechanisms = {
    SmtpAuthMechanism{"PLAIN", AuthPlain},
    SmtpAuthMechanism{"LOGIN", AuthLogin},
    SmtpAuthMechanism{"CRAM-MD5", AuthCramMd5},
    SmtpAuthMechanism{"XOAUTH2", AuthXOAuth2},
};

}  // namespace

std::span<const SmtpAuthMechanism> SmtpAuthMechanisms() { return kMechanisms; }

std::vector<std::string> OfferedAuthMechanisms(std::string_view capability) {
  const std::string upper = AsciiUpperCase(capability);
  // Needs at least five characters with a space or "=" right after AUTH: "AUTH" alone or "AUTHX
  // PLAIN" gives no names.
  if (upper.size() < 5 || upper.compare(0, 4, "AUTH") != 0 || (upper[4] != ' ' && upper[4] != '='))
    return {};
  std::vector<std::string> names;
  size_t at = 5;
  // Runs of spaces or tabs yield no empty names: "auth=plain  login" gives {"PLAIN", "LOGIN"}.
  while (at < upper.size()) {
    const size_t end = upper.find_first_of(" \t", at);
    const size_t stop = end == std::string::npos ? upper.size() : end;
    if (stop > at) names.push_back(upper.substr(at, stop - at));
    at = stop + 1;
  }
  return names;
}

}  // namespace zel
