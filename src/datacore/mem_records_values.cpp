// Reading and writing field values inside a record of the buffer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "datacore/field_value.h"
#include "datacore/fmt_bcd.h"
#include "datacore/locale_collation.h"
#include "datacore/mem_records.h"
#include "datacore/record_bytes.h"
#include "platform/contract_check.h"
#include "platform/exceptions.h"
#include "platform/number_text.h"

namespace zel {
namespace {

// True when the value is already what converting it to the data type gives (the conversion would
// only copy it).
bool HoldsKindOf(const TVariant& value, int data_type) {
  // A null never counts as holding the kind, so it always goes through ConvertToFieldType.
  return !value.IsNull() && value.GetKind() == StoredKind(data_type);
}

using record_bytes::IsIntegerType;
using record_bytes::IsUnsignedType;
using record_bytes::Load;
using record_bytes::LoadInteger;
using record_bytes::Store;
using record_bytes::StoreInteger;

// Only spaces are trimmed; tabs and other blanks stay.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::u16string_view TrimRight(std::u16string_view s) {
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

// Stops at the first zero unit or after max_chars units, whichever comes first.
std::u16string_view WideAt(const char16_t* p, std::size_t max_chars) {
  std::size_t n = 0;
  while (n < max_chars && p[n] != u'\0') ++n;
  return {p, n};
}

std::u16string_view WideInline(const std::uint8_t* p, int size) {
  // Inline UTF-16 may sit at an odd address inside a record only when the layout was built by
  // hand; the layout aligns it, so the pointer cast is safe here.
  return WideAt(reinterpret_cast<const char16_t*>(p), static_cast<std::size_t>(size) / 2);
}

}  // namespace

void TMemRecords::SetFieldData(std::uint8_t* record, const TFieldDesc& field, const void* data,
                               std::size_t bytes) {
  // At most the field's size is copied; longer data is cut, and shorter data leaves the rest of
  // the field as it was.
  const std::size_t copied = std::min(bytes, static_cast<std::size_t>(field.Size));
  ZEL_CHECK_CONTRACT(field.Offset >= 0 &&
                     static_cast<std::size_t>(field.Offset) + copied <= blocks_.RecordBytes());
  std::memcpy(FieldData(record, field), data, copied);
  // Writing data always clears the null flag.
  SetNull(record, field, false);
}

// The text of a single-byte character field (trimmed as the settings say), without copying when
// the value is stored as text; `scratch` holds blob contents.
std::string_view TMemRecords::TextOf(const std::uint8_t* record, const TFieldDesc& field,
                                     std::string& scratch) const {
  const std::uint8_t* p = FieldData(record, field);
  std::string_view text;
  switch (field.DataType) {
    case dtString:
    case dtGuid: {
      const auto* s = reinterpret_cast<const char*>(p);
      // The text ends at the first zero byte, or fills the whole field when there is none.
      const void* nul = std::memchr(s, 0, static_cast<std::size_t>(field.Size));
      text = {s, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - s)
                     : static_cast<std::size_t>(field.Size)};
      break;
    }
    case dtExtString: text = TStringHeap::StoredText(Load<const char*>(p)); break;
    case dtBytes:
      // Fixed bytes: the first Size - 1 bytes, the same span StoreText fills.
      text = {reinterpret_cast<const char*>(p), static_cast<std::size_t>(field.Size - 1)};
      break;
    case dtVarBytes:
      // Variable bytes: a 2-byte length, then the data; the length is capped at Size - 2 so it
      // never reaches past the field.
      text = {
          reinterpret_cast<const char*>(p + 2),
          std::min<std::size_t>(Load<std::uint16_t>(p), static_cast<std::size_t>(field.Size - 2))};
      break;
    case dtExtVarBytes: {
      const std::uint8_t* v = Load<const std::uint8_t*>(p);
      // The heap block has the same 2-byte length prefix; a null pointer leaves the text empty.
      if (v != nullptr) text = {reinterpret_cast<const char*>(v + 2), Load<std::uint16_t>(v)};
      break;
    }
    case dtBlob:
    case dtMemo:
    case dtWideMemo: {
      const TBlob* blob = GetBlob(record, field);
      // Blob contents are copied into scratch, so the returned view is only valid while scratch
      // lives.
      scratch = blob != nullptr ? blob->AsString() : std::string();
      text = scratch;
      break;
    }
    default: break;
  }
  // Only the two single-byte string types are trimmed, by the setting chosen by whether the field
  // is fixed.
  if (field.DataType == dtString || field.DataType == dtExtString)
    if (field.Fixed ? TrimFixedChar : TrimVarChar) text = TrimRight(text);
  return text;
}

