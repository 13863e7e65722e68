#include "mysql/wire/column_values.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "datacore/db_error.h"
#include "datacore/fmt_bcd.h"
#include "mysql/wire/exception.h"
#include "mysql/wire/text_row.h"
#include "platform/day_count.h"
#include "platform/exceptions.h"
#include "platform/number_text.h"
#include "platform/short_copy.h"

namespace zel {

using namespace mysql_column;

namespace {

// A date that is not valid, stored when NullForZeroDate is off: 0001-01-01 00:00.
constexpr double kZeroDateValue = -693593.0;

template <typename T>
void Store(std::uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

void StoreInteger(std::uint8_t* p, int size, std::uint64_t value) {
  switch (size) {
    case 1: Store(p, static_cast<std::uint8_t>(value)); break;
    case 2: Store(p, static_cast<std::uint16_t>(value)); break;
    case 4: Store(p, static_cast<std::uint32_t>(value)); break;
    default: Store(p, value); break;
  }
}

// Accumulates the decimal digits from `p` on into `value` (wrapping modulo 2^64, as digit by digit
// would) and returns where they end. Eight digits lying inside the text are taken at once: every
// byte checked to be a digit (high nibble 3, and adding 6 does not carry out of the low nibble),
// then combined pairwise into one number of eight digits.
[[gnu::always_inline]] inline const char* AccumulateDigitRun(const char* p, const char* const end,
                                                             std::uint64_t& value) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0, kZeros = 0x3030303030303030;
    while (end - p >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      if ((chunk & kHighNibbles) != kZeros ||
          ((chunk + 0x0606060606060606) & kHighNibbles) != kZeros)
        break;
      chunk -= kZeros;                    // eight digit values, the first in the lowest byte
      chunk = chunk * 10 + (chunk >> 8);  // every even byte: two digits
      chunk = ((chunk & 0x000000FF000000FF) * (100 + (1000000ull << 32)) +
               ((chunk >> 16) & 0x000000FF000000FF) * (1 + (10000ull << 32))) >>
              32;  // the eight digits as one number
      value = value * 100000000 + chunk;
      p += 8;
    }
  }
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9) break;
    value = value * 10 + digit;
  }
  return p;
}

[[gnu::always_inline]] inline std::uint64_t AccumulateDigits(std::string_view text,
                                                             bool& negative) {
  const char* p = text.data();
  const char* const end = p + text.size();
  negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t value = 0;
  AccumulateDigitRun(p, end, value);
  return value;
}

// An unsigned number of `count` digits at `pos`; digits past the end of the text read as 0.
int DigitsAt(std::string_view text, std::size_t pos, std::size_t count) {
  int value = 0;
  for (std::size_t i = pos; i < pos + count && i < text.size(); ++i)
    if (text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i] - '0');
  return value;
}

// DigitsAt for a count known when compiling (the fields of dates and times): a window inside the
// text, as in every well-formed value, is read without a bound check per digit.
template <std::size_t Count>
int DigitsAt(std::string_view text, std::size_t pos) {
  if (pos > text.size() || text.size() - pos < Count) return DigitsAt(text, pos, Count);
  const char* const p = text.data() + pos;
  int value = 0;
  for (std::size_t i = 0; i < Count; ++i) {
    const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned{'0'};
    if (digit <= 9) value = value * 10 + static_cast<int>(digit);
  }
  return value;
}

int FullYear(int two_digits) { return two_digits < 70 ? 2000 + two_digits : 1900 + two_digits; }

std::optional<double> MakeDate(int year, int month, int day) {
  double value;
  if (!TryEncodeDate(year, month, day, value)) return std::nullopt;
  return value;
}

std::optional<double> MakeDateTime(int year, int month, int day, int hour, int minute, int second) {
  std::optional<double> date = MakeDate(year, month, day);
  double time;
  if (!date || !TryEncodeTime(hour, minute, second, 0, time)) return std::nullopt;
  return *date > 0 ? *date + time : *date - time;
}

