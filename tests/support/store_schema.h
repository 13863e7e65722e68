// The statements of scripts/store_schema.sql by database role ("local", "store", "management",
// "online"): each "-- database: ROLE" line starts a role, comment lines are skipped and a statement
// ends with a line ending in ";". Shared by the routines' tests and the closing benchmark.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zel::test {

inline std::map<std::string, std::vector<std::string>> StoreSchemaStatements(
    const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::map<std::string, std::vector<std::string>> out;
  std::string line, role, statement;
  while (std::getline(in, line)) {
    if (line.rfind("-- database: ", 0) == 0) {
      role = line.substr(13);
      out[role];
      continue;
    }
    if (line.rfind("--", 0) == 0 || role.empty()) continue;
    statement += line + "\n";
    if (!line.empty() && line.back() == ';') {
      out[role].push_back(statement);
      statement.clear();
    }
  }
  return out;
}

}  // namespace zel::test
