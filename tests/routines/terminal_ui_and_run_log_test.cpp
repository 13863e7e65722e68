#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/ansi_text.h"
#include "routines/run_log.h"
#include "routines/terminal_ui.h"
#include "support/file_text.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

TEST(TerminalUi, BoxesAreOneUtf8LineAndYesNoIsAnswered) {
  std::ostringstream out;
  std::istringstream in("sim\nnao\n");
  TerminalUi ui(out, in, false);
  EXPECT_EQ(ui.ShowMessageBox(Ansi(" Confirma?"), Ansi("ZEL SISTEMAS, Atenção"), 8484), kIdYes);
  EXPECT_EQ(ui.ShowMessageBox("x", "c", 8484), kIdNo);
  EXPECT_EQ(ui.ShowMessageBox("x", "c", 8484), kIdNo);  // end of input refuses
  EXPECT_EQ(ui.ShowMessageBox(Ansi("O Formulario jà pode ser Fechado"), Ansi("Atenção"), 64),
            kIdOk);
  const std::string text = out.str();
  EXPECT_NE(text.find("[ZEL SISTEMAS, Atenção]  Confirma?\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Atenção] O Formulario jà pode ser Fechado\n"), std::string::npos);

  std::ostringstream out2;
  std::istringstream none;
  TerminalUi preset(out2, none, false, kIdNo);
  EXPECT_EQ(preset.ShowMessageBox("x", "c", 8484), kIdNo);
}

