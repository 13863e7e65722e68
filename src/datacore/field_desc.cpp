/*
 * Classifies data types and computes the fixed record layout. LayoutRecord splits the descriptors
 * into a data area and a calculated area. LayoutArea gives each field its size and offset and
 * places the null bytes after the values. The data record is then padded for the item header.
 */
#include "datacore/field_desc.h"

#include "platform/exceptions.h"

namespace zel {

bool IsBlobType(int data_type) {
  return data_type == dtBlob || data_type == dtMemo || data_type == dtWideMemo;
}

bool IsHeapType(int data_type) {
  return data_type == dtExtString || data_type == dtExtWideString || data_type == dtExtVarBytes;
}

bool IsStringType(int data_type) {
  return data_type == dtString || data_type == dtExtString || data_type == dtWideString ||
         data_type == dtExtWideString;
}

int DefaultStorageSize(int data_type, int length) {
  if (length < 0) length = 0;
  switch (data_type) {
    case dtString:
    case dtBytes:
    // Sized types take their length plus a fixed extra: length 10 gives 11 bytes for dtString, 22
    // for dtWideString and 12 for dtVarBytes.
    case dtGuid: return length + 1;
    case dtWideString: return 2 * length + 2;
    case dtVarBytes: return length + 2;
    case dtInt8: return 1;
    case dtSmallint:
    case dtWord:
    case dtBoolean: return 2;
    case dtInteger:
    case dtUInt32: return 4;
    case dtLargeint:
    case dtFloat:
    case dtCurrency:
    case dtBCD:
    case dtDate:
    case dtTime:
    case dtDateTime: return 8;
    case dtFMTBCD: return 34;
    case dtBlob:
    case dtMemo:
    case dtWideMemo:
    case dtExtString:
    case dtExtWideString:
    case dtExtVarBytes:
    case dtVariant:
    case dtObject:
    case dtReference:
    case dtArray:
    case dtTable: return kReferenceSize;
    default: throw Exception("Unknown data type");
  }
}

namespace {

// Lays out one area (data or calculated fields) and returns its data size.
int LayoutArea(const std::vector<TFieldDesc*>& area) {
  int offset = 0;
  for (TFieldDesc* field : area) {
    // A preset Size is kept; only zero or less takes the default, which raises for an unknown
    // type.
    if (field->Size <= 0) field->Size = DefaultStorageSize(field->DataType, field->Length);
    // Only wide strings are aligned: after a 3-byte string a wide string starts at offset 4, not
    // 3.
    if (field->DataType == dtWideString && offset % 2 != 0) ++offset;
    field->Offset = offset;
    offset += field->Size;
  }
  // Null bytes follow all values in area order, so with 12 data bytes the third field's null byte
  // is at 14.
  for (std::size_t i = 0; i < area.size(); ++i) area[i]->NullOffset = offset + static_cast<int>(i);
  return offset;
}

int EvenWithHeader(int size, std::size_t header) {
  // A 5-byte record with a 4-byte header totals 9, which is odd, so the record grows to 6 bytes.
  return (static_cast<std::size_t>(size) + header) % 2 != 0 ? size + 1 : size;
}

}  // namespace

TRecordLayout LayoutRecord(TFieldDescs& fields, std::size_t item_header_size) {
  std::vector<TFieldDesc*> data, calculated;
  for (auto& field : fields)
    (field->FieldDescKind == fdkCalculated ? calculated : data).push_back(field.get());
  TRecordLayout layout;
  layout.FieldCount = static_cast<int>(data.size());
  layout.CalcFieldCount = static_cast<int>(calculated.size());
  layout.DataSize = LayoutArea(data);
  layout.RecordSize = EvenWithHeader(layout.DataSize + layout.FieldCount, item_header_size);
  layout.CalcDataSize = LayoutArea(calculated);
  // The calculated area is never evened, and its size is 0 when there are no calculated fields.
  layout.CalcRecordSize = calculated.empty() ? 0 : layout.CalcDataSize + layout.CalcFieldCount;
  return layout;
}

}  // namespace zel
