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
  // The whole numbers were written inline by AppendLiteral.
  out.Advance(WriteGeneralFloatText(out.Room(kFloatTextMax), value, '.', 15));
}

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void RaiseNoLiteral(const TFieldDesc& field) {
  throw Exception("Field " + field.Name + " has no literal of its own; bind it");
}

// The quoted literal of a text in the session's character set: UTF-8 on the wire is rare, and its
// temporaries stay out of the common path.
[[gnu::noinline]] void AppendUtf8TextLiteral(TSqlTextWriter& out, std::string_view text,
                                             const TLiteralOptions& options) {
  out.Append(AnsiToUtf8(QuoteSqlString(text, options.NoBackslashEscapes)));
}

}  // namespace

void TMemRecords::AppendOtherLiteral(TSqlTextWriter& out, const std::uint8_t* record,
                                     const TFieldDesc& field,
                                     const TLiteralOptions& options) const {
  using record_bytes::Load;
  const std::uint8_t* p = FieldData(record, field);
  switch (field.DataType) {
    // A date parameter is bound as its whole days.
    case dtDate: return out.Append(TemporalLiteralText(dtDate, std::trunc(Load<double>(p))));
    case dtTime:
    case dtDateTime: return out.Append(TemporalLiteralText(field.DataType, Load<double>(p)));
    case dtString:
    case dtExtString: {
      const std::string_view text = GetText(record, field);  // not null here
      if (options.UseUnicode) return AppendUtf8TextLiteral(out, text, options);
      return out.Advance(WriteQuotedSqlString(out.Room(QuotedSqlStringRoom(text.size())), text,
                                              options.NoBackslashEscapes));
    }
    default: RaiseNoLiteral(field);
  }
}

}  // namespace zel
