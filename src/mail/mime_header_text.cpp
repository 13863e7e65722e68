// Encoded words, mailbox texts and the mail date.
#include "mail/mime_header_text.h"

#include "mail/codecs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace zel {

namespace {

// Encoded-word framing: "=?" label "?Q?" text "?=". Words cut inside a long run are kept to 60
// characters (RFC 2047 allows 75) so that a header name and the first word share a line.
constexpr size_t kEncodedWordMax = 60;
constexpr size_t kFramingLength = 7;
constexpr size_t kChunkAfterSpace = 32;
// The longest encoded word RFC 2047 allows; display names fill their words up to it.
constexpr size_t kEncodedWordLimit = 75;

bool IsUtf8ContinuationEscape(std::string_view token) {
  return token.size() == 3 && token[0] == '=' &&
         (token[1] == '8' || token[1] == '9' || token[1] == 'A' || token[1] == 'B');
}

// Number of bytes of the UTF-8 character an escape "=XX" starts (1 for anything else).
size_t Utf8LengthOfEscape(std::string_view token) {
  if (token.size() != 3 || token[0] != '=') return 1;
  switch (token[1]) {
    case 'C':
    case 'D': return 2;
    case 'E': return 3;
    case 'F': return 4;
    default: return 1;
  }
}

}  // namespace

bool NeedsEncodedWords(std::string_view text) {
  const TByteSet& set = QpHeaderSet();
  for (unsigned char c : text) {
    if (c != '_' && set.test(c)) return true;
  }
  return false;
}

namespace {

// Bytes a Q word standing in a phrase (a display name) must escape: RFC 2047 section 5 (3) leaves
// only letters, digits and ! * + - / as they are there. The space is left to the word builder,
// which writes it as "_".
const TByteSet& QpPhraseSet() {
  static const TByteSet set = [] {
    TByteSet s;
    s.set();
    for (int c = '0'; c <= '9'; ++c) s.reset(static_cast<size_t>(c));
    for (int c = 'A'; c <= 'Z'; ++c) s.reset(static_cast<size_t>(c));
    for (int c = 'a'; c <= 'z'; ++c) s.reset(static_cast<size_t>(c));
    for (unsigned char c : std::string_view("!*+-/ ")) s.reset(c);
    return s;
  }();
  return set;
}

// A run without spaces longer than this is written as encoded words even when its bytes need no
// escape: encoded words can be cut, a plain word cannot, and a header line must stay within the
// 998 octets RFC 5322 allows.
constexpr size_t kLongestPlainRun = 400;

bool HasLongRun(std::string_view text) {
  size_t run = 0;
  for (char c : text) {
    run = c == ' ' ? 0 : run + 1;
    if (run > kLongestPlainRun) return true;
  }
  return false;
}

// Cuts text already escaped for Q words into "=?label?Q?...?=" words of at most `word_max`
// characters, separated by spaces; with `cut_after_space` also after an encoded space once the
// word is longer than 32 characters.
std::string BuildEncodedWords(std::string_view escaped, TMimeChar to, size_t word_max,
                              bool cut_after_space) {
  const std::string label = CharsetLabel(to);
  const bool utf8 = to == TMimeChar::UTF_8;
  const size_t limit =
      std::max<size_t>(16, word_max - std::min(word_max, kFramingLength + label.size()));

  std::string result;
  std::string chunk;
  auto emit = [&] {
    if (!result.empty()) result += ' ';
    result += "=?" + label + "?Q?" + chunk + "?=";
    chunk.clear();
  };
  size_t i = 0;
  while (i < escaped.size()) {
    if (escaped[i] == ' ') {
      chunk += '_';
      ++i;
      if (cut_after_space && chunk.size() > kChunkAfterSpace) emit();
      continue;
    }
    // An escape "=XX" is one token and never split; a UTF-8 character's escapes stay together.
    const size_t length = escaped[i] == '=' ? std::min<size_t>(3, escaped.size() - i) : 1;
    const std::string_view token(escaped.data() + i, length);
    const size_t needed = utf8 && length == 3 ? 3 * Utf8LengthOfEscape(token) : length;
    const bool continuation = utf8 && IsUtf8ContinuationEscape(token);
    if (!chunk.empty() && chunk.size() + needed > limit) {
      // Only a malformed run of continuation bytes is cut between them.
      if (!continuation || chunk.size() + length > limit + 12) emit();
    }
    chunk.append(token);
    i += length;
  }
  if (!chunk.empty()) emit();
  return result;
}

// The position of the "<" that opens the address part of a mailbox text (the last one), or npos.
size_t AddressOpen(std::string_view mailbox) { return mailbox.rfind('<'); }

}  // namespace

std::string EncodeHeaderText(std::string_view text, TMimeChar from, TMimeChar to) {
  if (!NeedsEncodedWords(text) && !HasLongRun(text)) return std::string(text);
  return BuildEncodedWords(EncodeQuotedPrintableHeader(TranscodeText(text, from, to)), to,
                           kEncodedWordMax, true);
}

