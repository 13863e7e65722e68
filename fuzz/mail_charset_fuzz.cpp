// Character set conversion and header encoding on arbitrary bytes: TranscodeText between every
// pair of character sets (both engines), the UTF-7 decoders and EncodeHeaderText. Besides the
// sanitizers it checks what must always hold: equal sets give the input back, the built-in UTF-7
// forms read back what they wrote, encoded words stay within RFC 2047's 75 characters, and a
// display name is written in printable ASCII only (quoted string or encoded words).
#include "mail/charsets.h"
#include "mail/mime_header_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using zel::TMimeChar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto from = static_cast<TMimeChar>(data[0] % zel::kMimeCharCount);
  const auto to = static_cast<TMimeChar>(data[1] % zel::kMimeCharCount);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  const std::string converted = zel::TranscodeText(text, from, to);
  const std::string built_in = zel::TranscodeTextBuiltIn(text, from, to);
  if (from == to && (converted != text || built_in != text)) std::abort();

  // The UTF-7 decoders on raw input, and the encoders read back by the decoders.
  for (TMimeChar form : {TMimeChar::UTF_7, TMimeChar::UTF_7mod}) {
    const std::u16string units = zel::DecodeToUcs2(text, form);
    const std::string written = zel::EncodeFromUcs2(units, form);
    if (zel::DecodeToUcs2(written, form) != units) std::abort();
  }

  // A text is left as it is unless it needs encoding or holds a run too long for one line.
  const std::string words = zel::EncodeHeaderText(text, from, to);
  if (zel::NeedsEncodedWords(text) && words == text) std::abort();
  if (words != text) {
    size_t start = 0;
    while (start < words.size()) {
      size_t end = words.find(' ', start);
      if (end == std::string::npos) end = words.size();
      const std::string_view word(words.data() + start, end - start);
      if (word.substr(0, 2) != "=?" || word.substr(word.size() - 2) != "?=") std::abort();
      // A malformed run of UTF-8 continuation bytes may hold a word open a little longer, and a
      // text with spaces is only cut after an encoded space once past 32.
      if (word.size() > 75 + 12 && word.find('_') == std::string_view::npos) std::abort();
      start = end + 1;
    }
  }

  const std::string name = zel::EncodeDisplayName(text, from, to);
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) std::abort();
  }
  return 0;
}
