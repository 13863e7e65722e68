// Pure pieces of the SMTP dialogue, kept apart from the socket so they can be tested and fuzzed:
// reading a reply's code and its RFC 3463 enhanced status code, telling continuation lines apart,
// looking up EHLO capabilities, the AUTH lines of the four mechanisms, and cutting the DATA lines
// into dot-stuffed sends of about 1500 bytes.
//
// Every function accepts any bytes: a garbage reply gives code 0 and no enhanced code, never a
// fault.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

// The enhanced status code of a reply line; all 0 when the line carries none.
struct TEnhancedCode {
  int Class = 0;
  int Subject = 0;
  int Detail = 0;
};

// The integer value of a text: optional leading blanks, an optional sign and decimal digits up to
// the end; 0 when the text is anything else or does not fit an int.
int IntegerValueOrZero(std::string_view text);

// The three-digit code of a reply from its first line; 0 when shorter than 3 or when its first
// three characters are not all decimal digits.
int ParseReplyCode(std::string_view first_line);

// True when the reply goes on after this line: its first "-" is its fourth character (250-SIZE).
bool IsContinuationLine(std::string_view line);

// The RFC 3463 code after the reply code: class (one character, value not 0), subject and detail
// (each 1 to 3 characters, non-numeric counting as 0), separated by "." and ended by a space.
TEnhancedCode ParseEnhancedCode(std::string_view line);

// The first capability whose upper-cased text begins with the upper-cased keyword, or "".
std::string FindCapability(const std::vector<std::string>& capabilities, std::string_view keyword);

// The capabilities of an EHLO reply: every line but the first, without its first four characters.
std::vector<std::string> CapabilitiesFromReply(const std::vector<std::string>& reply_lines);

// "AUTH PLAIN " + Base64(NUL user NUL password).
std::string AuthPlainLine(std::string_view user, std::string_view password);
// "AUTH XOAUTH2 " + Base64("user=" user 01 "auth=Bearer " token 01 01).
std::string AuthXOAuth2Line(std::string_view user, std::string_view token);
// The CRAM-MD5 answer to a 334 line: Base64(user " " hex(HMAC-MD5(challenge, password))), the
// challenge being the Base64-decoded text after the line's fourth character.
std::string CramMd5Answer(std::string_view reply_line, std::string_view user,
                          std::string_view password);

// The sends that carry the DATA lines: each line dot-stuffed (a leading "." doubled) and ended by
// CR LF, gathered into sends that stay under 1500 bytes; a line is never split, so a longer line
// goes out whole in a send of its own. The terminating ".\r\n" is not included.
std::vector<std::string> BuildDataSends(const std::vector<std::string>& lines);

}  // namespace zel
