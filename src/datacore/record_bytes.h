// Unaligned reads and writes of fixed-width values inside a record of the buffer. Records are
// packed byte layouts, so every access goes through memcpy; integers are 1, 2, 4 or 8 bytes wide,
// signed or unsigned by the field's data type.
#pragma once

#include <cstdint>
#include <cstring>

#include "datacore/data_types.h"

namespace zel::record_bytes {

template <typename T>
T Load(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <typename T>
void Store(std::uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

inline bool IsUnsignedType(int data_type) { return data_type == dtWord || data_type == dtUInt32; }

// The data types held as a plain integer of the field's width (booleans are not among them: they
// are read and written as true/false).
inline bool IsIntegerType(int data_type) {
  switch (data_type) {
    case dtInt8:
    case dtSmallint:
    case dtWord:
    case dtInteger:
    case dtUInt32:
    case dtLargeint: return true;
    default: return false;
  }
}

// An integer of the given width (1, 2, 4 or 8 bytes), widened to 64 bits.
inline std::int64_t LoadInteger(const std::uint8_t* p, int size, bool is_unsigned) {
  switch (size) {
    case 1: return is_unsigned ? Load<std::uint8_t>(p) : Load<std::int8_t>(p);
    case 2: return is_unsigned ? Load<std::uint16_t>(p) : Load<std::int16_t>(p);
    case 4: return is_unsigned ? std::int64_t{Load<std::uint32_t>(p)} : Load<std::int32_t>(p);
    default: return Load<std::int64_t>(p);
  }
}

// Writes the low `size` bytes of the value (1, 2, 4 or 8).
inline void StoreInteger(std::uint8_t* p, int size, std::int64_t value) {
  switch (size) {
    case 1: Store(p, static_cast<std::uint8_t>(value)); break;
    case 2: Store(p, static_cast<std::uint16_t>(value)); break;
    case 4: Store(p, static_cast<std::uint32_t>(value)); break;
    default: Store(p, value); break;
  }
}

}  // namespace zel::record_bytes