// The number of `Count` digits at `p`, all of which must be digits: any other character sets
// `bad` (and the value is then not used). Read without a bound check: the caller has checked that
// the window lies inside the text.
template <std::size_t Count>
[[gnu::always_inline]] inline int PlainDigits(const char* p, bool& bad) {
  int value = 0;
  for (std::size_t i = 0; i < Count; ++i) {
    const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned{'0'};
    bad |= digit > 9;
    value = value * 10 + static_cast<int>(digit);
  }
  return value;
}

// A DATE text "YYYY-MM-DD" or a date-time text "YYYY-MM-DD HH:MM:SS" (the layout the server sends
// for DATE, DATETIME and 19-character TIMESTAMP columns) whose every field is made of digits: read
// with one check for the whole value. False for any other text, which the general reader
// below reads field by field (non-digits skipped).
bool ReadPlainDate(std::string_view t, bool with_time, std::optional<double>& value) {
  if (t.size() < (with_time ? 19u : 10u)) return false;
  const char* p = t.data();
  bool bad = false;
  const int year = PlainDigits<4>(p, bad), month = PlainDigits<2>(p + 5, bad),
            day = PlainDigits<2>(p + 8, bad);
  if (!with_time) {
    if (bad) return false;
    value = MakeDate(year, month, day);
    return true;
  }
  const int hour = PlainDigits<2>(p + 11, bad), minute = PlainDigits<2>(p + 14, bad),
            second = PlainDigits<2>(p + 17, bad);
  if (bad) return false;
  value = MakeDateTime(year, month, day, hour, minute, second);
  return true;
}

[[noreturn]] void Utf8Error(const char* text) { throw EMySqlValueError(text); }

std::string FloatError(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid floating point value";
}

}  // namespace

namespace {

// ParseMySqlInt32 and ParseMySqlInt64, compiled into the row loop.
[[gnu::always_inline]] inline std::int32_t ReadInt32(std::string_view text) {
  bool negative;
  const auto magnitude = static_cast<std::uint32_t>(AccumulateDigits(text, negative));
  return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

[[gnu::always_inline]] inline std::int64_t ReadInt64(std::string_view text) {
  bool negative;
  const std::uint64_t magnitude = AccumulateDigits(text, negative);
  return static_cast<std::int64_t>(negative ? 0u - magnitude : magnitude);
}

}  // namespace

std::int32_t ParseMySqlInt32(std::string_view text) { return ReadInt32(text); }

std::int64_t ParseMySqlInt64(std::string_view text) { return ReadInt64(text); }

std::uint64_t ParseMySqlBits(std::string_view bytes) {
  std::uint64_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

namespace {

// Plain decimal text of at most 15 digits, a sign and a point allowed, no exponent (prices,
// quantities, codes): the digits and the power of ten are both exact doubles, so their one
// rounded division is the nearest double to the text. False, with `value` untouched, for any
// other text. Such a text has at most 17 characters, so its digits are read one by one in a
// single pass, the point noted where it comes.
[[gnu::always_inline]] inline bool ParsePlainDecimal(std::string_view text, double& value) {
  if (text.size() > 17) return false;
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  const char* const first = p;
  const char* point = nullptr;
  std::uint64_t mantissa = 0;  // below 10^17: no wrap
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit <= 9) {
      mantissa = mantissa * 10 + digit;
    } else {
      if (digit != unsigned{'.'} - unsigned{'0'} || point != nullptr) return false;
      point = p;
    }
  }
  const std::ptrdiff_t digits = (end - first) - (point != nullptr ? 1 : 0);
  if (digits == 0 || digits > 15) return false;
  const std::ptrdiff_t fraction_digits = point != nullptr ? end - point - 1 : 0;
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // Below 10^15: the signed conversion is exact.
  const double magnitude =
      static_cast<double>(static_cast<std::int64_t>(mantissa)) / kPowers[fraction_digits];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

namespace {

// Any float text the plain reader does not take: syntax check by the column rules, then the
// library's correctly rounded conversion.
[[gnu::noinline]] double ParseGeneralFloat(std::string_view text) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  bool digits = false, point = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits || (pos < text.size() && text[pos] != 'e' && text[pos] != 'E'))
    throw EMySqlValueError(FloatError(text.substr(0, std::min<std::size_t>(text.size(), 36))));
  if (pos < text.size()) {
    const std::string_view exponent = text.substr(pos + 1);
    std::size_t e = 0;
    if (e < exponent.size() && (exponent[e] == '+' || exponent[e] == '-')) ++e;
    const bool valid = e < exponent.size() &&
                       std::all_of(exponent.begin() + static_cast<std::ptrdiff_t>(e),
                                   exponent.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!valid)
      throw EMySqlValueError("'" + std::string(exponent) + "' is not a valid integer value");
  }
  // from_chars takes no leading "+".
  const std::string_view number = !text.empty() && text[0] == '+' ? text.substr(1) : text;
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the double range: the text is still a number, so give its limit rather than fail.
    const bool negative = number[0] == '-';
    const std::size_t e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && number.find('-', e) != std::string_view::npos;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -value : value;
  }
  if (ec != std::errc() || end != number.data() + number.size())
    throw EMySqlValueError(FloatError(text));
  return value;
}

