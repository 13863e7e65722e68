// The program's options for a test case's folder (test::FreshCaseDirectory): `ini`, the sibling
// program's folder dir/bin/ and the run log dir/run.log.
#pragma once

#include <string>

#include "routines/store_program.h"

namespace zel::test {

inline StoreProgramOptions CaseProgramOptions(const std::string& dir, const std::string& ini) {
  StoreProgramOptions options;
  options.IniPath = ini;
  options.SiblingDirectory = dir + "/bin/";
  options.RunLogPath = dir + "/run.log";
  return options;
}

}  // namespace zel::test