TVariant TMemRecords::GetValue(const std::uint8_t* record, const TFieldDesc& field) const {
  // A null field reads as an empty variant.
  if (GetNull(record, field)) return {};
  const std::uint8_t* p = FieldData(record, field);
  if (IsIntegerType(field.DataType))
    return LoadInteger(p, field.Size, IsUnsignedType(field.DataType));
  switch (field.DataType) {
    case dtBoolean: return LoadInteger(p, field.Size, false) != 0;
    case dtFloat:
    case dtCurrency: return Load<double>(p);
    // The stored integer 12345 reads as 1.2345.
    case dtBCD: return static_cast<double>(Load<std::int64_t>(p)) / 10000.0;
    case dtFMTBCD: {
      TBcd bcd;
      std::memcpy(&bcd, p, sizeof bcd);
      double value = 0;
      // The BCD is turned into text and parsed; when parsing fails the value stays 0.
      TryTextToFloat(BcdToText(bcd), value, '.');
      return value;
    }
    case dtDate:
    case dtTime:
    case dtDateTime: return TDateValue{Load<double>(p)};
    case dtWideString: {
      std::u16string_view text = WideInline(p, field.Size);
      if (field.Fixed ? TrimFixedChar : TrimVarChar) text = TrimRight(text);
      return std::u16string(text);
    }
    case dtExtWideString: {
      const char16_t* s = Load<const char16_t*>(p);
      // A null heap pointer reads as empty text; otherwise the text runs to its zero terminator.
      std::u16string_view text = s != nullptr ? WideAt(s, SIZE_MAX) : std::u16string_view();
      if (field.Fixed ? TrimFixedChar : TrimVarChar) text = TrimRight(text);
      return std::u16string(text);
    }
    case dtWideMemo: {
      std::string scratch;
      std::string_view bytes = TextOf(record, field, scratch);
      // Two bytes per unit: a 7-byte memo yields 3 units and its last byte is dropped.
      std::u16string text(bytes.size() / 2, u'\0');
      std::memcpy(text.data(), bytes.data(), text.size() * 2);
      return text;
    }
    default: {
      if (IsStringType(field.DataType) || IsBlobType(field.DataType) || field.DataType == dtBytes ||
          field.DataType == dtVarBytes || field.DataType == dtExtVarBytes ||
          field.DataType == dtGuid) {
        std::string scratch;
        return std::string(TextOf(record, field, scratch));
      }
      // Types with no case above throw rather than return a value.
      throw Exception("Data type is not supported");
    }
  }
}

void TMemRecords::StoreText(std::uint8_t* p, const TFieldDesc& field, std::string_view text) {
  if (field.DataType == dtExtString) {
    // Heap strings store only a pointer to the copy made by heap_.
    Store(p, heap_.AllocString(text));
    return;
  }
  // Inline: cut to the field, the rest of it zeroed.
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(field.Size - 1));
  std::memcpy(p, text.data(), n);
  std::memset(p + n, 0, static_cast<std::size_t>(field.Size) - n);
}

std::string_view TMemRecords::GetText(const std::uint8_t* record, const TFieldDesc& field) const {
  // Null reads as an empty view, the same as empty text; the view points into the record or heap_,
  // so it stays valid only until the field is written.
  if (GetNull(record, field)) return {};
  // TextOf's cases of the two single-byte string types, without its scratch string: every
  // statement written from a record reads its texts here.
  const std::uint8_t* p = FieldData(record, field);
  std::string_view text;
  if (field.DataType == dtExtString) {
    text = TStringHeap::StoredText(Load<const char*>(p));
  } else {
    const auto* s = reinterpret_cast<const char*>(p);
    const auto size = static_cast<std::size_t>(field.Size);
    const void* nul = std::memchr(s, 0, size);
    text = {s, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - s) : size};
  }
  return (field.Fixed ? TrimFixedChar : TrimVarChar) ? TrimRight(text) : text;
}

void TMemRecords::SetText(std::uint8_t* record, const TFieldDesc& field, std::string_view text) {
  // Empty text is stored as null unless EnableEmptyStrings is set.
  if (text.empty() && !EnableEmptyStrings) {
    SetValue(record, field, TVariant());  // stored as null
    return;
  }
  StoreText(FieldData(record, field), field, text);
  SetNull(record, field, false);
}

void TMemRecords::SetInteger(std::uint8_t* record, const TFieldDesc& field, std::int64_t value) {
  // Non-integer fields, or integer types whose stored kind differs, take the converting path
  // through SetValue.
  if (!IsIntegerType(field.DataType) || StoredKind(field.DataType) != TVariant::Kind::Integer)
    return SetValue(record, field, TVariant(value));
  StoreInteger(FieldData(record, field), field.Size, value);
  SetNull(record, field, false);
}