[[gnu::always_inline]] inline double ReadFloat(std::string_view text) {
  double plain;
  if (ParsePlainDecimal(text, plain)) return plain;  // nearly every value a store reads
  return ParseGeneralFloat(text);
}

}  // namespace

double ParseMySqlFloat(std::string_view text) { return ReadFloat(text); }

namespace {

// Any date text by its column's layout, digit by digit.
[[gnu::noinline]] std::optional<double> ParseGeneralDateTime(int mysql_type, int length,
                                                             std::string_view t) {
  switch (mysql_type) {
    case kDate: return MakeDate(DigitsAt<4>(t, 0), DigitsAt<2>(t, 5), DigitsAt<2>(t, 8));
    case kDateTime:
      return MakeDateTime(DigitsAt<4>(t, 0), DigitsAt<2>(t, 5), DigitsAt<2>(t, 8),
                          DigitsAt<2>(t, 11), DigitsAt<2>(t, 14), DigitsAt<2>(t, 17));
    case kTimestamp:
      switch (length) {
        case 19:
          return MakeDateTime(DigitsAt<4>(t, 0), DigitsAt<2>(t, 5), DigitsAt<2>(t, 8),
                              DigitsAt<2>(t, 11), DigitsAt<2>(t, 14), DigitsAt<2>(t, 17));
        case 14:
          return MakeDateTime(DigitsAt<4>(t, 0), DigitsAt<2>(t, 4), DigitsAt<2>(t, 6),
                              DigitsAt<2>(t, 8), DigitsAt<2>(t, 10), DigitsAt<2>(t, 12));
        case 12:
          return MakeDateTime(FullYear(DigitsAt<2>(t, 0)), DigitsAt<2>(t, 2), DigitsAt<2>(t, 4),
                              DigitsAt<2>(t, 6), DigitsAt<2>(t, 8), DigitsAt<2>(t, 10));
        case 10:
          return MakeDateTime(FullYear(DigitsAt<2>(t, 0)), DigitsAt<2>(t, 2), DigitsAt<2>(t, 4),
                              DigitsAt<2>(t, 6), DigitsAt<2>(t, 8), 0);
        case 8: return MakeDate(DigitsAt<4>(t, 0), DigitsAt<2>(t, 4), DigitsAt<2>(t, 6));
        case 6: return MakeDate(FullYear(DigitsAt<2>(t, 0)), DigitsAt<2>(t, 2), DigitsAt<2>(t, 4));
        case 4: return MakeDate(FullYear(DigitsAt<2>(t, 0)), DigitsAt<2>(t, 2), 1);
        case 2: return MakeDate(FullYear(DigitsAt<2>(t, 0)), 1, 1);
        default:
          throw EMySqlValueError("Invalid FIELD_TYPE_TIMESTAMP Field.Length (" +
                                 std::to_string(length) + ")");
      }
    default: throw EMySqlValueError("Unknown MySQL datatype (" + std::to_string(mysql_type) + ")");
  }
}

[[gnu::always_inline]] inline std::optional<double> ReadDateTime(int mysql_type, int length,
                                                                 std::string_view t) {
  std::optional<double> plain;
  if ((mysql_type == kDate || mysql_type == kDateTime ||
       (mysql_type == kTimestamp && length == 19)) &&
      ReadPlainDate(t, mysql_type != kDate, plain))
    return plain;  // nearly every value a store reads
  return ParseGeneralDateTime(mysql_type, length, t);
}

}  // namespace

