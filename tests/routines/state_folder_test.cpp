// The machine's state folder shared by two operators (two throwaway OS users of one group, as the
// package sets the folder up: root, the group, 2770). What one plants under the names of the run
// log, the record's temporary file or the lock never reaches the other's files; and the record,
// the log and the lock still pass from one operator to the other.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/exclusive_file_lock.h"
#include "routines/closing_record.h"
#include "routines/run_log.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

struct Account {
  std::string Name;
  uid_t Uid = 0;
  gid_t Gid = 0;
};

// useradd and groupadd lock the account files; another test adding its own users at the same moment
// makes them fail for a while.
bool RunAccountCommand(const std::string& command) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ClosingRecord SampleRecord(std::int64_t journal) {
  ClosingRecord record;
  record.JournalId = journal;
  record.Table = "estoque_hist";
  record.Date = "2026-12-13";
  record.Branch = 1;
  record.LastControle = 10;
  record.Session = 5;
  record.ServerStarted = 1000;
  record.Server = "127.0.0.1";
  record.Port = 3306;
  record.Database = "loja";
  return record;
}

bool TakesAndReleases(const std::string& lock_path, const char* who) {
  ExclusiveFileLock lock;
  return lock.Take(lock_path, who).Result == ExclusiveFileLock::Outcome::Taken;
}

class TwoOperators : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0) {
      skip_reason_ = "needs root to add two throwaway operators (useradd)";
      return;
    }
    const std::string stem = "zelt" + std::to_string(::getpid());
    group_ = stem + "g";
    if (!RunAccountCommand("groupadd " + group_)) {
      skip_reason_ = "groupadd failed";
      return;
    }
    for (Account* account : {&ana_, &bia_}) {
      account->Name = stem + (account == &ana_ ? "a" : "b");
      if (!RunAccountCommand("useradd -M -N -g " + group_ + " -s /usr/sbin/nologin " +
                             account->Name)) {
        skip_reason_ = "useradd failed";
        return;
      }
      const passwd* entry = ::getpwnam(account->Name.c_str());
      ASSERT_NE(entry, nullptr);
      account->Uid = entry->pw_uid;
      account->Gid = entry->pw_gid;
    }
  }
  static void TearDownTestSuite() {
    for (const Account* account : {&ana_, &bia_})
      if (!account->Name.empty()) RunAccountCommand("userdel " + account->Name);
    if (!group_.empty()) RunAccountCommand("groupdel " + group_);
  }

  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    root_ = fs::temp_directory_path() / ("zel-two-operators-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    state_ = root_ / "state";
    fs::create_directories(state_);
    ::chmod(root_.c_str(), 0755);
    ASSERT_EQ(::chown(state_.c_str(), 0, ana_.Gid), 0);
    ASSERT_EQ(::chmod(state_.c_str(), 02770), 0);
    // Bia's own file, somewhere only she writes.
    const fs::path home = root_ / "bia";
    fs::create_directories(home);
    victim_ = home / ".bashrc";
    std::ofstream(victim_) << "original\n";
    ASSERT_EQ(::chown(home.c_str(), bia_.Uid, bia_.Gid), 0);
    ASSERT_EQ(::chown(victim_.c_str(), bia_.Uid, bia_.Gid), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
    log_ = (state_ / kRunLogFileName).string();
    record_ = ClosingRecordPath(state_.string());
    lock_ = (state_ / "zel-closing.lock").string();
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Runs `work` in a child process as `account` (its group only, the umask of the service);
  // returns what `work` returned, or -1 when the child did not end normally.
  static int RunAs(const Account& account, const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgroups(1, &account.Gid) != 0 || ::setgid(account.Gid) != 0 ||
          ::setuid(account.Uid) != 0)
        ::_exit(100);
      ::umask(0007);
      int result = 101;
      try {
        result = work();
      } catch (...) {
        result = 102;
      }
      ::_exit(result);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  static inline std::string skip_reason_, group_;
  static inline Account ana_, bia_;
  fs::path root_, state_, victim_;
  std::string log_, record_, lock_;
};

TEST_F(TwoOperators, LinksPlantedByOneNeverReachTheOthersFiles) {
  ASSERT_EQ(RunAs(ana_,
                  [&] {
                    for (const std::string& name : {log_, record_ + ".tmp", lock_})
                      fs::create_symlink(victim_, name);
                    return 0;
                  }),
            0);
  const int bia = RunAs(bia_, [&] {
    RunLog log(log_);
    log.Write(1.0, "", "closing: erro");
    if (log.Problem().find(log_) == std::string::npos) return 1;
    // The record goes under its own name, whatever waits under the usual temporary one.
    WriteClosingRecord(record_, SampleRecord(7));
    if (!ReadClosingRecord(record_) || ReadClosingRecord(record_)->JournalId != 7) return 2;
    ExclusiveFileLock lock;
    const ExclusiveFileLock::Attempt attempt = lock.Take(lock_, "bia");
    if (attempt.Result != ExclusiveFileLock::Outcome::Failed) return 3;
    if (attempt.Refusal.find(lock_) == std::string::npos) return 4;
    return 0;
  });
  EXPECT_EQ(bia, 0);
  EXPECT_EQ(FileText(victim_), "original\n");
  struct stat record {};
  ASSERT_EQ(::lstat(record_.c_str(), &record), 0);
  EXPECT_TRUE(S_ISREG(record.st_mode));
  EXPECT_EQ(record.st_uid, bia_.Uid);
}

TEST_F(TwoOperators, TheRecordTheLogAndTheLockPassFromOneToTheOther) {
  ASSERT_EQ(RunAs(ana_,
                  [&] {
                    RunLog(log_).Write(1.0, "", "ana");
                    WriteClosingRecord(record_, SampleRecord(1));
                    return TakesAndReleases(lock_, "ana") ? 0 : 1;
                  }),
            0);
  // Bia finds Ana's record (her copy failed), clears it and writes her own; appends to Ana's log;
  // takes the lock Ana's file holds.
  ASSERT_EQ(RunAs(bia_,
                  [&] {
                    RunLog log(log_);
                    log.Write(1.0, "", "bia");
                    if (!log.Problem().empty()) return 1;
                    const auto found = ReadClosingRecord(record_);
                    if (!found || found->JournalId != 1) return 2;
                    RemoveClosingRecord(record_);
                    WriteClosingRecord(record_, SampleRecord(2));
                    return TakesAndReleases(lock_, "bia") ? 0 : 3;
                  }),
            0);
  // And back: Ana reads and clears Bia's record.
  ASSERT_EQ(RunAs(ana_,
                  [&] {
                    const auto found = ReadClosingRecord(record_);
                    if (!found || found->JournalId != 2) return 1;
                    RemoveClosingRecord(record_);
                    return 0;
                  }),
            0);
  EXPECT_FALSE(fs::exists(record_));
  const std::string log = FileText(log_);
  EXPECT_NE(log.find(" - ana\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" - bia\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace zel
