/*
 * Prints one MySQL result set, choosing the raw or the decoded path by the flag given at
 * construction. The raw path writes each fetched row's bytes directly. The decoded path describes
 * every column as a field of an in-memory record buffer, fetches rows into it block by block and
 * writes each value from its decoded form. Both paths print the column-name header only once data
 * arrives. Both judge success by the session's error number after the loop, because a null row
 * ends the fetch both at the end of the rows and on a failure.
 */
#include "sql_result_printer.h"

#include <optional>
#include <string_view>
#include <vector>

#include "mysql/session/recordset.h"
#include "mysql/wire/column_values.h"
#include "platform/ansi_text.h"
#include "platform/day_count.h"
#include "sql_value_text.h"

namespace zelcheck {

bool SqlResultPrinter::Print(zel::PMYSQL mysql, zel::PMYSQL_RES result, std::string& decode_error) {
  return decoded_ ? PrintDecoded(mysql, result, decode_error) : PrintRaw(mysql, result);
}

bool SqlResultPrinter::PrintRaw(zel::PMYSQL mysql, zel::PMYSQL_RES result) {
  const unsigned columns = api_.mysql_num_fields(result);
  bool header_printed = false;
  // The loop stops on a null row whether the rows ran out or the fetch failed; mysql_errno
  // afterwards tells the two apart.
  while (zel::PMYSQL_ROW row = api_.mysql_fetch_row(result)) {
    if (!header_printed) PrintHeader(result, columns);
    header_printed = true;
    for (unsigned i = 0; i < columns; ++i) {
      if (i > 0) out_.Put('\t');
      // NULL is written as plain text, so in the output it looks the same as a string value
      // "NULL".
      if (api_.IsNull(result, row, i))
        out_.Write("NULL");
      else
        out_.Write(api_.ValuePointer(result, row, i));
    }
    out_.Put('\n');
  }
  return api_.mysql_errno(mysql) == 0;
}

void SqlResultPrinter::PrintHeader(zel::PMYSQL_RES result, unsigned columns) {
  for (unsigned i = 0; i < columns; ++i) {
    if (i > 0) out_.Put('\t');
    out_.Write(api_.FieldInfo(result, i, false).Name);
  }
  out_.Put('\n');
}

void SqlResultPrinter::WriteDecoded(const zel::TMemRecords& records, const std::uint8_t* record,
                                    const zel::TFieldDesc& field) {
  // The record's null flag is checked before the type, so a null blob prints NULL and not an empty
  // column.
  if (zel::TMemRecords::GetNull(record, field)) {
    out_.Write("NULL");
    return;
  }
  // Blob contents are read through GetBlob rather than GetValue; when no blob is returned, nothing
  // is written and the column stays empty.
  if (zel::IsBlobType(field.DataType)) {
    const zel::TBlob* blob = records.GetBlob(record, field);
    if (blob != nullptr) out_.Write(blob->AsString());
    return;
  }
  const zel::TVariant value = records.GetValue(record, field);
  if (value.IsNull()) {
    out_.Write("NULL");
  } else if (const bool* b = value.If<bool>()) {
    // Booleans are written as 1 or 0.
    out_.Put(*b ? '1' : '0');
  } else if (const std::int64_t* i = value.If<std::int64_t>()) {
    out_.Write(std::to_string(*i));
  } else if (const double* f = value.If<double>()) {
    out_.Write(FloatText(*f));
  } else if (const zel::TDateValue* d = value.If<zel::TDateValue>()) {
    // Date, time and date-time values all arrive as a day count, so the field's declared type
    // picks the format, and time goes through DurationText.
    if (field.DataType == zel::dtDate)
      out_.Write(zel::IsoDateText(d->Days));
    else if (field.DataType == zel::dtTime)
      out_.Write(DurationText(d->Days));
    else
      out_.Write(zel::IsoDateTimeText(d->Days));
  } else if (const std::string* s = value.If<std::string>()) {
    out_.Write(*s);
  } else if (const std::u16string* w = value.If<std::u16string>()) {
    out_.Write(zel::WideToUtf8(*w));
  }
}

// Decodes the rows block by block into a record buffer and prints each block from there.
bool SqlResultPrinter::PrintDecoded(zel::PMYSQL mysql, zel::PMYSQL_RES result,
                                    std::string& decode_error) {
  const unsigned columns = api_.mysql_num_fields(result);
  const zel::TMySqlFieldOptions options;
  zel::TMemRecords records;
  records.EnableEmptyStrings = true;
  records.TrimFixedChar = false;
  std::vector<const zel::TMySQLFieldDesc*> fields;
  try {
    for (unsigned i = 0; i < columns; ++i) {
      auto field = zel::DescribeMySqlColumn(
          zel::ColumnFromFieldInfo(api_.FieldInfo(result, i, false)), static_cast<int>(i), options);
      // fields keeps plain pointers to the descriptors passed to records; next_row and
      // WriteDecoded read through them.
      fields.push_back(field.get());
      records.AddField(std::move(field));
    }
    records.Open();
    std::vector<std::optional<std::string_view>> values(columns);
    // FetchMySqlBlock pulls rows through this callback. values is reused for every row, and an
    // empty optional marks NULL, which is also given to every value of a column whose type is the
    // null type.
    const auto next_row = [&](zel::TMySqlRowValues& row) {
      zel::PMYSQL_ROW raw = api_.mysql_fetch_row(result);
      if (raw == nullptr) return false;
      for (unsigned i = 0; i < columns; ++i) {
        if (fields[i]->IsNullType || api_.IsNull(result, raw, i))
          values[i].reset();
        else
          values[i] = api_.ValuePointer(result, raw, i);
      }
      row = values;
      return true;
    };
    bool header_printed = false;
    while (zel::FetchMySqlBlock(records, fields, 256, next_row, options)) {
      if (!header_printed) PrintHeader(result, columns);
      header_printed = true;
      for (const zel::TItemHeader* item = records.FirstItem(); item != nullptr; item = item->Next) {
        for (unsigned i = 0; i < columns; ++i) {
          if (i > 0) out_.Put('\t');
          WriteDecoded(records, item->Record(), *fields[i]);
        }
        out_.Put('\n');
      }
      // Closing and reopening the buffer after printing a block means the next block is fetched
      // into a freshly opened buffer.
      records.Close();
      records.Open();
    }
  } catch (const std::exception& e) {
    // Any exception from describing columns or decoding values becomes the message, and rows from
    // earlier blocks stay in the output buffer.
    decode_error = e.what();
    return false;
  }
  return api_.mysql_errno(mysql) == 0;
}

}  // namespace zelcheck
