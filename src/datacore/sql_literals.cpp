#include "datacore/sql_literals.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "datacore/data_types.h"
#include "platform/ansi_text.h"
#include "platform/day_count.h"
#include "platform/number_text.h"

namespace zel {
namespace {

// Day values from 0001-01-01 to 9999-12-31 23:59:59.999.
void CheckDateRange(double value) {
  if (!(value >= -693594.0 && value < 2958466.0)) throw EVariantError("Invalid date value");
}

// Writes `value` (0 <= value < 10^width) as `width` digits with leading zeros.
void PutDigits(char* at, int value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

// Appends 'YYYY-MM-DD' (and ' HH:MM:SS' with `with_time`) inside apostrophes.
void AppendDateText(std::string& out, double value, bool with_time) {
  CheckDateRange(value);
  const CivilDate d = DecodeDate(value);
  const size_t at = out.size();
  out.append(with_time ? "'0000-00-00 00:00:00'" : "'0000-00-00'");
  char* text = out.data() + at;
  PutDigits(&text[1], d.Year, 4);
  PutDigits(&text[6], d.Month, 2);
  PutDigits(&text[9], d.Day, 2);
  if (!with_time) return;
  const ClockTime t = DecodeTime(value);
  PutDigits(&text[12], t.Hour, 2);
  PutDigits(&text[15], t.Minute, 2);
  PutDigits(&text[18], t.Second, 2);
}

// 'H:M:S' of a signed time of day or duration (hours may pass 24; no leading zeros).
void AppendTimeText(std::string& out, double value) {
  const double seconds_value = std::nearbyint(value * 86400.0);  // ties to even
  if (!std::isfinite(seconds_value) || std::fabs(seconds_value) > 9.0e15)
    throw EVariantError("Invalid time value");
  auto seconds = static_cast<int64_t>(seconds_value);
  out += '\'';
  if (seconds < 0) {
    out += '-';
    seconds = -seconds;
  }
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, seconds / 3600).ptr);
  out += ':';
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, seconds / 60 % 60).ptr);
  out += ':';
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, seconds % 60).ptr);
  out += '\'';
}

// AppendTemporalLiteral without its cache.
void WriteTemporalLiteral(std::string& out, int data_type, double days) {
  if (days == kZeroDateValue)
    out += "'0000-00-00 00:00:00'";
  else if (data_type == dtTime)
    AppendTimeText(out, days);
  else
    AppendDateText(out, days, data_type == dtDateTime);
}

bool IsTextType(int data_type) {
  return data_type == dtString || data_type == dtMemo || data_type == dtExtString ||
         data_type == dtWideString || data_type == dtExtWideString || data_type == dtWideMemo;
}

bool IsRawBytesType(int data_type) {
  return data_type == dtUnknown || data_type == dtBlob || data_type == dtBytes ||
         data_type == dtVarBytes || data_type == dtExtVarBytes;
}

// kSqlBackslashEscapes as a table by byte value: the letter, or 0 for a byte copied as it is.
constexpr std::array<char, 256> kBackslashEscapes = [] {
  std::array<char, 256> letters{};
  for (const TSqlEscape& escape : kSqlBackslashEscapes)
    letters[static_cast<unsigned char>(escape.Byte)] = escape.Letter;
  return letters;
}();

#if defined(__SSE2__)
// The lanes of `v` that hold a byte of kSqlBackslashEscapes (one compare per byte of the list).
template <size_t... I>
__m128i EscapeLanes(__m128i v, std::index_sequence<I...>) {
  __m128i lanes = _mm_setzero_si128();
  ((lanes = _mm_or_si128(lanes, _mm_cmpeq_epi8(v, _mm_set1_epi8(kSqlBackslashEscapes[I].Byte)))),
   ...);
  return lanes;
}
#endif

// The bytes of [p, end) with those of kSqlBackslashEscapes escaped, written at `out`, which has
// room for two bytes per byte. Where the processor has SSE2 sixteen bytes are copied and checked
// at a time: a block is stored whole, then only its plain start is kept. Such a store reaches at
// most 16 bytes past `out` while at least 16 bytes are left to read, so it stays within the room.
char* WriteBackslashEscaped(char* out, const char* p, const char* end) {
#if defined(__SSE2__)
  constexpr auto kEach = std::make_index_sequence<std::size(kSqlBackslashEscapes)>();
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const int mask = _mm_movemask_epi8(EscapeLanes(v, kEach));
    if (mask == 0) {
      p += 16;
      out += 16;
      continue;
    }
    const int plain = __builtin_ctz(static_cast<unsigned>(mask));
    p += plain;
    out += plain;
    *out++ = '\\';
    *out++ = kBackslashEscapes[static_cast<unsigned char>(*p++)];
  }
