// The program's options for a test case's folder (test::FreshCaseDirectory): `ini`, the sibling
// program's folder dir/bin/ and the run log dir/run.log; and the program started with them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "routines/scripted_ui.h"
#include "routines/store_program.h"

namespace zel::test {

inline StoreProgramOptions CaseProgramOptions(const std::string& dir, const std::string& ini) {
  StoreProgramOptions options;
  options.IniPath = ini;
  options.SiblingDirectory = dir + "/bin/";
  options.RunLogPath = dir + "/run.log";
  return options;
}

// The program started as the window starts it (the data module, then the window's creation
// handler), the operator answering Yes to every question; a start-up handler that fails fails the
// case.
inline std::unique_ptr<StoreProgram> StartedProgram(ScriptedUi& ui,
                                                    const StoreProgramOptions& options) {
  ui.DefaultAnswer = kIdYes;
  auto program = std::make_unique<StoreProgram>(ui, options);
  EXPECT_EQ(program->CreateDataModule(), HandlerOutcome::Completed) << program->LastFailure();
  EXPECT_EQ(program->WindowCreated(), HandlerOutcome::Completed) << program->LastFailure();
  return program;
}

}  // namespace zel::test
