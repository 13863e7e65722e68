// Rendering of the message header fields.
#include "mail/message_header.h"

#include "mail/mime_header_text.h"

namespace zel {

// Both charsets start as the system charset, so until the caller changes them, texts are held and
// written in the same charset.
TMessageHeader::TMessageHeader() : CharsetCode(SystemCharset()), TargetCharset(SystemCharset()) {}

void TMessageHeader::Clear() {
  From.clear();
  ToList.clear();
  CCList.clear();
  Subject.clear();
  Organization.clear();
  CustomHeaders.clear();
  XMailer.clear();
  ReplyTo.clear();
  MessageID.clear();
  Date = 0;
  Priority = MP_unknown;
}

void TMessageHeader::WriteHeaders(std::vector<std::string>& lines) {
  // The current time is stored back into Date, so a second call on the same header writes the same
  // Date line.
  if (Date == 0) Date = Now();
  // Each entry is encoded on its own and the entries are joined by ", ". For example, {"a@x", "Ann
  // <b@y>"} gives "a@x, \"Ann\" <b@y>".
  auto address_list = [this](const std::vector<std::string>& list) {
    std::string joined;
    for (const std::string& entry : list) {
      if (!joined.empty()) joined += ", ";
      joined += EncodeHeaderAddress(entry, TargetCharset, CharsetCode);
    }
    return joined;
  };

  // The lines are gathered apart and then inserted once at the front, so they keep their order
  // above whatever `lines` already holds.
  std::vector<std::string> block;
  block.push_back("From: " + EncodeHeaderAddress(From, TargetCharset, CharsetCode));
  if (!ToList.empty()) block.push_back("To: " + address_list(ToList));
  if (!Subject.empty())
    block.push_back("Subject: " + EncodeHeaderText(Subject, TargetCharset, CharsetCode));
  block.push_back("Date: " + FormatMailDate(Date));
  if (!CCList.empty()) block.push_back("CC: " + address_list(CCList));
  if (!Organization.empty()) {
    block.push_back("Organization: " + EncodeHeaderText(Organization, TargetCharset, CharsetCode));
  }
  block.push_back("MIME-Version: 1.0");
  block.push_back("X-mailer: " + (XMailer.empty() ? std::string(kDefaultXMailer) : XMailer));
  if (const std::string id = TrimText(MessageID); !id.empty())
    block.push_back("Message-ID: <" + id + ">");
  // Only the address part is written, so "Ann <a@x>" becomes "a@x".
  if (!ReplyTo.empty()) block.push_back("Reply-To: " + ExtractAddress(ReplyTo));
  // MP_unknown and MP_normal add no priority lines.
  if (Priority == MP_high) {
    block.insert(block.end(), {"Priority: urgent", "X-Priority: 1", "X-MSMAIL-Priority: High"});
  } else if (Priority == MP_low) {
    block.insert(block.end(), {"Priority: non-urgent", "X-Priority: 5", "X-MSMAIL-Priority: low"});
  }
  for (const std::string& line : CustomHeaders) {
    // Empty entries are skipped, because an empty line would end the header section.
    if (!line.empty()) block.push_back(line);
  }
  lines.insert(lines.begin(), block.begin(), block.end());
}

}  // namespace zel