#endif
  for (; p != end; ++p) {
    const char letter = kBackslashEscapes[static_cast<unsigned char>(*p)];
    if (letter == 0) {
      *out++ = *p;
    } else {
      *out++ = '\\';
      *out++ = letter;
    }
  }
  return out;
}

}  // namespace

char SqlEscapeLetter(unsigned char byte) { return kBackslashEscapes[byte]; }

char* WriteQuotedSqlString(char* out, std::string_view bytes, bool no_backslash_escapes) {
  *out++ = '\'';
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (!no_backslash_escapes) {
    out = WriteBackslashEscaped(out, p, end);
    *out++ = '\'';
    return out;
  }
  // Only the apostrophe is escaped, by doubling it: the runs between apostrophes are copied whole.
  while (p != end) {
    const void* apostrophe = std::memchr(p, '\'', static_cast<size_t>(end - p));
    const size_t run = apostrophe != nullptr
                           ? static_cast<size_t>(static_cast<const char*>(apostrophe) - p)
                           : static_cast<size_t>(end - p);
    std::memcpy(out, p, run);
    out += run;
    p += run;
    if (p == end) break;
    *out++ = '\'';
    *out++ = '\'';
    ++p;
  }
  *out++ = '\'';
  return out;
}

void AppendQuotedSqlString(std::string& out, std::string_view bytes, bool no_backslash_escapes) {
  const size_t start = out.size();
  out.resize(start + QuotedSqlStringRoom(bytes.size()));
  char* const end = WriteQuotedSqlString(out.data() + start, bytes, no_backslash_escapes);
  out.resize(static_cast<size_t>(end - out.data()));
}

std::string QuoteSqlString(std::string_view bytes, bool no_backslash_escapes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  AppendQuotedSqlString(out, bytes, no_backslash_escapes);
  return out;
}

char* WriteIntegerLiteral(char* out, std::int64_t value) { return WriteIntegerText(out, value); }

void AppendIntegerLiteral(std::string& out, std::int64_t value) {
  char buffer[kIntegerLiteralMax];
  out.append(buffer, WriteIntegerLiteral(buffer, value));
}

namespace {

// The literal written afresh into this thread's text, valid until the next call.
const std::string& UncachedTemporalText(int data_type, double days) {
  thread_local std::string text;
  text.clear();
  WriteTemporalLiteral(text, data_type, days);
  return text;
}

}  // namespace

std::string_view TemporalLiteralText(int data_type, double days) {
  if (days == kZeroDateValue) return "'0000-00-00 00:00:00'";
  // The last literal of each kind written on this thread: rows stamped with the same date (and,
  // for the time of day, within the same second) write it again without decoding the day count.
  // Plain bytes, so that the thread's copy needs no construction check on each use.
  struct Last {
    double Key;  // NaN: equal to no key
    std::size_t Length;
    char Text[32];
  };
  constexpr double kNoKey = std::numeric_limits<double>::quiet_NaN();
  thread_local Last cache[3] = {{kNoKey, 0, {}}, {kNoKey, 0, {}}, {kNoKey, 0, {}}};
  const bool cached_kind = data_type == dtDate || data_type == dtTime || data_type == dtDateTime;
  if (!cached_kind) return UncachedTemporalText(data_type, days);
  Last& last = cache[data_type - dtDate];
  const double key = data_type == dtTime ? std::nearbyint(days * 86400.0) : days;
  if (last.Key == key) return {last.Text, last.Length};
  // A value out of range raises here, and the cache keeps its last literal.
  const std::string& uncached = UncachedTemporalText(data_type, days);
  if (uncached.size() > sizeof last.Text) {
    last.Key = kNoKey;
    return uncached;
  }
  std::memcpy(last.Text, uncached.data(), uncached.size());
  last.Length = uncached.size();
  last.Key = key;
  return {last.Text, last.Length};
}

