// Body encoding, part headers and line composition of a MIME part.
#include "mail/mime_part.h"

#include "mail/codecs.h"
#include "mail/mime_header_text.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>

namespace zel {

namespace {

// Base64 pieces of 54 bytes give lines of 72 characters.
constexpr size_t kBase64PieceBytes = 54;

// Case-sensitive; callers compare upper-cased text.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// "a" CR LF "b" LF gives {"a", "b"}; two LFs in a row leave an empty line between; empty text
// gives no lines; LF followed by CR counts as two breaks.
std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

void CutQuotedPrintableLine(std::string line, size_t max_length, std::vector<std::string>& out) {
  if (max_length == 0) max_length = 78;
  // A space ending the line would be lost in transport: it is written escaped.
  if (!line.empty() && line.back() == ' ') {
    line.pop_back();
    line += "=20";
  }
  // The cut falls one before the larger ReverseFind result among the last "=" and the last space;
  // when neither is found, or the cut would be 0, the piece is cut hard at max_length. Every piece
  // but the last ends in a soft-break "=", and the loop stops once a cut would take the whole
  // rest.
  while (line.size() >= max_length) {
    const size_t d1 = ReverseFind("=", line, max_length);
    const size_t d2 = ReverseFind(" ", line, max_length);
    size_t cut;
    if (d1 == 0 && d2 == 0) {
      cut = max_length;
    } else if (d2 < d1) {
      cut = d1 - 1;
    } else {
      cut = d2 - 1;
    }
    if (cut == 0) cut = max_length;
    if (cut >= line.size()) break;
    out.push_back(line.substr(0, cut) + "=");
    line.erase(0, cut);
  }
  out.push_back(line);
}

// RFC 5322: no line of a message may be longer than 998 octets.
constexpr size_t kMaxHeaderLine = 998;

void FoldHeaderLine(std::string_view header, size_t max_length, std::vector<std::string>& out) {
  // A line break inside a header value would end the field (or the whole header block) early.
  std::string s(header);
  std::replace_if(
      s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  if (s.empty()) return;
  // Folding prefers "; ", then ", ", then a plain space. When none lies past the first character,
  // it folds at the next space even beyond max_length; with none within 998 characters it cuts
  // hard and prefixes the rest with a space. A 2000-character value with no spaces thus comes out
  // as pieces of 998, 998 and 6 characters.
  while (s.size() >= max_length) {
    const size_t p1 = ReverseFind("; ", s, max_length);
    const size_t p2 = ReverseFind(" ", s, max_length);
    const size_t p3 = ReverseFind(", ", s, max_length);
    size_t cut;
    if (p1 <= 1 && p2 <= 1 && p3 <= 1) {
      const size_t space = s.find(' ', 1);
      cut = space == std::string::npos ? s.size() : space;
      if (cut > kMaxHeaderLine) {
        // No place to fold within the limit RFC 5322 sets for a line: cut hard and go on with a
        // continuation line, so the piece stays a part of this field.
        out.push_back(s.substr(0, kMaxHeaderLine));
        s = " " + s.substr(kMaxHeaderLine);
        continue;
      }
    } else if (p1 > 0) {
      cut = p1;
    } else if (p3 > 0) {
      cut = p3;
    } else {
      cut = p2 - 1;
    }
    out.push_back(s.substr(0, cut));
    s.erase(0, cut);
    if (s.empty()) return;
  }
  out.push_back(s);
}

// Raw content is taken to be in the system charset; DefaultCharset holds that charset's label.
TMimePart::TMimePart()
    : TargetCharset(SystemCharset()), DefaultCharset(CharsetLabel(SystemCharset())) {}

// Matching is by prefix with letter case ignored: "text" and "TEXTUAL" both give MP_TEXT, any
// other or empty value gives MP_BINARY; the text itself is kept as given for the Content-type
// line.
void TMimePart::SetPrimary(std::string_view value) {
  primary_ = std::string(value);
  const std::string upper = AsciiUpperCase(value);
  if (StartsWith(upper, "TEXT")) {
    PrimaryCode = MP_TEXT;
  } else if (StartsWith(upper, "MULTIPART")) {
    PrimaryCode = MP_MULTIPART;
  } else if (StartsWith(upper, "MESSAGE")) {
    PrimaryCode = MP_MESSAGE;
  } else {
    PrimaryCode = MP_BINARY;
  }
}

// Also by prefix: "x-uue" gives ME_UU, and an empty or unknown name gives ME_7BIT.
void TMimePart::SetEncoding(std::string_view value) {
  encoding_ = std::string(value);
  const std::string upper = AsciiUpperCase(value);
  if (StartsWith(upper, "8BIT")) {
    EncodingCode = ME_8BIT;
  } else if (StartsWith(upper, "QUOTED-PRINTABLE")) {
    EncodingCode = ME_QUOTED_PRINTABLE;
  } else if (StartsWith(upper, "BASE64")) {
    EncodingCode = ME_BASE64;
  } else if (StartsWith(upper, "X-UU")) {
    EncodingCode = ME_UU;
  } else if (StartsWith(upper, "X-XX")) {
    EncodingCode = ME_XX;
  } else {
    EncodingCode = ME_7BIT;
  }
}

void TMimePart::SetCharset(std::string_view value) {
  if (value.empty()) return;
  charset_ = std::string(value);
  CharsetCode = CharsetFromName(value);
}

// Sub-parts are held by pointer, so a returned reference stays valid as more are added; the new
// part takes none of this part's settings.
TMimePart& TMimePart::AddSubPart() {
  sub_parts_.push_back(std::make_unique<TMimePart>());
  return *sub_parts_.back();
}

// DefaultCharset, SubLevel, MaxSubLevel, MaxLineLength, OnWalkPart and Lines are left as they are.
void TMimePart::Clear() {
  primary_.clear();
  encoding_.clear();
  charset_.clear();
  Secondary.clear();
  Disposition.clear();
  ContentID.clear();
  Description.clear();
  Boundary.clear();
  FileName.clear();
  PrimaryCode = MP_TEXT;
  EncodingCode = ME_7BIT;
  CharsetCode = TMimeChar::ISO_8859_1;
  TargetCharset = SystemCharset();
  AttachInside = false;
  ConvertCharset = true;
  ForcedHTMLConvert = false;
  PartBody.clear();
  Headers.clear();
  PrePart.clear();
  PostPart.clear();
  DecodedLines.clear();
  sub_parts_.clear();
}

void TMimePart::EncodeBody() {
  // UU and XX bodies are sent as Base64, and the encoding name is rewritten to match.
  if (EncodingCode == ME_UU || EncodingCode == ME_XX) SetEncoding("base64");
  PartBody.clear();
  // Multipart and message bodies are only split into lines, with no charset conversion and no
  // transfer encoding.
  if (PrimaryCode == MP_MULTIPART || PrimaryCode == MP_MESSAGE) {
    PartBody = SplitTextLines(DecodedLines);
    return;
  }
  std::string s = DecodedLines;
  // Text is converted only when not sent as 7bit, with ByteOrderMark(CharsetCode) placed in front.
  if (ConvertCharset && PrimaryCode == MP_TEXT && EncodingCode != ME_7BIT) {
    s = ByteOrderMark(CharsetCode) + TranscodeText(s, TargetCharset, CharsetCode);
  }
  if (EncodingCode == ME_BASE64) {
    // 54 bytes encode to 72 characters (54 / 3 × 4); the last piece may be shorter, and empty
    // content yields no lines.
    for (size_t i = 0; i < s.size(); i += kBase64PieceBytes) {
      PartBody.push_back(EncodeBase64(std::string_view(s).substr(i, kBase64PieceBytes)));
    }
    return;
  }
  std::vector<std::string> lines;
  if (PrimaryCode == MP_BINARY) {
    lines.push_back(s);
  } else {
    lines = SplitTextLines(s);
  }
  if (EncodingCode == ME_QUOTED_PRINTABLE) {
    for (const std::string& line : lines) {
      CutQuotedPrintableLine(EncodeQuotedPrintable(line), MaxLineLength, PartBody);
    }
    // The soft break on the last piece keeps the line end that follows from being read as part of
    // the binary content.
    if (PrimaryCode == MP_BINARY && !PartBody.empty()) PartBody.back() += "=";
  } else {
    PartBody = std::move(lines);
  }
}

void TMimePart::BuildHeaders() {
  Headers.clear();
  // A missing subtype defaults by primary type: plain, mixed, rfc822 or octet-stream.
  if (Secondary.empty()) {
    switch (PrimaryCode) {
      case MP_TEXT: Secondary = "plain"; break;
      case MP_MULTIPART: Secondary = "mixed"; break;
      case MP_MESSAGE: Secondary = "rfc822"; break;
      case MP_BINARY: Secondary = "octet-stream"; break;
    }
  }
  // The file name is encoded once and reused in the Content-type name= and the Content-Disposition
  // FileName= parameters.
  const std::string encoded_name =
      FileName.empty() ? std::string()
                       : QuoteText(EncodeHeaderText(FileName, TargetCharset, CharsetCode), '"');
  std::vector<std::string> top_down;
  std::string type = primary_ + "/" + Secondary;
  if (PrimaryCode == MP_TEXT) {
    type += "; charset=" + CharsetLabel(CharsetCode);
  } else if (PrimaryCode == MP_MULTIPART) {
    type += "; boundary=\"" + Boundary + "\"";
  }
  if (!FileName.empty()) type += "; name=" + encoded_name;
  top_down.push_back("Content-type: " + type);
  if (PrimaryCode == MP_TEXT || PrimaryCode == MP_BINARY) {
    static constexpr const char* kNames[] = {"7bit", "8bit", "Quoted-printable", "Base64"};
    // Codes past Base64 (UU, XX) clamp to "Base64", which is what EncodeBody turns them into.
    const int code = std::clamp(static_cast<int>(EncodingCode), 0, 3);
    top_down.push_back(std::string("Content-Transfer-Encoding: ") + kNames[code]);
  }
  if (!ContentID.empty()) top_down.push_back("Content-ID: <" + ContentID + ">");
  if (!Disposition.empty()) {
    std::string line = "Content-Disposition: " + AsciiLowerCase(Disposition);
    if (!FileName.empty()) line += "; FileName=" + encoded_name;
    top_down.push_back(line);
  }
  if (!Description.empty()) {
    top_down.push_back("Content-Description: " +
                       EncodeHeaderText(Description, TargetCharset, CharsetCode));
  }
  Headers = std::move(top_down);
}

void TMimePart::ComposeLines() {
  Lines.clear();
  // Headers are folded only here, each into Lines in turn; the empty line after them ends the
  // header block.
  for (const std::string& header : Headers) FoldHeaderLine(header, MaxLineLength, Lines);
  Lines.emplace_back();
  // Each sub-part is composed afresh after its "--" boundary line; PrePart comes before the first
  // boundary, PostPart after the closing one.
  if (PrimaryCode == MP_MULTIPART) {
    Lines.insert(Lines.end(), PrePart.begin(), PrePart.end());
    for (const auto& sub_part : sub_parts_) {
      Lines.push_back("--" + Boundary);
      sub_part->ComposeLines();
      Lines.insert(Lines.end(), sub_part->Lines.begin(), sub_part->Lines.end());
    }
    Lines.push_back("--" + Boundary + "--");
    Lines.insert(Lines.end(), PostPart.begin(), PostPart.end());
  }
  // A message part writes only its first sub-part; every other type, multipart included, gets
  // PartBody appended at the end.
  if (PrimaryCode != MP_MESSAGE) {
    Lines.insert(Lines.end(), PartBody.begin(), PartBody.end());
  } else if (!sub_parts_.empty()) {
    sub_parts_.front()->ComposeLines();
    Lines.insert(Lines.end(), sub_parts_.front()->Lines.begin(), sub_parts_.front()->Lines.end());
  }
}

// Primary and Secondary come from MediaTypeOfFileName split at its first slash; encoding and
// charset stay as they were.
void TMimePart::SetTypeFromFileName(std::string_view file_name) {
  primary_.clear();
  Secondary.clear();
  const std::string media_type = MediaTypeOfFileName(file_name);
  const size_t slash = media_type.find('/');
  SetPrimary(std::string_view(media_type).substr(0, slash));
  Secondary = media_type.substr(slash + 1);
}

}  // namespace zel
