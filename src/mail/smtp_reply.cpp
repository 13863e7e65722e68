/*
 * Pure helpers for the SMTP client: they parse reply codes, RFC 3463 enhanced codes and EHLO
 * capability lines, build the Base64 AUTH lines for PLAIN, XOAUTH2 and CRAM-MD5, and cut DATA
 * lines into dot-stuffed sends. None of them touches a socket or keeps state between calls. The
 * parsers fall back to 0, an empty value or an all-zero code when the text does not fit.
 */
#include "mail/smtp_reply.h"

#include <climits>

#include "mail/codecs.h"
#include "platform/ascii_case.h"

namespace zel {
namespace {

constexpr std::size_t kDataSendSize = 1500;

}  // namespace

int IntegerValueOrZero(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // Stopping at INT_MAX + 1 keeps the digits from overflowing long long and still lets
    // "-2147483648" through: it reaches 2147483648 here, becomes INT_MIN after negation and passes
    // the range check below. "2147483648" fails that check and gives 0.
    if (value > static_cast<long long>(INT_MAX) + 1) return 0;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return 0;
  return static_cast<int>(value);
}

int ParseReplyCode(std::string_view first_line) {
  // A reply code is three decimal digits; a sign or blanks there make the line unreadable.
  if (first_line.size() < 3) return 0;
  int code = 0;
  for (char c : first_line.substr(0, 3)) {
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return code;
}

// The first "-" must be the fourth character: "250-SIZE" continues, but "250 X-FOO" does not,
// because its first "-" comes later.
bool IsContinuationLine(std::string_view line) { return line.find('-') == 3; }

TEnhancedCode ParseEnhancedCode(std::string_view line) {
  TEnhancedCode code;
  if (line.size() <= 4) return code;
  // For "550 5.7.1 Denied" the text after the code is "5.7.1 Denied", which yields class 5,
  // subject 7 and detail 1; the detail is cut at the first space.
  const std::string_view text = line.substr(4);
  const std::size_t first_dot = text.find('.');
  if (first_dot == std::string_view::npos) return code;
  const std::string_view class_text = TrimControls(text.substr(0, first_dot));
  if (class_text.size() != 1) return code;
  const int class_value = IntegerValueOrZero(class_text);
  // A class text of "0" or of a non-digit gives 0 here, and the whole code is rejected; subject
  // and detail have only their length checked, not their digits.
  if (class_value == 0) return code;

  const std::string_view rest = text.substr(first_dot + 1);
  const std::size_t second_dot = rest.find('.');
  if (second_dot == std::string_view::npos) return code;
  const std::string_view subject_text = TrimControls(rest.substr(0, second_dot));
  if (subject_text.empty() || subject_text.size() > 3) return code;

  std::string_view detail_text = rest.substr(second_dot + 1);
  detail_text = TrimControls(detail_text.substr(0, detail_text.find(' ')));
  if (detail_text.empty() || detail_text.size() > 3) return code;

  code.Class = class_value;
  code.Subject = IntegerValueOrZero(subject_text);
  code.Detail = IntegerValueOrZero(detail_text);
  return code;
}

std::string FindCapability(const std::vector<std::string>& capabilities, std::string_view keyword) {
  const std::string wanted = AsciiUpperCase(keyword);
  for (const std::string& entry : capabilities)
    if (StartsWithIgnoreCase(entry, wanted)) return entry;
  return {};
}

std::vector<std::string> CapabilitiesFromReply(const std::vector<std::string>& reply_lines) {
  std::vector<std::string> capabilities;
  for (std::size_t i = 1; i < reply_lines.size(); ++i)
    capabilities.push_back(reply_lines[i].size() > 4 ? reply_lines[i].substr(4) : std::string());
  return capabilities;
}

std::string AuthPlainLine(std::string_view user, std::string_view password) {
  std::string token;
  token.push_back('\0');
  token.append(user);
  token.push_back('\0');
  token.append(password);
  return "AUTH PLAIN " + EncodeBase64(token);
}

std::string AuthXOAuth2Line(std::string_view user, std::string_view token) {
  std::string text = "user=";
  text.append(user);
  text.push_back('\x01');
  text.append("auth=Bearer ");
  text.append(token);
  text.append("\x01\x01");
  return "AUTH XOAUTH2 " + EncodeBase64(text);
}

std::string CramMd5Answer(std::string_view reply_line, std::string_view user,
                          std::string_view password) {
  const std::string challenge =
      DecodeBase64(reply_line.size() > 4 ? reply_line.substr(4) : std::string_view());
  std::string answer(user);
  answer.push_back(' ');
  answer.append(HexLower(HmacMd5(challenge, password)));
  return EncodeBase64(answer);
}

std::vector<std::string> BuildDataSends(const std::vector<std::string>& lines) {
  std::vector<std::string> sends;
  std::string buffer;
  for (const std::string& line : lines) {
    const std::size_t stuffed = line.size() + (line.starts_with('.') ? 1 : 0);
    // Only a nonempty buffer is flushed, so a line of 1500 or more characters lands alone in an
    // empty buffer and the next line flushes it. The test counts the stuffing dot but not the CR
    // LF.
    if (buffer.size() + stuffed >= kDataSendSize && !buffer.empty()) {
      sends.push_back(std::move(buffer));
      // A moved-from string has an unspecified value; clear makes the next send start empty.
      buffer.clear();
    }
    if (line.starts_with('.')) buffer.push_back('.');
    buffer.append(line);
    buffer.append("\r\n");
  }
  if (!buffer.empty()) sends.push_back(std::move(buffer));
  return sends;
}

}  // namespace zel
