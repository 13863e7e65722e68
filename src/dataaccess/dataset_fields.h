// Fields of a dataset: the field definitions read from an open result (`TFieldDef`), and the field
// objects (`TField` and its typed kinds) through which code reads and writes the current row.
//
// A field reads the dataset's active record (the edit buffer while editing or inserting, else the
// current row); a null value reads as 0, the empty text or date zero. Writing is allowed only in
// edit or insert state ("Dataset not in edit or insert mode") and never on a read-only field
// ("Field 'x' cannot be modified"); a text written to a string field is cut to its `Size`.
// Conversions that cannot be made raise "Cannot convert type". Errors are EDbError prefixed with
// the field's component name when it has one, else the dataset's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datacore/data_types.h"
#include "datacore/variant.h"

namespace zel {

class TDataSet;
class TFieldDesc;

enum TAutoRefreshFlag { arNone, arAutoInc, arDefault };
using TAutoGenerateValue = TAutoRefreshFlag;
enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

// The framework's name of a field type ("String", "Integer", ...), used in error texts.
const char* FieldTypeName(TFieldType type);

struct TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;
  int Precision = 0;
  bool Required = false;
  bool ReadOnly = false;
  bool Hidden = false;
  bool FixedChar = false;
  int FieldNo = 0;  // position from 1
  int InternalDataType = dtUnknown;
};

class TFieldDefs {
 public:
  std::vector<TFieldDef> Items;
  bool Updated = false;  // built from the current result
  int Count() const { return static_cast<int>(Items.size()); }
  const TFieldDef* Find(std::string_view name) const;  // ignoring case
  void Clear() {
    Items.clear();
    Updated = false;
  }
};

class TField {
 public:
  TField(TFieldType type, std::string field_name, int size = 0);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  std::string Name;       // component name (dataset name + column name on the forms); may be empty
  std::string FieldName;  // the column it shows
  std::string Origin;     // table.column once bound
  TFieldKind FieldKind = fkData;
  bool ReadOnly = false;
  bool Required = false;
  bool Visible = true;
  TAutoGenerateValue AutoGenerateValue = arNone;

  TFieldType DataType() const { return data_type_; }
  int Size() const { return size_; }
  // Only while the dataset is closed (the open dataset sets it from the column).
  void SetSize(int size) { size_ = size; }
  int FieldNo() const { return field_no_; }
  TDataSet* DataSet() const { return dataset_; }
  // The record-buffer column it is bound to (nullptr while the dataset is closed).
  const TFieldDesc* Desc() const { return desc_; }
  bool IsBlob() const;

  bool IsNull() const;
  TVariant Value() const;  // null when null
  void SetValue(const TVariant& value);
  void Clear() { SetValue(TVariant{}); }
  // The value in the row as it was before the current edit.
  TVariant OldValue() const;

  // The fields that hold a double or a single-byte string are read and written straight in the
  // record, inline (dataset.h), without a TVariant: the stock closing moves several per copied
  // row. Every other field goes through Value and SetValue.
  std::string AsString() const;
  // The same text as AsString, as a view: into the record for a field that holds a single-byte
  // string (valid until the field changes or the dataset moves), else into `scratch`, which
  // receives AsString.
  std::string_view AsText(std::string& scratch) const;
  virtual void SetAsString(std::string_view text);
  std::int64_t AsInteger() const;
  void SetAsInteger(std::int64_t value) { SetValue(TVariant(value)); }
  std::int64_t AsLargeInt() const { return AsInteger(); }
  void SetAsLargeInt(std::int64_t value) { SetValue(TVariant(value)); }
  double AsFloat() const;
  void SetAsFloat(double value);
  double AsDateTime() const;  // day count
  void SetAsDateTime(double days);
  bool AsBoolean() const;
  void SetAsBoolean(bool value) { SetValue(TVariant(value)); }

 protected:
  [[noreturn]] void Raise(const std::string& message) const;
  // Bound to a buffer column that holds a single-byte string.
  bool HoldsText() const { return storage_ == Storage::Text; }

 private:
  friend class TDataSet;
  // How the bound buffer column holds its value, kept with the binding (`Bind`).
  enum class Storage : std::uint8_t { Unbound, Double, Text, Other };
  // Binds the field to a buffer column of its dataset (nullptr: unbound).
  void Bind(const TFieldDesc* desc);
  // Bound to a buffer column that holds a double (a number or a day count).
  bool HoldsDouble() const { return storage_ == Storage::Double; }
  // The conversions through a TVariant, out of the inline paths' way.
  double ValueAsFloat() const;
  double ValueAsDateTime() const;
  void SetFloatValue(double value);
  void SetDateTimeValue(double days);
  TDataSet* dataset_ = nullptr;
  const TFieldDesc* desc_ = nullptr;
  Storage storage_ = Storage::Unbound;
  TFieldType data_type_;
  int size_;
  int field_no_ = 0;
};

class TStringField : public TField {
 public:
  explicit TStringField(std::string field_name, int size = 20)
      : TField(TFieldType::ftString, std::move(field_name), size) {}
  void SetAsString(std::string_view text) override;  // cut to Size
};
class TSmallintField : public TField {
 public:
  explicit TSmallintField(std::string field_name)
      : TField(TFieldType::ftSmallint, std::move(field_name)) {}
};
class TIntegerField : public TField {
 public:
  explicit TIntegerField(std::string field_name)
      : TField(TFieldType::ftInteger, std::move(field_name)) {}
};
class TLargeintField : public TField {
 public:
  explicit TLargeintField(std::string field_name)
      : TField(TFieldType::ftLargeint, std::move(field_name)) {}
};
class TFloatField : public TField {
 public:
  explicit TFloatField(std::string field_name)
      : TField(TFieldType::ftFloat, std::move(field_name)) {}
};
class TDateField : public TField {
 public:
  explicit TDateField(std::string field_name) : TField(TFieldType::ftDate, std::move(field_name)) {}
};
class TTimeField : public TField {
 public:
  explicit TTimeField(std::string field_name) : TField(TFieldType::ftTime, std::move(field_name)) {}
};
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(std::string field_name)
      : TField(TFieldType::ftDateTime, std::move(field_name)) {}
};
class TMemoField : public TField {
 public:
  explicit TMemoField(std::string field_name) : TField(TFieldType::ftMemo, std::move(field_name)) {}
};
class TBlobField : public TField {
 public:
  explicit TBlobField(std::string field_name) : TField(TFieldType::ftBlob, std::move(field_name)) {}
};

// The field object a dataset creates by default for a definition.
std::unique_ptr<TField> CreateDefaultField(const TFieldDef& def);
// True when a declared field of type `field` may show a column of type `column`.
bool FieldTypesCompatible(TFieldType field, TFieldType column);

}  // namespace zel
