// zelcheck sql's printing of one result set, as the command-line client prints it in batch mode
// with raw output: a header line of column names (only when there is a row), one line per row,
// values separated by tabs, NULL as NULL, bytes as the server sent them; or, decoded, every value
// first read into the record buffer the way the data access components read it and printed from
// there (sql_value_text.h). Output goes to standard output through one buffer.
#pragma once

#include <cstdint>
#include <string>

#include "datacore/mem_records.h"
#include "mysql/facade/api.h"
#include "sql_output.h"

namespace zelcheck {

class SqlResultPrinter {
 public:
  SqlResultPrinter(zel::TMySQLAPI& api, bool decoded) : api_(api), decoded_(decoded) {}

  // Prints `result` of the session `mysql`. False when fetching a row failed (the session holds
  // the error) or, decoded, when a value could not be decoded (`decode_error` says why).
  bool Print(zel::PMYSQL mysql, zel::PMYSQL_RES result, std::string& decode_error);
  // Writes out what is buffered (before an error goes to standard error).
  void Flush() { out_.Flush(); }

 private:
  void PrintHeader(zel::PMYSQL_RES result, unsigned columns);
  bool PrintRaw(zel::PMYSQL mysql, zel::PMYSQL_RES result);
  bool PrintDecoded(zel::PMYSQL mysql, zel::PMYSQL_RES result, std::string& decode_error);
  void WriteDecoded(const zel::TMemRecords& records, const std::uint8_t* record,
                    const zel::TFieldDesc& field);

  zel::TMySQLAPI& api_;
  bool decoded_;
  Output out_;
};

}  // namespace zelcheck
