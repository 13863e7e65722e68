// TMemRecords::AppendLiteral (declared in mem_records.h), inline: a statement written row after row
// (the updater's direct path) dispatches on each field's type without a call, and writes the
// integers and the whole numbers, most of a stock row, in place; every other form is written out
// of line (mem_records_literals.cpp). Room is asked of the writer for each literal, so it never
// writes past what it asked for.
#pragma once

#include <cstdint>

#include "datacore/mem_records.h"
#include "datacore/record_bytes.h"
#include "datacore/sql_literals.h"
#include "datacore/sql_text_writer.h"

namespace zel {

// Each case gives the text that the value read with GetValue, bound as a parameter of its field
// type (db_params.h) and rendered with AppendLiteral would give.
[[gnu::always_inline]] inline void TMemRecords::AppendLiteral(
    TSqlTextWriter& out, const std::uint8_t* record, const TFieldDesc& field,
    const TLiteralOptions& options) const {
  if (GetNull(record, field)) return out.Append("NULL");
  const std::uint8_t* p = FieldData(record, field);
  if (field.DataType == dtFloat || field.DataType == dtCurrency) {
    // A whole number below 10^15 reads as its integer digits, as in the general form; codes,
    // quantities and branch numbers are such numbers.
    const double value = record_bytes::Load<double>(p);
    const bool in_range = value != 0 && value > -1e15 && value < 1e15;  // false for NaN
    if (const auto whole = static_cast<std::int64_t>(in_range ? value : 0);
        in_range && static_cast<double>(whole) == value)
      return out.Advance(WriteIntegerLiteral(out.Room(kIntegerLiteralMax), whole));
    return AppendFloatLiteral(out, value);
  }
  if (record_bytes::IsIntegerType(field.DataType)) {
    const std::int64_t value =
        record_bytes::LoadInteger(p, field.Size, record_bytes::IsUnsignedType(field.DataType));
    return out.Advance(WriteIntegerLiteral(out.Room(kIntegerLiteralMax), value));
  }
  AppendOtherLiteral(out, record, field, options);
}

}  // namespace zel
