// The declared fields of the program's datasets: name, type and length of every column a dataset
// expects in its result (opening fails when one is missing; other result columns are ignored).
#pragma once

#include <span>
#include <string_view>

namespace zel {

enum class DeclaredType {
  kInteger,
  kSmallint,
  kLargeint,
  kFloat,
  kString,
  kDate,
  kTime,
  kDateTime,
  kMemo
};

struct DeclaredField {
  const char* Name;
  DeclaredType Type;
  int Size;      // declared length of a string field; 0 otherwise
  bool AutoInc;  // auto-increment key, assigned by the server
};

// The fields of the dataset named `dataset` ("tbPagar", "tbEstoque", ...); empty for an unknown
// one.
std::span<const DeclaredField> DeclaredFieldsOf(std::string_view dataset);

}  // namespace zel
