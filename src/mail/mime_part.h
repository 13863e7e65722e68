// One node of a composed MIME tree: its raw content, its type, encoding and charsets, its header
// lines, its encoded body and, for multiparts, its ordered sub-parts (owned).
//
// Use: fill `DecodedLines` and the type fields, call `EncodeBody` then `BuildHeaders`; the root's
// `ComposeLines` then writes the whole tree into `Lines` (header lines folded at 78 characters,
// one empty line, the body or the sub-parts between boundary lines). Text bodies are converted
// from `TargetCharset` to `CharsetCode` (with that set's byte-order mark) unless sent as 7bit;
// Base64 lines hold 72 characters, quoted-printable lines are cut near `MaxLineLength`.
#pragma once

#include "mail/charsets.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

enum TMimePrimary { MP_TEXT, MP_MULTIPART, MP_MESSAGE, MP_BINARY };
enum TMimeEncoding { ME_7BIT, ME_8BIT, ME_QUOTED_PRINTABLE, ME_BASE64, ME_UU, ME_XX };

class TMimePart {
 public:
  TMimePart();
  TMimePart(const TMimePart&) = delete;
  TMimePart& operator=(const TMimePart&) = delete;

  // Setters that derive the codes from the text.
  void SetPrimary(std::string_view value);
  const std::string& Primary() const { return primary_; }
  void SetEncoding(std::string_view value);
  const std::string& Encoding() const { return encoding_; }
  void SetCharset(std::string_view value);  // an empty value is ignored
  const std::string& Charset() const { return charset_; }

  TMimePrimary PrimaryCode = MP_TEXT;
  std::string Secondary;
  TMimeEncoding EncodingCode = ME_7BIT;
  TMimeChar CharsetCode = TMimeChar::ISO_8859_1;  // charset of the encoded body
  TMimeChar TargetCharset;                        // charset of the raw content
  std::string DefaultCharset;
  bool ConvertCharset = true;
  bool ForcedHTMLConvert = false;
  std::string Description;
  std::string Disposition;
  std::string ContentID;
  std::string Boundary;
  std::string FileName;
  std::vector<std::string> Lines;     // composed output
  std::vector<std::string> PartBody;  // encoded body lines
  std::vector<std::string> Headers;   // header lines, unfolded
  std::vector<std::string> PrePart;
  std::vector<std::string> PostPart;
  std::string DecodedLines;  // the raw content
  int SubLevel = 0;
  int MaxSubLevel = -1;
  bool AttachInside = false;
  std::function<void(TMimePart&)> OnWalkPart;
  size_t MaxLineLength = 78;

  size_t GetSubPartCount() const { return sub_parts_.size(); }
  TMimePart& GetSubPart(size_t index) { return *sub_parts_.at(index); }
  // Appends a new, default sub-part and returns it.
  TMimePart& AddSubPart();

  void Clear();
  void EncodeBody();
  void BuildHeaders();
  void ComposeLines();
  void SetTypeFromFileName(std::string_view file_name);

 private:
  std::string primary_;
  std::string encoding_;
  std::string charset_;
  std::vector<std::unique_ptr<TMimePart>> sub_parts_;
};

// Splits at CR LF, CR or LF; a line break at the very end opens no further line.
std::vector<std::string> SplitTextLines(std::string_view text);
// Cuts one quoted-printable-escaped line into pieces near `max_length`, soft breaks included.
void CutQuotedPrintableLine(std::string line, size_t max_length, std::vector<std::string>& out);
// Folds one header line into lines below 78 characters where it has spaces to fold at.
void FoldHeaderLine(std::string_view header, size_t max_length, std::vector<std::string>& out);
// The media type of a file name by its extension ("application/octet-stream" when unknown).
std::string MediaTypeOfFileName(std::string_view file_name);

}  // namespace zel
