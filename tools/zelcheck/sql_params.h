// zelcheck sql's --param values: NAME:TYPE=VALUE read into the value a dataset parameter holds, and
// statements with those values put in place of their ":NAME" markers, rendered as the datasets
// render them. Nothing here talks to a server.
#pragma once

#include <string>
#include <vector>

#include "datacore/db_params.h"
#include "datacore/sql_literals.h"

namespace zelcheck {

// One --param: the value as the datasets' parameter holds it.
struct SqlParam {
  std::string Name;
  zel::TDbParam Value;
};

// NAME:TYPE=VALUE into a parameter value (TYPE: string, integer, float, date YYYY-MM-DD, datetime
// YYYY-MM-DD HH:MM:SS, time HH:MM:SS or null; VALUE is UTF-8). False with `problem` set to a
// one-line message naming the option when it does not read.
bool ParseParam(const std::string& option_text, SqlParam& param, std::string& problem);

// The statement with the parameter values in place, rendered as the datasets render them. Raises
// zel::Exception for a parameter without a value or a byte the lexer does not know.
std::string WithParameters(const std::string& statement, const std::vector<SqlParam>& values,
                           const zel::TLiteralOptions& options);

}  // namespace zelcheck
