// Field descriptors of the record buffer and the fixed record layout built from them.
//
// A record is one contiguous run of bytes: the data fields in descriptor order, each at the running
// offset (a wide string first aligned to an even offset), then one null byte per field (1 = NULL)
// at data size + field number - 1. The record size is data size + field count, plus one byte when
// needed so that a record together with its item header has an even length. Calculated fields get a
// second area of the same shape right after the record.
//
// Values that live outside the record (blob objects, heap strings) are referenced by a pointer of
// the platform's width stored at the field's offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datacore/data_types.h"

namespace zel {

enum TFieldDescKind { fdkData, fdkCalculated };

class TFieldDesc {
 public:
  virtual ~TFieldDesc() = default;

  std::string Name;        // name of the column in the result (alias)
  std::string ActualName;  // name of the column in its table
  int DataType = dtUnknown;
  int SubDataType = 0;
  int Length = 0;  // declared length or precision (characters for strings)
  int Scale = 0;
  int FieldNo = 0;  // 1-based position among the descriptors
  int ActualFieldNo = 0;
  int Size = 0;        // bytes the value takes inside the record; 0 = the type's default
  int Offset = 0;      // offset of the value inside its area (data or calculated)
  int NullOffset = 0;  // offset of the field's null byte inside the same area
  bool Required = false;
  bool ReadOnly = false;
  bool IsKey = false;
  bool Fixed = false;  // fixed-length character column (trimmed when TrimFixedChar is on)
  bool Hidden = false;
  const void* ObjectType = nullptr;
  TFieldDesc* ParentField = nullptr;
  TFieldDescKind FieldDescKind = fdkData;
};

using TFieldDescs = std::vector<std::unique_ptr<TFieldDesc>>;

// Bytes of a value reference (blob object or heap string) inside a record.
inline constexpr int kReferenceSize = static_cast<int>(sizeof(void*));

// Bytes a value of this type takes in a record when the descriptor does not say (Size 0);
// `length` is the declared length in characters or bytes.
int DefaultStorageSize(int data_type, int length);

// True for the types whose record slot holds a reference to a blob object.
bool IsBlobType(int data_type);
// True for the types whose record slot holds a pointer into the string heap.
bool IsHeapType(int data_type);
// True for the character types (inline or heap, single-byte or wide).
bool IsStringType(int data_type);

struct TRecordLayout {
  int DataSize = 0;      // sum of the data fields' sizes
  int RecordSize = 0;    // data + null bytes, evened with the item header
  int CalcDataSize = 0;  // the same for the calculated fields' area
  int CalcRecordSize = 0;
  int FieldCount = 0;  // data fields
  int CalcFieldCount = 0;
};

// Fills in every descriptor's Size (when 0) and Offset and returns the resulting layout.
// `item_header_size` is the size of the header in front of each record.
TRecordLayout LayoutRecord(TFieldDescs& fields, std::size_t item_header_size);

}  // namespace zel
