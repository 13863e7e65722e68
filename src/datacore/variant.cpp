#include "datacore/variant.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/regional_settings.h"

namespace zel {
namespace {

std::string KindName(TVariant::Kind kind) {
  switch (kind) {
    case TVariant::Kind::Null: return "Null";
    case TVariant::Kind::Boolean: return "Boolean";
    case TVariant::Kind::Integer: return "Int64";
    case TVariant::Kind::Float: return "Double";
    case TVariant::Kind::Text: return "String";
    case TVariant::Kind::Bytes: return "Array of Byte";
  }
  return "Unknown";
}

[[noreturn]] void CannotConvert(TVariant::Kind from, const char* to) {
  throw EVariantError("Could not convert variant of type (" + KindName(from) + ") into type (" +
                      to + ")");
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool TryTextToInt64(std::string_view text, int64_t& value) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

std::string FloatToSqlText(double value) {
  if (!std::isfinite(value)) throw EVariantError("Invalid floating point value");
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string text(buf, result.ptr);
  // "1e+20" -> "1E20", "1e-05" -> "1E-5".
  const size_t e = text.find('e');
  if (e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      if (exponent[0] == '-') sign = "-";
      exponent.erase(0, 1);
    }
    const size_t digits = exponent.find_first_not_of('0');
    exponent = digits == std::string::npos ? "0" : exponent.substr(digits);
    text = mantissa + "E" + sign + exponent;
  }
  return text;
}

bool TVariant::AsBoolean() const {
  switch (GetKind()) {
    case Kind::Null: return false;
    case Kind::Boolean: return (int_ != 0);
    case Kind::Integer: return int_ != 0;
    case Kind::Float: return float_ != 0;
    case Kind::Text: {
      const std::string_view text = Trimmed(text_);
      if (EqualsIgnoreCase(text, "true")) return true;
      if (EqualsIgnoreCase(text, "false")) return false;
      double number = 0;
      if (TryTextToFloat(text, number)) return number != 0;
      CannotConvert(Kind::Text, "Boolean");
    }
    case Kind::Bytes: CannotConvert(Kind::Bytes, "Boolean");
  }
  return false;
}

int64_t TVariant::AsInt64() const {
  switch (GetKind()) {
    case Kind::Null: return 0;
    case Kind::Boolean: return (int_ != 0) ? 1 : 0;
    case Kind::Integer: return int_;
    case Kind::Float: {
      const double rounded = std::nearbyint(float_);
      if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18))
        CannotConvert(Kind::Float, "Int64");
      return static_cast<int64_t>(rounded);
    }
    case Kind::Text: {
      int64_t value = 0;
      if (TryTextToInt64(text_, value)) return value;
      double number = 0;
      if (TryTextToFloat(text_, number)) return TVariant(number).AsInt64();
      CannotConvert(Kind::Text, "Int64");
    }
    case Kind::Bytes: CannotConvert(Kind::Bytes, "Int64");
  }
  return 0;
}

double TVariant::AsFloat() const {
  switch (GetKind()) {
    case Kind::Null: return 0;
    case Kind::Boolean: return (int_ != 0) ? 1 : 0;
    case Kind::Integer: return static_cast<double>(int_);
    case Kind::Float: return float_;
    case Kind::Text: {
      double number = 0;
      if (TryTextToFloat(text_, number)) return number;
      CannotConvert(Kind::Text, "Double");
    }
    case Kind::Bytes: CannotConvert(Kind::Bytes, "Double");
  }
  return 0;
}

std::string TVariant::AsString() const {
  switch (GetKind()) {
    case Kind::Null: return {};
    case Kind::Boolean: return (int_ != 0) ? "True" : "False";
    case Kind::Integer: return std::to_string(int_);
    case Kind::Float: {
      std::string text = FloatToSqlText(float_);
      const size_t dot = text.find('.');
      if (dot != std::string::npos) text[dot] = Regional().DecimalSeparator;
      return text;
    }
    case Kind::Text: return text_;
    case Kind::Bytes: return text_;
  }
  return {};
}

std::string TVariant::AsBytes() const { return AsString(); }

}  // namespace zel