std::optional<double> ParseMySqlDateTime(int mysql_type, int length, std::string_view t) {
  return ReadDateTime(mysql_type, length, t);
}

double ParseMySqlTime(std::string_view text, std::string_view field_name) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::size_t start = negative ? 1 : 0;
  const std::size_t colon = text.substr(0, 5).find(':', start);
  if (colon == std::string_view::npos)
    throw EDbError(
        0, "Wrong time format. Field " + std::string(field_name) + ", value " + std::string(text));
  const int hours = DigitsAt(text, start, colon - start);
  const int minutes = DigitsAt(text, colon + 1, 2);
  const int seconds = DigitsAt(text, colon + 4, 2);
  const double value = hours / 24.0 + (minutes * 60 + seconds) / 86400.0;
  return negative ? -value : value;
}

std::u16string DecodeUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    std::size_t extra;
    char32_t cp;
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++pos;
      continue;
    }
    if ((lead & 0xE0) == 0xC0)
      extra = 1, cp = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
      extra = 2, cp = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
      extra = 3, cp = lead & 0x07;
    else
      Utf8Error("malformed trail byte or out of range char");
    if (utf8.size() - pos <= extra) Utf8Error("incomplete multibyte char");
    for (std::size_t i = 1; i <= extra; ++i) {
      const auto trail = static_cast<unsigned char>(utf8[pos + i]);
      if ((trail & 0xC0) != 0x80) Utf8Error("malformed trail byte");
      cp = (cp << 6) | (trail & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      Utf8Error("malformed trail byte or out of range char");
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    pos += extra + 1;
  }
  return out;
}

namespace {
// The text with every line feed that does not follow a carriage return written as CR LF.
std::string WithCrLfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

[[noreturn]] void IntegerError(std::string_view value) {
  throw EMySqlValueError("'" + std::string(value.substr(0, 36)) + "' is not a valid integer value");
}

// The column kinds a store rarely reads, apart so that the common ones stay small.
[[gnu::noinline]] void StoreUncommonValue(TMemRecords& records, std::uint8_t* record,
                                          const TMySQLFieldDesc& field, std::string_view value,
                                          const TMySqlFieldOptions& options) {
  std::uint8_t* p = TMemRecords::FieldData(record, field);
  const auto room = static_cast<std::size_t>(field.Size);
  if (field.MySqlType == kBit) {
    const std::uint64_t bits = ParseMySqlBits(value);
    if (field.DataType == dtBoolean)
      StoreInteger(p, field.Size, !value.empty() && value.back() != 0 ? ~0ull : 0);
    else if (field.DataType == dtLargeint || field.DataType == dtInteger)
      StoreInteger(p, field.Size, bits);
    else
      records.SetValue(record, field, std::to_string(bits));
    return;
  }
  switch (field.DataType) {
    case dtWideString: {
      const std::u16string text = DecodeUtf8(value);
      const std::size_t n = std::min(text.size(), room / 2 - 1);
      std::memcpy(p, text.data(), n * 2);
      std::memset(p + n * 2, 0, 2);
      break;
    }
    case dtExtWideString: Store(p, records.StringHeap().AllocWideString(DecodeUtf8(value))); break;
    case dtVarBytes: {
      const auto n = static_cast<std::uint16_t>(std::min(value.size(), room - 2));
      Store(p, n);
      std::memcpy(p + 2, value.data(), n);
      break;
    }
    case dtExtVarBytes: Store(p, records.StringHeap().AllocVarBytes(value)); break;
    case dtBoolean:
      StoreInteger(p, field.Size, (ParseMySqlInt32(value) & 0xFF) != 0 ? ~0ull : 0);
      break;
    case dtBCD: {
      TBcd bcd, rounded;
      if (!TryTextToBcd(value, '.', bcd)) throw EMySqlValueError(FloatError(value));
      if (!NormalizeBcd(bcd, 19, 4, rounded)) throw EMySqlValueError("BCD overflow");
      std::string digits = BcdToText(rounded);
      digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
      // The currency value in units of 1/10000; 19 digits can exceed its range.
      std::int64_t units = 0;
      if (!TryTextToInt64(digits, units)) throw EMySqlValueError("BCD overflow");
      Store(p, units);
      break;
    }
    case dtFMTBCD: {
      TBcd bcd, normalized;
      if (!TryTextToBcd(value, '.', bcd)) throw EMySqlValueError(FloatError(value));
      if (!NormalizeBcd(bcd, field.Length > 0 ? std::min(field.Length, 64) : 64, field.Scale,
                        normalized))
        throw EMySqlValueError("BCD overflow");
      std::memcpy(p, &normalized, sizeof normalized);
      break;
    }
    case dtTime: Store(p, ParseMySqlTime(value, field.Name)); break;
    case dtBlob: records.CreateBlob(record, field)->Assign(value); break;
    case dtMemo:
      if (options.ConvertEol)
        records.CreateBlob(record, field)->Assign(WithCrLfLines(value));
      else
        records.CreateBlob(record, field)->Assign(value);
      break;
    case dtWideMemo: {
      const std::u16string text =
          options.ConvertEol ? DecodeUtf8(WithCrLfLines(value)) : DecodeUtf8(value);
      records.CreateBlob(record, field)
          ->Assign(std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2));
      break;
    }
    default: throw EMySqlValueError("Data type is not supported");
  }
  TMemRecords::SetNull(record, field, false);
}

}  // namespace