TEST(TerminalUi, ProgressAsQuarterLinesOrABarAndWidgetTexts) {
  std::ostringstream lines;
  std::istringstream in;
  TerminalUi ui(lines, in, false);
  ui.SetProgressMaximum(8);
  for (int i = 1; i <= 8; ++i) ui.SetProgressPosition(i);
  EXPECT_EQ(
      lines.str(),
      "progresso 25% (2/8)\nprogresso 50% (4/8)\nprogresso 75% (6/8)\nprogresso 100% (8/8)\n");

  std::ostringstream bar;
  TerminalUi tty(bar, in, true);
  tty.SetProgressMaximum(2);
  tty.SetProgressPosition(1);
  tty.SetProgressPosition(2);
  tty.SetText(Widget::lbl5, "18:00:01");
  tty.SetText(Widget::DateEdit2, "01/06/2024");
  EXPECT_EQ(tty.Text(Widget::DateEdit2), "01/06/2024");
  const std::string drawn = bar.str();
  EXPECT_NE(drawn.find("\r[####################                    ] 50% (1/2)"),
            std::string::npos);
  EXPECT_NE(drawn.find("] 100% (2/2)\nHora Final : 18:00:01\n"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find("01/06/2024"), std::string::npos);
}

// A maximum that does not divide a hundred: each step is shown once, at the first position that
// reaches it, past the maximum nothing more, and again after the position went back to zero.
TEST(TerminalUi, EachProgressStepIsShownOnceAtItsFirstPosition) {
  std::istringstream in;
  std::ostringstream lines;
  TerminalUi ui(lines, in, false);
  ui.SetProgressMaximum(7);
  for (int round = 0; round < 2; ++round) {
    for (int i = 1; i <= 9; ++i) ui.SetProgressPosition(i);
    ui.SetProgressPosition(0);
  }
  const std::string quarters =
      "progresso 25% (2/7)\nprogresso 50% (4/7)\nprogresso 75% (6/7)\nprogresso 100% (7/7)\n";
  EXPECT_EQ(lines.str(), quarters + quarters);

  std::ostringstream bar;
  TerminalUi tty(bar, in, true);
  tty.SetProgressMaximum(301);
  for (int i = 1; i <= 305; ++i) tty.SetProgressPosition(i);
  const std::string drawn = bar.str();
  std::size_t draws = 0;
  for (std::size_t at = drawn.find('\r'); at != std::string::npos; at = drawn.find('\r', at + 1))
    ++draws;
  EXPECT_EQ(draws, 101u);  // 0% to 100%
  for (const char* shown :
       {"] 0% (1/301)", "] 1% (4/301)", "] 50% (151/301)", "] 99% (298/301)", "] 100% (301/301)\n"})
    EXPECT_NE(drawn.find(shown), std::string::npos) << shown;
}

// A message carrying escape sequences (a server's error text, an operator's input) reaches the log
// as one line without a control byte, whatever a technician's terminal would make of it.
TEST(RunLog, NoControlByteOfAMessageReachesTheFile) {
  const fs::path dir = fs::temp_directory_path() / ("zel-runlog-esc-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "zel-closing.log").string();
  RunLog log(path);
  log.Write(1.0, "00-1A\x1b[1m", "erro\x1b[2J\x1b]0;x\x07\tfim\r\n$(id)\x9d");
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "1899-12-31 00:00:00 00-1A[1m erro[2J]0;x fim | $(id)\n");
  fs::remove_all(dir);
}

TEST(RunLog, AppendsStampedLinesAndRotatesAtOneMebibyte) {
  const fs::path dir = fs::temp_directory_path() / ("zel-runlog-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string ini = (dir / "Admin.ini").string();
  const std::string path = DefaultRunLogPath(ini);
  EXPECT_EQ(path, (dir / "zel-closing.log").string());

  TDateTime now = 0;
  ASSERT_TRUE(TryEncodeDate(2026, 12, 12, now));
  now += 0.75;
  RunLog log(path);
  log.Write(now, "00-1A-2B-3C-4D-5E", Ansi("closing: erro\r\nnão"));
  log.CountRow("estoque");
  log.CountRow("estoque");
  log.CountRow("Trabalhos");
  log.WriteRowCounts(now, "");
  log.WriteRowCounts(now, "");  // nothing new: no line
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(),
            "2026-12-12 18:00:00 00-1A-2B-3C-4D-5E closing: erro | não\n"
            "2026-12-12 18:00:00 - rows: Trabalhos=1, estoque=2\n");

  fs::resize_file(path, kRunLogRotateBytes);
  log.Write(now, "", "after rotation");
  EXPECT_EQ(fs::file_size(path + ".1"), kRunLogRotateBytes);
  EXPECT_EQ(fs::file_size(path), std::string("2026-12-12 18:00:00 - after rotation\n").size());

  // A directory that cannot be written sends the log to the state directory.
  if (::geteuid() != 0) {
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_NE(DefaultRunLogPath(ini), path);
    fs::permissions(dir, fs::perms::owner_all);
  }
  RunLog off;
  off.Write(now, "", "nowhere");  // no path: nothing happens
  fs::remove_all(dir);
}

// Several writers (each its own descriptor, as the operators' processes have) finding the log
// full at the same moment: one renames it, and the full file, not a new one, becomes "<name>.1";
// no line is lost. Many rounds, so that the writers really meet between one's open and another's
// rename.
TEST(RunLog, WritersFindingTheLogFullAtOnceRotateItOnce) {
  const fs::path dir =
      fs::temp_directory_path() / ("zel-runlog-race-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "zel-closing.log").string();
  constexpr int kWriters = 4;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::ofstream(path + ".1", std::ios::binary | std::ios::trunc) << "older\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "full\n";
    fs::resize_file(path, kRunLogRotateBytes);
    std::atomic<bool> go = false;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&, w] {
        RunLog log(path);
        while (!go.load()) std::this_thread::yield();
        log.Write(1.0, "", "writer " + std::to_string(w));
      });
    go = true;
    for (std::thread& writer : writers) writer.join();
    const std::string rotated = test::FileText(path + ".1");
    ASSERT_EQ(rotated.size() >= kRunLogRotateBytes ? rotated.substr(0, 5) : rotated, "full\n");
    const std::string both = rotated + test::FileText(path);
    for (int w = 0; w < kWriters; ++w)
      EXPECT_NE(both.find(" - writer " + std::to_string(w) + "\n"), std::string::npos);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zel
