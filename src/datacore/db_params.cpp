/*
 * Keeps a statement's parameter list and copies it into session descriptors. Rebuild replaces the
 * list from a fresh name scan and carries settings over by name. BindParams turns each declared
 * field type into an internal code, works out a size and normalizes the value for the session.
 */
#include "datacore/db_params.h"

#include <cmath>

#include "datacore/db_error.h"

namespace zel {
namespace {

bool IsSizedType(TFieldType type) {
  using enum TFieldType;
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftBytes ||
         type == ftVarBytes;
}

bool IsBinaryDataType(int data_type) {
  return data_type == dtBytes || data_type == dtVarBytes || data_type == dtExtVarBytes ||
         data_type == dtBlob;
}

}  // namespace

TDbParam& TDbParams::Add(TDbParam param) {
  items_.push_back(std::move(param));
  return items_.back();
}

TDbParam* TDbParams::FindParam(std::string_view name) {
  for (auto& p : items_)
    if (SameTextIgnoreCase(p.Name, name)) return &p;
  return nullptr;
}

const TDbParam* TDbParams::FindParam(std::string_view name) const {
  for (const auto& p : items_)
    if (SameTextIgnoreCase(p.Name, name)) return &p;
  return nullptr;
}

TDbParam& TDbParams::ParamByName(std::string_view name) {
  if (TDbParam* p = FindParam(name)) return *p;
  throw EDbError(0, "Parameter '" + std::string(name) + "' not found", component_);
}

void TDbParams::Rebuild(const std::vector<std::string>& names) {
  // The old list is moved aside so it can be searched by name while the new one is built; a name
  // that occurs twice gets two entries, each copied from the first old match.
  std::vector<TDbParam> old = std::move(items_);
  items_.clear();
  for (const auto& name : names) {
    TDbParam param(name);
    for (const auto& previous : old) {
      if (!SameTextIgnoreCase(previous.Name, name)) continue;
      param.DataType = previous.DataType;
      param.ParamType = previous.ParamType;
      param.Size = previous.Size;
      param.Value = previous.Value;
      break;
    }
    items_.push_back(std::move(param));
  }
}

std::vector<TParamDesc> BindParams(const TDbParams& params) {
  std::vector<TParamDesc> descs;
  BindParams(params, descs);
  return descs;
}

void BindParams(const TDbParams& params, std::vector<TParamDesc>& descs) {
  // Every descriptor field is assigned below, so storage is reused while nothing from an earlier
  // binding survives.
  descs.resize(static_cast<size_t>(params.Count()));
  auto d = descs.begin();
  for (const TDbParam& p : params) {
    d->Name = p.Name;
    d->DataType = DataTypeOfFieldType(p.DataType);
    d->ParamType = p.ParamType;
    d->Size = 0;
    if (IsSizedType(p.DataType)) {
      // A declared size wins; otherwise an input with a value takes its length, so the text "abcd"
      // with Size 0 binds as Size 4, while an output or null parameter stays 0.
      if (p.Size >= 1)
        d->Size = p.Size;
      else if (p.ParamType == TParamType::ptInput && !p.Value.IsNull())
        d->Size = static_cast<int>(p.Value.Holds<std::string>() ? p.Value.Get<std::string>().size()
                                                                : p.Value.AsBytes().size());
    }
    if (p.Value.IsNull()) {
      d->Value = TVariant();
    } else if (p.DataType == TFieldType::ftDate) {
      // A date drops its time part by truncating the day count, so 45000.75 binds as 45000.
      d->Value = std::trunc(p.Value.AsDateTime());
    } else if (IsBinaryDataType(d->DataType) && p.Value.GetKind() == TVariant::Kind::Text) {
      // Text bound to a byte or blob code is wrapped as bytes, so the session receives binary
      // data.
      d->Value = TBytes{p.Value.AsString()};
    } else {
      d->Value = p.Value;
    }
    ++d;
  }
}

}  // namespace zel
