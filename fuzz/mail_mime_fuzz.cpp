// Composition of a whole message from arbitrary subject, names, addresses and body bytes: no
// crash, no line break inside a line, and no line over the 998 octets RFC 5322 allows, whatever
// the texts hold (a word too long to fold is cut into encoded words or, in an address, hard).
#include "mail/mime_header_text.h"
#include "mail/mime_message.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string_view Take(std::string_view& rest) {
  const size_t cut = rest.find('\x01');
  const std::string_view piece = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool quoted_printable = data[0] & 1;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view subject = Take(rest);
  const std::string_view name = Take(rest);
  const std::string_view address = Take(rest);
  const std::string_view body = rest;

  zel::TMimeMessage message;
  message.Clear();
  zel::TMessageHeader& header = message.Header();
  header.CharsetCode = zel::TMimeChar::UTF_8;
  header.TargetCharset = zel::TMimeChar::CP1252;
  header.Subject = std::string(subject);
  header.From = "\"" + std::string(name) + "\" <" + std::string(address) + ">";
  header.ToList.push_back(std::string(address));
  header.Date = 46000.5;
  zel::TMimePart& root = message.NewMultipart("mixed");
  zel::TMimePart& text = message.NewPart(&root);
  text.DecodedLines = std::string(body);
  text.SetPrimary("text");
  text.Secondary = "html";
  text.Description = std::string(subject);
  text.Disposition = "inline";
  text.CharsetCode = zel::TMimeChar::UTF_8;
  text.TargetCharset = zel::TMimeChar::CP1252;
  text.EncodingCode = quoted_printable ? zel::ME_QUOTED_PRINTABLE : zel::ME_BASE64;
  text.EncodeBody();
  text.BuildHeaders();
  message.Compose();

  for (const std::string& line : message.Lines) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
    if (line.size() > 998) std::abort();
  }
  // The address comes back from the mailbox however the name is made (the last <...>).
  const std::string mailbox = header.From;
  if (address.find_first_of("<>\r\n") == std::string_view::npos &&
      zel::ExtractAddress(mailbox) != zel::TrimText(address))
    std::abort();
  return 0;
}
