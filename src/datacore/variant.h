// TVariant: the value of a parameter (and of anything else the data access layer moves without
// knowing its column type): Null, a boolean, a 64-bit integer, a floating-point number (dates and
// times are day counts held as floats), system text (Windows-1252 bytes) or raw bytes.
//
// Conversions follow the value, not the caller: asking a text for a number parses it and raises
// EVariantError when it does not convert, so a value never turns into something it is not.
#pragma once

#include <cstdint>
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

class TVariant {
 public:
  enum class Kind { Null, Boolean, Integer, Float, Text, Bytes };

  // Implicit on purpose: a parameter's value is assigned from plain C++ values.
  TVariant() = default;
  TVariant(bool value) : kind_(Kind::Boolean), int_(value ? 1 : 0) {}
  // Every integer type (an unsigned value above the 64-bit signed range wraps).
  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  TVariant(T value) : kind_(Kind::Integer), int_(static_cast<int64_t>(value)) {}
  TVariant(double value) : kind_(Kind::Float), float_(value) {}
  TVariant(std::string value) : kind_(Kind::Text), text_(std::move(value)) {}
  TVariant(const char* value) : kind_(Kind::Text), text_(value) {}
  TVariant(TBytes value) : kind_(Kind::Bytes), text_(std::move(value.Data)) {}

  Kind GetKind() const { return kind_; }
  bool IsNull() const { return GetKind() == Kind::Null; }

  // Null gives false; text must read "True"/"False" (any case) or a number.
  bool AsBoolean() const;
  // Floats round to the nearest integer (ties to even); text must be an integer or a number.
  int64_t AsInt64() const;
  // Text is read with the regional decimal separator.
  double AsFloat() const;
  // Numbers in decimal text (floats with the regional separator), booleans as "True"/"False",
  // bytes as they are, Null as the empty text.
  std::string AsString() const;
  // Text and bytes as they are; other kinds through AsString.
  std::string AsBytes() const;

  bool operator==(const TVariant&) const = default;

 private:
  // One field per kind; only the one of `kind_` is meaningful (the others stay at their defaults,
  // which keeps comparison exact).
  Kind kind_ = Kind::Null;
  int64_t int_ = 0;  // Boolean (0/1) and Integer
  double float_ = 0;
  std::string text_;  // Text and Bytes
};

// The shortest general text of a float with 15 significant digits, with '.' as the decimal
// separator and an exponent written "E20" / "E-5" when one is needed. Raises EVariantError for
// infinities and NaN, which no SQL literal can hold.
std::string FloatToSqlText(double value);

}  // namespace zel
