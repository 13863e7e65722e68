// Shared helpers of the record buffer tests: a small customer table and row builders.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datacore/locale_collation.h"
#include "datacore/mem_records.h"

namespace zel::test {

inline std::unique_ptr<TFieldDesc> MakeField(std::string name, int data_type, int length = 0,
                                             bool fixed = false) {
  auto field = std::make_unique<TFieldDesc>();
  field->Name = std::move(name);
  field->DataType = data_type;
  field->Length = length;
  field->Fixed = fixed;
  return field;
}

// Codigo integer, Nome varchar(30) inline, Cidade external string, Data date, Valor float.
class CustomerRecords : public TMemRecords {
 public:
  CustomerRecords() {
    EnableEmptyStrings = true;
    AddField(MakeField("Codigo", dtInteger));
    AddField(MakeField("Nome", dtString, 30));
    AddField(MakeField("Cidade", dtExtString, 60));
    AddField(MakeField("Data", dtDate));
    AddField(MakeField("Valor", dtFloat));
    Open();
  }

  const TFieldDesc& F(const char* name) const { return FieldByName(name); }

  // Appends a row; a null TVariant leaves that column NULL.
  TItemHeader* Add(std::int64_t codigo, TVariant nome, TVariant cidade = {}, TVariant data = {},
                   TVariant valor = {}) {
    TRecordBuffer buffer = NewRecordBuffer();
    SetValue(buffer.Data(), F("Codigo"), codigo);
    SetValue(buffer.Data(), F("Nome"), nome);
    SetValue(buffer.Data(), F("Cidade"), cidade);
    SetValue(buffer.Data(), F("Data"), data);
    SetValue(buffer.Data(), F("Valor"), valor);
    InsertRecord(buffer, true);
    return Current();
  }

  std::int64_t CodigoOf(const TItemHeader* item) const {
    return GetValue(item->Record(), F("Codigo")).Get<std::int64_t>();
  }

  // Codigo of every row in display order.
  std::vector<std::int64_t> Order() const {
    std::vector<std::int64_t> codes;
    for (const TItemHeader* item = FirstItem(); item != nullptr; item = item->Next)
      codes.push_back(CodigoOf(item));
    return codes;
  }

  std::int64_t CurrentCodigo() const { return CodigoOf(Current()); }
};

// Fixes the sort locale for the life of a test.
class ScopedSortLocale {
 public:
  explicit ScopedSortLocale(const std::string& name) : saved_(SortLocale()) { SetSortLocale(name); }
  ~ScopedSortLocale() { SetSortLocale(saved_); }

 private:
  std::string saved_;
};

}  // namespace zel::test