namespace {

// How a column's values are stored: the common kinds each have their own branch of the row loop,
// the rest go to StoreUncommonValue.
enum TStoreKind : std::uint8_t {
  kStoreNull,       // a column of the NULL type: always NULL
  kStoreText,       // dtString, dtBytes: in the record, cut to the field
  kStoreHeapText,   // dtExtString: on the string heap
  kStoreInt32,      // dtInt8 .. dtInteger
  kStoreWideInt32,  // the same from a BIGINT: a wider value raises
  kStoreInt64,      // dtLargeint, dtUInt32
  kStoreFloat,      // dtFloat
  kStoreDate,       // dtDate, dtDateTime
  kStoreOther,
};

// The kind of a column's non-null values (a column of the NULL type aside: the row readers store
// it as NULL, StoreMySqlValue by its data type).
[[gnu::always_inline]] inline TStoreKind StoreKindOf(const TMySQLFieldDesc& field) {
  if (field.MySqlType == kBit) return kStoreOther;
  switch (field.DataType) {
    case dtString:
    case dtBytes: return kStoreText;
    case dtExtString: return kStoreHeapText;
    case dtInt8:
    case dtSmallint:
    case dtWord:
    case dtInteger: return field.MySqlType == kLongLong ? kStoreWideInt32 : kStoreInt32;
    case dtLargeint:
    case dtUInt32: return kStoreInt64;
    case dtFloat: return kStoreFloat;
    case dtDate:
    case dtDateTime: return kStoreDate;
    default: return kStoreOther;
  }
}

// StoreMySqlValue for a column of the given kind (not kStoreNull), compiled into the row loop.
[[gnu::always_inline]] inline void StoreValue(TStoreKind kind, TMemRecords& records,
                                              std::uint8_t* record, const TMySQLFieldDesc& field,
                                              std::string_view value,
                                              const TMySqlFieldOptions& options) {
  std::uint8_t* p = TMemRecords::FieldData(record, field);
  switch (kind) {
    case kStoreText: {
      // Cut to the field, whatever the options: the value must never run past its slot.
      const std::size_t n = std::min(value.size(), static_cast<std::size_t>(field.Size) - 1);
      CopyBytes(p, value.data(), n);
      p[n] = 0;
      break;
    }
    case kStoreHeapText: Store(p, records.StringHeap().AllocString(value)); break;
    case kStoreWideInt32: {
      // A BIGINT of small display width mapped to a 32-bit field: a wider value must not wrap.
      const std::int64_t wide = ReadInt64(value);
      if (wide < INT32_MIN || wide > INT32_MAX) IntegerError(value);
      StoreInteger(p, field.Size, static_cast<std::uint32_t>(static_cast<std::int32_t>(wide)));
      break;
    }
    case kStoreInt32:
      StoreInteger(p, field.Size, static_cast<std::uint32_t>(ReadInt32(value)));
      break;
    case kStoreInt64:
      StoreInteger(p, field.Size, static_cast<std::uint64_t>(ReadInt64(value)));
      break;
    case kStoreFloat: Store(p, ReadFloat(value)); break;
    case kStoreDate: {
      const std::optional<double> date = ReadDateTime(field.MySqlType, field.Length, value);
      if (!date && options.NullForZeroDate) {
        TMemRecords::SetNull(record, field, true);
        return;
      }
      Store(p, date.value_or(kZeroDateValue));
      break;
    }
    default: return StoreUncommonValue(records, record, field, value, options);
  }
  TMemRecords::SetNull(record, field, false);
}

}  // namespace