void TMemRecords::SetValue(std::uint8_t* record, const TFieldDesc& field, const TVariant& value) {
  // A value already of the field's kind is stored as it is; any other is converted first.
  TVariant converted;
  if (!HoldsKindOf(value, field.DataType)) converted = ConvertToFieldType(value, field.DataType);
  // The original value is used as it is when it already has the field's kind, saving a copy.
  const TVariant* stored = HoldsKindOf(value, field.DataType) ? &value : &converted;
  const bool empty_text =
      (stored->Holds<std::string>() && stored->Get<std::string>().empty()) ||
      (stored->Holds<std::u16string>() && stored->Get<std::u16string>().empty());
  // An empty text, from the caller or from conversion, becomes null for string fields unless empty
  // strings are enabled.
  if (empty_text && IsStringType(field.DataType) && !EnableEmptyStrings) {
    converted = TVariant{};
    stored = &converted;
  }
  const TVariant& v = *stored;
  std::uint8_t* p = FieldData(record, field);
  if (v.IsNull()) {
    // A null blob releases any existing blob and clears its pointer; other heap fields just have
    // their pointer zeroed.
    if (IsBlobType(field.DataType)) {
      if (TBlob* blob = GetBlob(record, field)) blob->Release();
      std::memset(p, 0, sizeof(void*));
    } else if (IsHeapType(field.DataType)) {
      std::memset(p, 0, sizeof(void*));
    }
    SetNull(record, field, true);
    return;
  }
  if (IsIntegerType(field.DataType)) {
    StoreInteger(p, field.Size, v.Get<std::int64_t>());
    SetNull(record, field, false);
    return;
  }
  switch (field.DataType) {
    // True is stored as -1 and read back as any nonzero value.
    case dtBoolean: StoreInteger(p, field.Size, v.Get<bool>() ? -1 : 0); break;
    case dtFloat:
    case dtCurrency: Store(p, v.Get<double>()); break;
    // Scaled to four places and rounded: 1.23456 is stored as 12346.
    case dtBCD: Store(p, static_cast<std::int64_t>(std::llround(v.Get<double>() * 10000.0))); break;
    case dtFMTBCD: {
      // The scale is clamped to 0..63 and the precision defaults to 64 when Length is unset; an
      // overflow throws before anything is written, leaving the field and its null flag unchanged.
      const std::string text = FloatToFixedText(v.Get<double>(), std::clamp(field.Scale, 0, 63));
      TBcd bcd, normalized;
      if (!TryTextToBcd(text, '.', bcd) ||
          !NormalizeBcd(bcd, field.Length > 0 ? field.Length : 64, field.Scale, normalized))
        throw Exception("BCD overflow");
      std::memcpy(p, &normalized, sizeof normalized);
      break;
    }
    case dtDate:
    case dtTime:
    case dtDateTime: Store(p, v.Get<TDateValue>().Days); break;
    case dtString:
    case dtGuid:
    case dtBytes:
    case dtExtString: StoreText(p, field, v.Get<std::string>()); break;
    case dtVarBytes: {
      const std::string& s = v.Get<std::string>();
      // The length prefix is capped at Size - 2 so the data fits after it.
      const auto n =
          static_cast<std::uint16_t>(std::min(s.size(), static_cast<std::size_t>(field.Size - 2)));
      Store(p, n);
      std::memcpy(p + 2, s.data(), n);
      break;
    }
    case dtExtVarBytes: Store(p, heap_.AllocVarBytes(v.Get<std::string>())); break;
    case dtWideString: {
      const std::u16string& s = v.Get<std::u16string>();
      // At most Size / 2 - 1 units are kept, leaving a zero unit: a 20-byte field holds 9.
      const std::size_t n = std::min(s.size(), static_cast<std::size_t>(field.Size / 2 - 1));
      std::memcpy(p, s.data(), n * 2);
      std::memset(p + n * 2, 0, static_cast<std::size_t>(field.Size) - n * 2);
      break;
    }
    case dtExtWideString: Store(p, heap_.AllocWideString(v.Get<std::u16string>())); break;
    case dtBlob:
    case dtMemo: CreateBlob(record, field)->Assign(v.Get<std::string>()); break;
    case dtWideMemo: {
      const std::u16string& s = v.Get<std::u16string>();
      CreateBlob(record, field)
          ->Assign(std::string_view(reinterpret_cast<const char*>(s.data()), s.size() * 2));
      break;
    }
    // Unsupported types throw before the null flag is touched.
    default: throw Exception("Data type is not supported");
  }
  SetNull(record, field, false);
}

}  // namespace zel