void AppendTemporalLiteral(std::string& out, int data_type, double days) {
  out += TemporalLiteralText(data_type, days);
}

std::string RenderLiteral(int data_type, const TVariant& value, bool is_null,
                          const TLiteralOptions& options) {
  std::string out;
  AppendLiteral(out, data_type, value, is_null, options);
  return out;
}

void AppendLiteral(std::string& out, int data_type, const TVariant& value, bool is_null,
                   const TLiteralOptions& options) {
  if (is_null || value.IsNull()) {
    out += "NULL";
    return;
  }
  if (data_type == dtDate || data_type == dtTime || data_type == dtDateTime) {
    AppendTemporalLiteral(out, data_type, value.AsDateTime());
    return;
  }

  if (IsTextType(data_type)) {
    const std::string* text = value.If<std::string>();
    if (!options.UseUnicode && text != nullptr) {
      AppendQuotedSqlString(out, *text, options.NoBackslashEscapes);
      return;
    }
    const std::string quoted = text != nullptr
                                   ? QuoteSqlString(*text, options.NoBackslashEscapes)
                                   : QuoteSqlString(value.AsString(), options.NoBackslashEscapes);
    out += options.UseUnicode ? AnsiToUtf8(quoted) : quoted;
    return;
  }
  if (IsRawBytesType(data_type)) {
    if (const TBytes* bytes = value.If<TBytes>())
      AppendQuotedSqlString(out, bytes->Data, options.NoBackslashEscapes);
    else
      AppendQuotedSqlString(out, value.AsBytes(), options.NoBackslashEscapes);
    return;
  }

  switch (data_type) {
    case dtFloat:
    case dtCurrency:
    case dtFMTBCD: AppendFloatSqlText(out, value.AsFloat()); return;
    case dtBCD:
      AppendFloatSqlText(out, std::nearbyint(value.AsFloat() * 10000.0) / 10000.0);
      return;
    case dtBoolean: {
      const bool b = value.AsBoolean();
      if (options.ServerMajorVersion < 5)
        out += b ? "1" : "0";
      else
        out += b ? "b'1'" : "b'0'";
      return;
    }
    default: break;
  }
  // Integers, and the kinds that have no literal of their own: the value's decimal text. A float
  // keeps its fraction rather than being cut; anything else must read as a number.
  if (value.GetKind() == TVariant::Kind::Float) {
    AppendFloatSqlText(out, value.AsFloat());
  } else if (value.IsText()) {
    const int64_t as_int = value.AsInt64();  // raises for a text that is no number
    const double as_float = value.AsFloat();
    if (static_cast<double>(as_int) != as_float)
      AppendFloatSqlText(out, as_float);
    else
      AppendIntegerLiteral(out, as_int);
  } else {
    AppendIntegerLiteral(out, value.AsInt64());
  }
}

std::string AssembleStatement(const TScannedSql& scanned, const std::vector<TParamDesc>& params,
                              const TLiteralOptions& options) {
  return AssembleStatement(scanned.Text, scanned.Placeholders, params, options);
}

std::string AssembleStatement(std::string_view text, const std::vector<size_t>& placeholders,
                              const std::vector<TParamDesc>& params,
                              const TLiteralOptions& options) {
  std::string sql;
  AssembleStatementInto(sql, text, placeholders, params, options);
  return sql;
}

void AssembleStatementInto(std::string& sql, std::string_view text,
                           const std::vector<size_t>& placeholders,
                           const std::vector<TParamDesc>& params, const TLiteralOptions& options) {
  if (params.size() != placeholders.size())
    throw Exception("Statement has " + std::to_string(placeholders.size()) +
                    " parameter references but " + std::to_string(params.size()) +
                    " parameter values were bound");
  sql.clear();
  sql.reserve(text.size() + params.size() * 16);
  size_t copied = 0;
  auto append_text = [&](size_t end) {
    const std::string_view segment = text.substr(copied, end - copied);
    if (options.UseUnicode)
      sql += AnsiToUtf8(segment);
    else
      sql += segment;
  };
  for (size_t i = 0; i < params.size(); ++i) {
    const size_t at = placeholders[i];
    append_text(at);
    AppendLiteral(sql, params[i].DataType, params[i].Value, params[i].IsNull(), options);
    copied = at + 1;
  }
  append_text(text.size());
}

}  // namespace zel