void StoreMySqlValue(TMemRecords& records, std::uint8_t* record, const TMySQLFieldDesc& field,
                     std::string_view value, const TMySqlFieldOptions& options) {
  StoreValue(StoreKindOf(field), records, record, field, value, options);
}

namespace {

// A column without a value: NULL, with an empty blob object or heap slot where the field has one.
[[gnu::noinline]] void StoreObjectNull(TMemRecords& records, std::uint8_t* record,
                                       const TMySQLFieldDesc& field) {
  if (IsBlobType(field.DataType))
    records.CreateBlob(record, field);  // an empty blob object
  else
    std::memset(TMemRecords::FieldData(record, field), 0, sizeof(void*));
  TMemRecords::SetNull(record, field, true);
}

[[gnu::always_inline]] inline void StoreNull(TMemRecords& records, std::uint8_t* record,
                                             const TMySQLFieldDesc& field) {
  if (IsBlobType(field.DataType) || IsHeapType(field.DataType))
    return StoreObjectNull(records, record, field);
  TMemRecords::SetNull(record, field, true);
}

}  // namespace

void StoreMySqlRow(TMemRecords& records, std::uint8_t* record,
                   std::span<const TMySQLFieldDesc* const> fields, TMySqlRowValues row,
                   const TMySqlFieldOptions& options) {
  // A row shorter than the columns reads NULL for the rest (checked once, not per column).
  const std::size_t present = std::min(fields.size(), row.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TMySQLFieldDesc& field = *fields[i];
    if (i < present && !field.IsNullType && row[i].has_value())
      StoreValue(StoreKindOf(field), records, record, field, *row[i], options);
    else
      StoreNull(records, record, field);
  }
}

void PlanMySqlColumns(std::span<const TMySQLFieldDesc* const> fields,
                      std::vector<TMySqlColumnPlan>& plan) {
  plan.clear();
  for (const TMySQLFieldDesc* field : fields)
    plan.push_back({field, field->IsNullType ? kStoreNull : StoreKindOf(*field),
                    IsBlobType(field->DataType) || IsHeapType(field->DataType)});
}

void StoreMySqlTextRow(TMemRecords& records, std::uint8_t* record,
                       std::span<const TMySqlColumnPlan> columns, ByteSpan packet,
                       const TMySqlFieldOptions& options) {
  const std::uint8_t* const data = packet.data();
  const std::size_t size = packet.size();
  std::size_t pos = 0;
  std::string_view value;
  for (const TMySqlColumnPlan& column : columns) {
    if (pos >= size) ThrowMalformedPacket();
    const auto kind = static_cast<TStoreKind>(column.Kind);
    if (ReadTextRowValue(data, size, pos, value) && kind != kStoreNull)
      StoreValue(kind, records, record, *column.Field, value, options);
    else if (column.NullHoldsObject)
      StoreObjectNull(records, record, *column.Field);
    else
      TMemRecords::SetNull(record, *column.Field, true);
  }
}

int MySqlFetchBlockRows(int record_size, int fetch_rows) {
  // Blocks are sized from the record size: wide records come a few (at least one) to a block.
  return static_cast<int>(
      std::clamp<std::size_t>(kFetchBlockBytes / static_cast<std::size_t>(std::max(1, record_size)),
                              1, static_cast<std::size_t>(std::max(1, fetch_rows))));
}

}  // namespace zel