namespace {

bool IsPlainWord(std::string_view word) {
  return word.size() <= kLongestPlainRun && std::all_of(word.begin(), word.end(), [](char c) {
           return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
         });
}

std::string QuotedString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string EncodeDisplayName(std::string_view name, TMimeChar from, TMimeChar to) {
  // The name is cut at its spaces into runs of printable ASCII words (one quoted string each) and
  // runs of other words (encoded words). A single space separates two runs; further spaces stay
  // with the run before. No space stands between two encoded words of one run unless the run is
  // too long for one word, since readers do not agree on what such a space means.
  struct Run {
    bool plain;
    std::string text;
  };
  std::vector<Run> runs;
  size_t at = 0;
  while (at <= name.size()) {
    size_t space = name.find(' ', at);
    if (space == std::string_view::npos) space = name.size();
    const std::string_view word = name.substr(at, space - at);
    const bool plain = IsPlainWord(word);
    if (runs.empty()) {
      runs.push_back({plain, std::string(word)});
    } else if (word.empty() || runs.back().plain == plain) {
      runs.back().text += ' ';
      runs.back().text += word;
    } else {
      runs.push_back({plain, std::string(word)});
    }
    at = space + 1;
  }
  std::string result;
  for (const Run& run : runs) {
    if (!result.empty()) result += ' ';
    if (run.plain) {
      result += QuotedString(run.text);
    } else {
      result +=
          BuildEncodedWords(EncodeQuotedPrintable(TranscodeText(run.text, from, to), QpPhraseSet()),
                            to, kEncodedWordLimit, false);
    }
  }
  return result;
}

std::string EncodeHeaderAddress(std::string_view mailbox, TMimeChar from, TMimeChar to) {
  const std::string name = ExtractDisplayName(mailbox);
  const std::string address = ExtractAddress(mailbox);
  if (name.empty()) return address;
  return EncodeDisplayName(name, from, to) + " <" + address + ">";
}

std::string ExtractAddress(std::string_view mailbox) {
  std::string_view rest = mailbox;
  if (const size_t open = AddressOpen(rest); open != std::string_view::npos)
    rest.remove_prefix(open + 1);
  if (const size_t close = rest.find('>'); close != std::string_view::npos)
    rest = rest.substr(0, close);
  std::string address = TrimText(rest);
  std::erase_if(address, [](char c) { return c == '\r' || c == '\n'; });
  return address;
}

std::string ExtractDisplayName(std::string_view mailbox) {
  const std::string text = TrimText(mailbox);
  std::string_view view = text;
  if (const size_t open = AddressOpen(view); open != std::string_view::npos) {
    // Everything before the address part; a double quote opening it (and the one closing it) is
    // framing, every other quote belongs to the name.
    std::string name = TrimText(view.substr(0, open));
    if (!name.empty() && name.front() == '"') {
      name.erase(0, 1);
      if (!name.empty() && name.back() == '"') name.pop_back();
    }
    return TrimText(name);
  }
  if (const size_t quote = view.find('"'); quote != std::string_view::npos) {
    const size_t end = view.find('"', quote + 1);
    return TrimText(view.substr(quote + 1, end == std::string_view::npos ? end : end - quote - 1));
  }
  if (const size_t paren = view.find('('); paren != std::string_view::npos) {
    const size_t close = view.find(')', paren + 1);
    return TrimText(
        view.substr(paren + 1, close == std::string_view::npos ? close : close - paren - 1));
  }
  return std::string();
}

std::string QuoteText(std::string_view text, char q) {
  std::string out(1, q);
  for (char c : text) {
    out += c;
    if (c == q) out += q;
  }
  out += q;
  return out;
}

std::string TrimText(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

size_t ReverseFind(std::string_view sub, std::string_view text, size_t end) {
  end = std::min(end, text.size());
  if (sub.empty() || end < sub.size()) return 0;
  const size_t found = text.rfind(sub, end - sub.size());
  return found == std::string_view::npos ? 0 : found + 1;
}

std::string LocalZoneText(int utc_offset_minutes) {
  const int absolute = std::abs(utc_offset_minutes);
  char text[16];
  std::snprintf(text, sizeof text, "%c%.2d%.2d", utc_offset_minutes < 0 ? '-' : '+',
                absolute / 60 % 100, absolute % 60);
  return text;
}

std::string FormatMailDate(TDateTime local, int utc_offset_minutes) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const CivilDate date = DecodeDate(local);
  const ClockTime time = DecodeTime(local);
  // Day 0 (30 December 1899) was a Saturday.
  const long long day = static_cast<long long>(std::floor(local));
  const int weekday = static_cast<int>(((day + 6) % 7 + 7) % 7);
  const int month = std::clamp(date.Month, 1, 12);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %.4d %.2d:%.2d:%.2d %s", kDays[weekday], date.Day,
                kMonths[month - 1], date.Year, time.Hour, time.Minute, time.Second,
                LocalZoneText(utc_offset_minutes).c_str());
  return text;
}

int LocalUtcOffsetMinutes(TDateTime local) {
  const CivilDate date = DecodeDate(local);
  const ClockTime time = DecodeTime(local);
  std::tm fields{};
  fields.tm_year = date.Year - 1900;
  fields.tm_mon = date.Month - 1;
  fields.tm_mday = date.Day;
  fields.tm_hour = time.Hour;
  fields.tm_min = time.Minute;
  fields.tm_sec = time.Second;
  fields.tm_isdst = -1;
  std::time_t moment = std::mktime(&fields);
  if (moment == static_cast<std::time_t>(-1)) moment = std::time(nullptr);
  std::tm resolved{};
  if (localtime_r(&moment, &resolved) == nullptr) return 0;
  return static_cast<int>(resolved.tm_gmtoff / 60);
}

std::string FormatMailDate(TDateTime local) {
  return FormatMailDate(local, LocalUtcOffsetMinutes(local));
}

}  // namespace zel
