// Field values of a record written as SQL literals straight from the buffer.
#include <cmath>

#include "datacore/mem_records.h"
#include "datacore/record_bytes.h"
#include "datacore/sql_literals.h"
#include "datacore/sql_text_writer.h"
#include "platform/ansi_text.h"
#include "platform/number_text.h"

namespace zel {

bool TMemRecords::RendersLiteral(const TFieldDesc& field) {
  if (record_bytes::IsIntegerType(field.DataType)) return true;
  switch (field.DataType) {
    case dtFloat:
    case dtCurrency:
    case dtDate:
    case dtTime:
    case dtDateTime:
    case dtString:
    case dtExtString: return true;
    default: return false;
  }
}

// Each case gives the text that the value read with GetValue, bound as a parameter of its field
// type (db_params.h) and rendered with AppendLiteral would give.
void TMemRecords::AppendLiteral(TSqlTextWriter& out, const std::uint8_t* record,
                                const TFieldDesc& field, const TLiteralOptions& options) const {
  using record_bytes::Load;
  if (GetNull(record, field)) {
    out.Append("NULL");
    return;
  }
  const std::uint8_t* p = FieldData(record, field);
  if (record_bytes::IsIntegerType(field.DataType)) {
    const std::int64_t value =
        record_bytes::LoadInteger(p, field.Size, record_bytes::IsUnsignedType(field.DataType));
    out.Advance(WriteIntegerLiteral(out.Room(kIntegerLiteralMax), value));
    return;
  }
  switch (field.DataType) {
    case dtFloat:
    case dtCurrency: {
      // A whole number below 10^15 reads as its integer digits, as in the general form; codes,
      // quantities and branch numbers are such numbers.
      const double value = Load<double>(p);
      const bool in_range = value != 0 && value > -1e15 && value < 1e15;  // false for NaN
      if (const auto whole = static_cast<std::int64_t>(in_range ? value : 0);
          in_range && static_cast<double>(whole) == value) {
        out.Advance(WriteIntegerLiteral(out.Room(kIntegerLiteralMax), whole));
      } else {
        if (!std::isfinite(value)) throw EVariantError("Invalid floating point value");
        out.Advance(WriteFloatText(out.Room(kFloatTextMax), value, '.', 15));
      }
      return;
    }
    // A date parameter is bound as its whole days.
    case dtDate: out.Append(TemporalLiteralText(dtDate, std::trunc(Load<double>(p)))); return;
    case dtTime:
    case dtDateTime: out.Append(TemporalLiteralText(field.DataType, Load<double>(p))); return;
    case dtString:
    case dtExtString: AppendTextLiteral(out, record, field, options); return;
    default: throw Exception("Field " + field.Name + " has no literal of its own; bind it");
  }
}

// Kept apart from AppendLiteral: the numbers and dates, most of a row, need no scratch text.
void TMemRecords::AppendTextLiteral(TSqlTextWriter& out, const std::uint8_t* record,
                                    const TFieldDesc& field, const TLiteralOptions& options) const {
  std::string scratch;  // not used by inline and heap strings
  const std::string_view text = TextOf(record, field, scratch);
  if (options.UseUnicode) {
    out.Append(AnsiToUtf8(QuoteSqlString(text, options.NoBackslashEscapes)));
  } else {
    out.Advance(WriteQuotedSqlString(out.Room(QuotedSqlStringRoom(text.size())), text,
                                     options.NoBackslashEscapes));
  }
}

}  // namespace zel
