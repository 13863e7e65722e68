// The RFC 5322 header fields of a composed message and their rendering (`WriteHeaders`).
//
// Texts are held in `TargetCharset` and written in `CharsetCode` (encoded words where needed).
// WriteHeaders puts, above whatever the list already holds, in this order: From (always), To,
// Subject, Date, CC, Organization, MIME-Version, X-mailer, Message-ID, Reply-To, the priority lines
// and the custom header lines; optional ones only when set. A `Date` of 0 is first set to now.
#pragma once

#include "mail/charsets.h"
#include "platform/day_count.h"

#include <string>
#include <vector>

namespace zel {

enum TMessagePriority { MP_unknown, MP_low, MP_normal, MP_high };

class TMessageHeader {
 public:
  TMessageHeader();
  virtual ~TMessageHeader() = default;

  std::string From;
  std::vector<std::string> ToList;
  std::vector<std::string> CCList;
  std::string Subject;
  std::string Organization;
  std::vector<std::string> CustomHeaders;  // complete lines
  TDateTime Date = 0;                      // local time; 0 = not set
  std::string XMailer;
  std::string ReplyTo;
  std::string MessageID;  // without angle brackets
  TMessagePriority Priority = MP_unknown;
  TMimeChar CharsetCode;    // written in
  TMimeChar TargetCharset;  // held in

  // Empties the texts and lists, Date 0, Priority MP_unknown; the charsets stay.
  virtual void Clear();
  // Inserts the header lines at the top of `lines`.
  virtual void WriteHeaders(std::vector<std::string>& lines);
};

// The X-mailer text written when `XMailer` is empty.
inline constexpr const char* kDefaultXMailer = "Zel Sistemas mail composer";

}  // namespace zel
