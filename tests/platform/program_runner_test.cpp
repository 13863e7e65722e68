/*
 * Tests RunSiblingProgram and RunAndWait by running small shell scripts in a fresh temporary
 * directory. A PlainUiHost records the message boxes shown and counts the event pumps.
 * RunSiblingProgram aborts with a message when the file is missing or is a directory. RunAndWait
 * reports whether the program started, pumps events while it waits, and stops waiting once the
 * host is terminated.
 */
#include "platform/program_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/ansi_text.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

class ProgramRunner : public testing::Test {
 protected:
  ProgramRunner() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer.
    std::string pattern = (fs::temp_directory_path() / "zel-runner-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    ui_.Quiet = true;
  }
  ~ProgramRunner() override {
    std::error_code ignored;
    // The error_code overload keeps teardown from throwing.
    fs::remove_all(dir_, ignored);
  }

  // A shell script in the temporary directory; `mode` 0755 makes it runnable.
  std::string Script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    const fs::path path = dir_ / name;
    // The temporary stream is flushed and closed at the end of the statement, before chmod.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), mode);
    return path.string();
  }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }
  // A missing file reads as an empty string.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  PlainUiHost ui_;
};

TEST_F(ProgramRunner, SiblingGetsThePrefixedArgumentTextAsOneArgument) {
  const std::string out = File("argv.txt");
  // The script writes the argument count, then each argument followed by '|'. Every case gets
  // count 1, so the fixed prefix, a space and the argument text, inner spaces included, arrive as
  // one argument.
  const std::string program = Script(
      "Plinoras.exe", "printf '%d:' $# > '" + out + "'; printf '%s|' \"$@\" >> '" + out + "'");
  const struct {
    const char* argument_text;
    const char* received;
  } cases[] = {
      {"", "1:QAIysfrqrgo |"},
      {"abc def", "1:QAIysfrqrgo abc def|"},
      {" x ", "1:QAIysfrqrgo  x |"},
  };
  for (const auto& c : cases) {
    // Removed first so each case reads only its own output.
    fs::remove(out);
    RunSiblingProgram(program, c.argument_text, "Caixa", ui_);
    // The call returns only after the program ended, so its output is complete.
    EXPECT_EQ(Contents(out), c.received) << '"' << c.argument_text << '"';
  }
  EXPECT_TRUE(ui_.Shown.empty());
}

TEST_F(ProgramRunner, WaitsForTheProgramWhilePumpingEvents) {
  const std::string out = File("done.txt");
  const std::string program = Script("slow", "sleep 0.3; echo done > '" + out + "'");
  EXPECT_TRUE(RunAndWait(program, "", ui_));
  EXPECT_EQ(Contents(out), "done\n");
  // The program ran for at least 300 ms, so at least one 100 ms slice passed.
  EXPECT_GE(ui_.PendingEventCalls, 1);
}

TEST_F(ProgramRunner, StopsWaitingWhenAskedToEndAndStillReapsTheProgram) {
  const std::string pid_file = File("pid.txt");
  // exec makes the sleep take over the shell's process id, so the id written is the one still
  // running.
  const std::string program = Script("endless", "echo $$ > '" + pid_file + "'; exec sleep 30");
  ui_.OnPendingEvents = [this] { ui_.Terminate(); };
  EXPECT_TRUE(RunAndWait(program, "", ui_));
  EXPECT_EQ(ui_.PendingEventCalls, 1);

  pid_t pid = 0;
  // Polls for up to 5 s, because the script may not have written its id yet.
  for (int i = 0; i < 500 && pid == 0; ++i) {
    std::ifstream(pid_file) >> pid;
    if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), 0) << "the program should still run";
  kill(pid, SIGKILL);
  // Once killed it is reaped in the background: the process id disappears (no zombie stays).
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    // A zombie still answers signal 0, so kill failing means the process was reaped.
    gone = kill(pid, 0) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

TEST_F(ProgramRunner, MissingSiblingShowsNotInstalledAndAborts) {
  const std::string display = Ansi("Manutenção e Relatorios do Caixa");
  EXPECT_THROW(RunSiblingProgram(File("Plinoras.exe"), "", display, ui_), EAbort);
  ASSERT_EQ(ui_.Shown.size(), 1u);
  EXPECT_EQ(ui_.Shown[0].Text, Ansi("Manutenção e Relatorios do Caixa não instalado"));
  EXPECT_EQ(ui_.Shown[0].Caption, "ERRO");
  EXPECT_EQ(ui_.Shown[0].Flags, 16);
  // A directory of that name is no program file either.
  fs::create_directory(File("Dir.exe"));
  EXPECT_THROW(RunSiblingProgram(File("Dir.exe"), "", display, ui_), EAbort);
  EXPECT_EQ(ui_.Shown.size(), 2u);
}

TEST_F(ProgramRunner, ExistingFileThatCannotStartPassesSilently) {
  const std::string out = File("never.txt");
  const std::string program = Script("Plinoras.exe", "echo ran > '" + out + "'", 0644);
  // Mode 0644 makes the file not executable, so RunAndWait returns false. RunSiblingProgram then
  // neither throws nor shows anything.
  EXPECT_FALSE(RunAndWait(program, "x", ui_));
  EXPECT_NO_THROW(RunSiblingProgram(program, "", "Caixa", ui_));
  EXPECT_TRUE(ui_.Shown.empty());
  EXPECT_FALSE(fs::exists(out));
  // A missing path is only a false result here, while RunSiblingProgram aborts on it.
  EXPECT_FALSE(RunAndWait(File("absent"), "", ui_));
}

}  // namespace
}  // namespace zel
