// TVariant: the one value type of the data access layer. It is the value of a parameter, of a
// record buffer field (read, written, searched with Locate and Lookup) and of a session property.
//
// Kinds: Null, Boolean, 64-bit integer, floating-point number, date-time (a day count since
// 1899-12-30 with the time of day as the fraction, kept apart from plain numbers), system text
// (Windows-1252 bytes; also the raw bytes of binary columns), UTF-16 text and raw bytes.
//
// Conversions follow the value, not the caller: asking a text for a number parses it and raises
// EVariantError when it does not convert, so a value never turns into something it is not.
// True is 1 as a number (as MySQL stores it), False 0. Texts are read and written the way the
// operator's regional settings write them (decimal separator, date and time formats), never by the
// C locale.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>

#include "platform/exceptions.h"

namespace zel {

class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

// Raw bytes, kept apart from text so that they are never converted between code pages.
struct TBytes {
  std::string Data;
  bool operator==(const TBytes&) const = default;
};

// A date, a time or both, as a day count.
struct TDateValue {
  double Days = 0;
  bool operator==(const TDateValue&) const = default;
};

class TVariant {
 public:
  enum class Kind { Null, Boolean, Integer, Float, Date, Text, WideText, Bytes };

  // Implicit on purpose: values are assigned from plain C++ values.
  TVariant() = default;
  TVariant(bool value) : kind_(Kind::Boolean), bool_(value) {}
  // Every integer type (an unsigned value above the 64-bit signed range wraps).
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
      TVariant(T value)
      : kind_(Kind::Integer), int_(static_cast<std::int64_t>(value)) {}
  TVariant(double value) : kind_(Kind::Float), float_(value) {}
  TVariant(TDateValue value) : kind_(Kind::Date), date_(value) {}
  TVariant(std::string value) : kind_(Kind::Text), text_(std::move(value)) {}
  TVariant(const char* value) : kind_(Kind::Text), text_(value) {}
  TVariant(std::u16string value) : kind_(Kind::WideText), wide_(std::move(value)) {}
  TVariant(const char16_t* value) : kind_(Kind::WideText), wide_(value) {}
  // Any other pointer would silently become a Boolean.
  template <typename T>
  TVariant(const T*) = delete;
  TVariant(TBytes value) : kind_(Kind::Bytes), bytes_(std::move(value)) {}

  Kind GetKind() const { return kind_; }
  bool IsNull() const { return GetKind() == Kind::Null; }
  // System text or UTF-16 text.
  bool IsText() const { return GetKind() == Kind::Text || GetKind() == Kind::WideText; }

  // The stored value when it is of kind T (bool, std::int64_t, double, TDateValue, std::string,
  // std::u16string, TBytes), else nullptr / false / EVariantError. No conversion.
  template <typename T>
  const T* If() const;
  template <typename T>
  bool Holds() const {
    return If<T>() != nullptr;
  }
  template <typename T>
  const T& Get() const {
    if (const T* value = If<T>()) return *value;
    CannotConvert(KindName<T>());
  }

  // Null gives false; numbers are true when not zero; text must read "True"/"False" (any case) or
  // a number.
  bool AsBoolean() const;
  // Floats round to the nearest integer (ties to even); dates give their whole days; text must be
  // an integer or a number.
  std::int64_t AsInt64() const;
  // Dates give their day count; text is read with the regional decimal separator.
  double AsFloat() const;
  // The day count of a date, a number, or a text in the regional date (and time) format.
  double AsDateTime() const;
  // Integers in decimal, floats with the regional separator (15 significant digits), dates in the
  // regional format (only the date when there is no time, only the time when there is no date),
  // booleans "True"/"False", UTF-16 text as Windows-1252, Null as the empty text.
  std::string AsString() const;
  std::u16string AsWideString() const;
  // Text and bytes as they are; other kinds through AsString.
  std::string AsBytes() const;

  bool operator==(const TVariant&) const = default;

 private:
  template <typename T>
  static const char* KindName() {
    if constexpr (std::is_same_v<T, bool>)
      return "Boolean";
    else if constexpr (std::is_same_v<T, std::int64_t>)
      return "Int64";
    else if constexpr (std::is_same_v<T, double>)
      return "Double";
    else if constexpr (std::is_same_v<T, TDateValue>)
      return "Date";
    else if constexpr (std::is_same_v<T, std::string>)
      return "String";
    else if constexpr (std::is_same_v<T, std::u16string>)
      return "UnicodeString";
    else
      return "Array of Byte";
  }
  [[noreturn]] void CannotConvert(const char* to) const;

  // One field per kind; only the one of `kind_` is meaningful (the others keep their defaults,
  // which keeps comparison exact).
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  std::int64_t int_ = 0;
  double float_ = 0;
  TDateValue date_;
  std::string text_;
  std::u16string wide_;
  TBytes bytes_;
};

template <typename T>
const T* TVariant::If() const {
  if constexpr (std::is_same_v<T, bool>)
    return kind_ == Kind::Boolean ? &bool_ : nullptr;
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return kind_ == Kind::Integer ? &int_ : nullptr;
  else if constexpr (std::is_same_v<T, double>)
    return kind_ == Kind::Float ? &float_ : nullptr;
  else if constexpr (std::is_same_v<T, TDateValue>)
    return kind_ == Kind::Date ? &date_ : nullptr;
  else if constexpr (std::is_same_v<T, std::string>)
    return kind_ == Kind::Text ? &text_ : nullptr;
  else if constexpr (std::is_same_v<T, std::u16string>)
    return kind_ == Kind::WideText ? &wide_ : nullptr;
  else {
    static_assert(std::is_same_v<T, TBytes>, "not a kind of TVariant");
    return kind_ == Kind::Bytes ? &bytes_ : nullptr;
  }
}

// For test messages: the kind and the value as text ("Integer 42").
void PrintTo(const TVariant& value, std::ostream* out);

// The shortest general text of a float with 15 significant digits, with '.' as the decimal
// separator and an exponent written "E20" / "E-5" when one is needed. Raises EVariantError for
// infinities and NaN, which no SQL literal can hold.
std::string FloatToSqlText(double value);
// The same appended to `out`.
void AppendFloatSqlText(std::string& out, double value);

}  // namespace zel
