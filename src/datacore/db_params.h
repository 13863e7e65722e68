// Statement parameters: `TDbParam` (name, declared field type, direction, size, value) in a
// `TDbParams` collection that the program fills through `ParamByName`, and the binding that copies
// them into the session's parameter descriptors (`TParamDesc`) before every execution.
//
// Names are matched ignoring ASCII case. `ParamByName` raises EDbError "Parameter 'x' not found"
// (prefixed with the owning component's name and ": " when it has one). The typed setters also set
// the declared type, as the dataset framework's parameters do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datacore/data_types.h"
#include "datacore/variant.h"
#include "platform/ascii_case.h"
#include "platform/day_count.h"

namespace zel {

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TDbParam {
 public:
  TDbParam() = default;
  explicit TDbParam(std::string name, TFieldType data_type = TFieldType::ftUnknown,
                    TParamType param_type = TParamType::ptInput)
      : Name(std::move(name)), DataType(data_type), ParamType(param_type) {}

  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  TParamType ParamType = TParamType::ptInput;
  int Size = 0;
  // Blob and memo parameters keep their contents here as well (text or bytes).
  TVariant Value;
  bool Bound = true;

  bool IsNull() const { return Value.IsNull(); }
  void Clear() { Value = TVariant(); }

  void SetAsString(std::string value) { Set(TFieldType::ftString, std::move(value)); }
  void SetAsInteger(int value) { Set(TFieldType::ftInteger, value); }
  void SetAsLargeInt(int64_t value) { Set(TFieldType::ftLargeint, value); }
  void SetAsFloat(double value) { Set(TFieldType::ftFloat, value); }
  void SetAsCurrency(double value) { Set(TFieldType::ftCurrency, value); }
  void SetAsBoolean(bool value) { Set(TFieldType::ftBoolean, value); }
  void SetAsDate(TDateTime value) { Set(TFieldType::ftDate, TDateValue{value}); }
  void SetAsTime(TDateTime value) { Set(TFieldType::ftTime, TDateValue{value}); }
  void SetAsDateTime(TDateTime value) { Set(TFieldType::ftDateTime, TDateValue{value}); }
  void SetAsMemo(std::string value) { Set(TFieldType::ftMemo, std::move(value)); }
  void SetAsBlob(std::string bytes) { Set(TFieldType::ftBlob, TBytes{std::move(bytes)}); }

  std::string AsString() const { return Value.AsString(); }
  int64_t AsInteger() const { return Value.AsInt64(); }
  double AsFloat() const { return Value.AsFloat(); }

 private:
  void Set(TFieldType type, TVariant value) {
    DataType = type;
    Value = std::move(value);
  }
};

class TDbParams {
 public:
  // `component` names the dataset or command that owns the list (for error texts); may be empty.
  explicit TDbParams(std::string component = {}) : component_(std::move(component)) {}

  int Count() const { return static_cast<int>(items_.size()); }
  TDbParam& operator[](int index) { return items_.at(static_cast<size_t>(index)); }
  const TDbParam& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  TDbParam& Add(TDbParam param);
  void Clear() { items_.clear(); }

  // The first parameter of that name, ignoring case; nullptr when none.
  TDbParam* FindParam(std::string_view name);
  const TDbParam* FindParam(std::string_view name) const;
  // As FindParam, but raises EDbError "Parameter 'name' not found" when none.
  TDbParam& ParamByName(std::string_view name);

  // Rebuilds the list from the names a statement scan found, one parameter per occurrence; a new
  // parameter takes over type, size and value of an old one of the same name (ignoring case).
  void Rebuild(const std::vector<std::string>& names);

  const std::string& Component() const { return component_; }
  void SetComponent(std::string component) { component_ = std::move(component); }

 private:
  std::string component_;
  std::vector<TDbParam> items_;
};

// The session's view of one parameter (used by statement assembly and the prepared path).
struct TParamDesc {
  std::string Name;
  int DataType = dtUnknown;  // internal data type code
  TParamType ParamType = TParamType::ptUnknown;
  int Size = 0;
  TVariant Value;
  bool IsNull() const { return Value.IsNull(); }
};

// Copies every parameter into a descriptor, in order (see the binding rules in db_params.cpp).
std::vector<TParamDesc> BindParams(const TDbParams& params);
// The same into `descs`, reusing its storage (a statement run again and again binds without
// allocating).
void BindParams(const TDbParams& params, std::vector<TParamDesc>& descs);

}  // namespace zel
