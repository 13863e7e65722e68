// A composed message: its header (`TMessageHeader` or a class derived from it), its root MIME
// part and, after `Compose`, its lines (one entry per line, without line terminator), ready for
// the SMTP DATA phase.
//
// Calling order: Clear; fill Header(); create parts with NewMultipart/NewPart; for every leaf part
// fill DecodedLines and the type fields, call EncodeBody then BuildHeaders; finally Compose.
// Compose puts the header lines first, then the root's Content-type, -Description, -Disposition,
// -ID and -Transfer-Encoding lines, one empty line and the body.
#pragma once

#include "mail/message_header.h"
#include "mail/mime_part.h"

#include <memory>
#include <string>
#include <vector>

namespace zel {

class TMimeMessage {
 public:
  explicit TMimeMessage(std::unique_ptr<TMessageHeader> header = nullptr);

  TMessageHeader& Header() { return *header_; }
  const TMessageHeader& Header() const { return *header_; }
  TMimePart MessagePart;
  std::vector<std::string> Lines;

  // No parent: the root part, cleared. Otherwise a new cleared sub-part of `parent`.
  TMimePart& NewPart(TMimePart* parent = nullptr);
  // A multipart ("Multipart/<subtype>") with a fresh boundary and its headers built.
  TMimePart& NewMultipart(const std::string& subtype, TMimePart* parent = nullptr);
  void Compose();
  void Clear();

 private:
  std::unique_ptr<TMessageHeader> header_;
};

// "XXXXXXXX_YYYYYYYY_Closing_boundary": the millisecond tick (waited until it changes, so two
// boundaries never share a tick) and a random number, both as 8 upper-case hex digits.
std::string GenerateBoundary();

}  // namespace zel
