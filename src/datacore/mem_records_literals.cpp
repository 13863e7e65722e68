// Field values of a record written as SQL literals straight from the buffer.
#include <cmath>

#include "datacore/mem_records_literals.h"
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

void TMemRecords::AppendFloatLiteral(TSqlTextWriter& out, double value) {
  if (!std::isfinite(value)) throw EVariantError("Invalid floating point value");
  out.Advance(WriteFloatText(out.Room(kFloatTextMax), value, '.', 15));
}

void TMemRecords::AppendOtherLiteral(TSqlTextWriter& out, const std::uint8_t* record,
                                     const TFieldDesc& field,
                                     const TLiteralOptions& options) const {
  using record_bytes::Load;
  const std::uint8_t* p = FieldData(record, field);
  switch (field.DataType) {
    // A date parameter is bound as its whole days.
    case dtDate: out.Append(TemporalLiteralText(dtDate, std::trunc(Load<double>(p)))); return;
    case dtTime:
    case dtDateTime: out.Append(TemporalLiteralText(field.DataType, Load<double>(p))); return;
    case dtString:
    case dtExtString: {
      std::string scratch;  // not used by inline and heap strings
      const std::string_view text = TextOf(record, field, scratch);
      if (options.UseUnicode) {
        out.Append(AnsiToUtf8(QuoteSqlString(text, options.NoBackslashEscapes)));
      } else {
        out.Advance(WriteQuotedSqlString(out.Room(QuotedSqlStringRoom(text.size())), text,
                                         options.NoBackslashEscapes));
      }
      return;
    }
    default: throw Exception("Field " + field.Name + " has no literal of its own; bind it");
  }
}

}  // namespace zel
