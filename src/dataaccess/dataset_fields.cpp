/*
 * Implements the field side of a dataset: type names for error texts, case-insensitive lookup of
 * field definitions, and the TField reads and writes. Every value passes through the owning
 * dataset (GetFieldValue, SetFieldValue, GetFieldText, SetFieldText), so a field holds no value of
 * its own, only its binding to a record-buffer column. Binding records how that column stores its
 * value, which lets text fields be read as views into the record. CreateDefaultField picks a field
 * class for each definition type, and FieldTypesCompatible decides whether a declared field may
 * show a column of a related type.
 */
#include "dataaccess/dataset_fields.h"

#include "dataaccess/dataset.h"
#include "datacore/db_error.h"
#include "datacore/field_desc.h"
#include "platform/ascii_case.h"

namespace zel {

const char* FieldTypeName(TFieldType type) {
  // The table is indexed by the enum's numeric value, so its order must follow TFieldType's
  // declaration; any value past the end reads as "Unknown" instead of indexing out of range.
  static const char* const kNames[] = {
      "Unknown",   "String",     "SmallInt", "Integer",   "Word",     "Boolean",     "Float",
      "Currency",  "BCD",        "Date",     "Time",      "DateTime", "Bytes",       "VarBytes",
      "AutoInc",   "Blob",       "Memo",     "Graphic",   "FmtMemo",  "TypedBinary", "Cursor",
      "FixedChar", "WideString", "LargeInt", "ADT",       "Array",    "Reference",   "DataSet",
      "Variant",   "Interface",  "Guid",     "TimeStamp", "FMTBcd"};
  const auto index = static_cast<size_t>(type);
  return index < std::size(kNames) ? kNames[index] : "Unknown";
}

const TFieldDef* TFieldDefs::Find(std::string_view name) const {
  // A linear scan: when two definitions differ only in case, the first one wins.
  for (const TFieldDef& def : Items)
    if (SameTextIgnoreCase(def.Name, name)) return &def;
  return nullptr;
}

TField::TField(TFieldType type, std::string field_name, int size)
    : FieldName(std::move(field_name)), data_type_(type), size_(size) {}

bool TField::IsBlob() const {
  switch (data_type_) {
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftTypedBinary: return true;
    default: return false;
  }
}

void TField::Raise(const std::string& message) const {
  // A component name wins. Otherwise the dataset's RaiseError gets the chance to throw with its
  // own name. If it returns, a plain EDbError follows, so this function never returns.
  if (!Name.empty()) throw EDbError(0, message, Name);
  if (dataset_ != nullptr) dataset_->RaiseError(message);
  throw EDbError(0, message);
}

TVariant TField::Value() const {
  // A field with no dataset reads as null instead of raising.
  return dataset_ != nullptr ? dataset_->GetFieldValue(*this) : TVariant{};
}

void TField::SetValue(const TVariant& value) {
  // A null descriptor means the dataset is closed, even when the field still belongs to one.
  if (dataset_ == nullptr || desc_ == nullptr)
    Raise("Cannot perform this operation on a closed dataset");
  dataset_->SetFieldValue(*this, value);
}

bool TField::IsNull() const { return Value().IsNull(); }

TVariant TField::OldValue() const {
  if (dataset_ == nullptr || desc_ == nullptr) return {};
  // There is no old value when the dataset has no old record (a null pointer). The old copy is
  // read through the dataset's record store with the same column descriptor.
  const std::uint8_t* old = dataset_->OldRecord();
  return old != nullptr ? dataset_->Records()->GetValue(old, *desc_) : TVariant{};
}

void TField::Bind(const TFieldDesc* desc) {
  desc_ = desc;
  // The storage kind is fixed once, at bind time, so the inline accessors only compare an enum. A
  // field missing either the descriptor or the dataset is Unbound, so HoldsText is false and
  // AsString falls back to Value.
  if (desc == nullptr || dataset_ == nullptr)
    storage_ = Storage::Unbound;
  else if (TMemRecords::HoldsDouble(*desc))
    storage_ = Storage::Double;
  else if (TMemRecords::HoldsText(*desc))
    storage_ = Storage::Text;
  else
    storage_ = Storage::Other;
}

std::string TField::AsString() const {
  return HoldsText() ? std::string(dataset_->GetFieldText(*this)) : Value().AsString();
}

std::string_view TField::AsText(std::string& scratch) const {
  // The returned view points either into the record or into `scratch`, so the caller's scratch
  // string must outlive it.
  if (HoldsText()) return dataset_->GetFieldText(*this);
  scratch = AsString();
  return scratch;
}

void TField::SetAsString(std::string_view text) {
  // An empty text clears a non-text field, as typing nothing into it would.
  if (text.empty() && !IsBlob() && data_type_ != TFieldType::ftString &&
      data_type_ != TFieldType::ftFixedChar && data_type_ != TFieldType::ftWideString) {
    Clear();
    return;
  }
  SetValue(std::string(text));
}

// Null reads as 0 (and as date zero).
std::int64_t TField::AsInteger() const { return Value().AsInt64(); }

double TField::ValueAsFloat() const { return Value().AsFloat(); }
double TField::ValueAsDateTime() const { return Value().AsDateTime(); }
void TField::SetFloatValue(double value) { SetValue(TVariant(value)); }
void TField::SetDateTimeValue(double days) { SetValue(TVariant(TDateValue{days})); }

bool TField::AsBoolean() const { return Value().AsBoolean(); }

void TStringField::SetAsString(std::string_view text) {
  // A Size of 0 or less means no limit. For example, with Size 5, "abcdefg" is stored as "abcde".
  if (Size() > 0 && text.size() > static_cast<size_t>(Size()))
    text = text.substr(0, static_cast<size_t>(Size()));
  // A field bound to a single-byte text column writes straight into the record. Every other field
  // takes the TVariant path.
  if (HoldsText())
    DataSet()->SetFieldText(*this, text);
  else
    SetValue(std::string(text));
}

std::unique_ptr<TField> CreateDefaultField(const TFieldDef& def) {
  std::unique_ptr<TField> field;
  // GUID columns get a string field. Types with no case here, such as Boolean or Bytes, get a
  // plain TField that keeps the definition's type and size.
  switch (def.DataType) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid: field = std::make_unique<TStringField>(def.Name, def.Size); break;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord: field = std::make_unique<TSmallintField>(def.Name); break;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: field = std::make_unique<TIntegerField>(def.Name); break;
    case TFieldType::ftLargeint: field = std::make_unique<TLargeintField>(def.Name); break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: field = std::make_unique<TFloatField>(def.Name); break;
    case TFieldType::ftDate: field = std::make_unique<TDateField>(def.Name); break;
    case TFieldType::ftTime: field = std::make_unique<TTimeField>(def.Name); break;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: field = std::make_unique<TDateTimeField>(def.Name); break;
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo: field = std::make_unique<TMemoField>(def.Name); break;
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftTypedBinary: field = std::make_unique<TBlobField>(def.Name); break;
    default: field = std::make_unique<TField>(def.DataType, def.Name, def.Size); break;
  }
  // Keep the column's exact type (a fixed CHAR stays FixedChar) for the compatibility check.
  return field;
}

bool FieldTypesCompatible(TFieldType field, TFieldType column) {
  using enum TFieldType;
  // Types match when equal or when both fall in one group. For example, Integer with AutoInc gives
  // true, but Integer with Smallint and Float with BCD give false.
  if (field == column) return true;
  auto in = [](TFieldType t, std::initializer_list<TFieldType> group) {
    for (TFieldType g : group)
      if (g == t) return true;
    return false;
  };
  const std::initializer_list<TFieldType> texts{ftString, ftFixedChar, ftWideString, ftGuid};
  const std::initializer_list<TFieldType> integers{ftInteger, ftAutoInc};
  const std::initializer_list<TFieldType> smallints{ftSmallint, ftWord};
  const std::initializer_list<TFieldType> floats{ftFloat, ftCurrency};
  const std::initializer_list<TFieldType> datetimes{ftDateTime, ftTimeStamp};
  for (const auto& group : {texts, integers, smallints, floats, datetimes})
    if (in(field, group) && in(column, group)) return true;
  return false;
}

}  // namespace zel
