// The machine-wide lock file: one holder at a time, the refused one told who holds it (one line,
// printable, bounded, whatever the file holds), the lock free again once the holder lets go or
// its process ends.
#include "platform/exclusive_file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zel {
namespace {

namespace fs = std::filesystem;

// Each test gets a directory named after the process. It is emptied first, so leftovers from an
// earlier run with the same id cannot interfere, and it is removed afterwards.
class ExclusiveFileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zel-file-lock-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "zel-closing.lock").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string path_;
};

TEST_F(ExclusiveFileLockTest, OneHolderAtATimeAndTheRefusedOneReadsWhoHoldsIt) {
  ExclusiveFileLock first, second;
  ASSERT_EQ(first.Take(path_, "usuario ana, programa fechamento").Result,
            ExclusiveFileLock::Outcome::Taken);
  // The lock file must be readable and writable by owner and group and by no one else.
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write);
  const ExclusiveFileLock::Attempt refused = second.Take(path_, "usuario bia");
  EXPECT_EQ(refused.Result, ExclusiveFileLock::Outcome::HeldByAnother);
  EXPECT_EQ(refused.Holder, "usuario ana, programa fechamento");
  // A refused Take leaves the second object without the lock.
  EXPECT_FALSE(second.Held());

  first.Release();
  EXPECT_EQ(second.Take(path_, "usuario bia").Result, ExclusiveFileLock::Outcome::Taken);
  // A killed holder leaves nothing behind.
  second.Release();
  // The pipe makes the parent wait until the child has actually taken the lock before probing it.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ExclusiveFileLock held;
    const bool taken = held.Take(path_, "filho").Result == ExclusiveFileLock::Outcome::Taken;
    // The child reports whether it got the lock, then waits for a signal; _exit skips the exit
    // handlers of the copied test process.
    [[maybe_unused]] const ssize_t n = ::write(ready[1], taken ? "1" : "0", 1);
    ::pause();
    ::_exit(0);
  }
  char taken = 0;
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(taken, '1');
  ExclusiveFileLock probe;
  // While the child holds the lock, the probe is refused and reads the child's holder text.
  EXPECT_EQ(probe.Take(path_, "pai").Holder, "filho");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // After SIGKILL and waitpid the lock is free, although Release was never called.
  EXPECT_EQ(probe.Take(path_, "pai").Result, ExclusiveFileLock::Outcome::Taken);
}

TEST_F(ExclusiveFileLockTest, AHostileHolderTextIsCutToOnePrintableLine) {
  ExclusiveFileLock holder, other;
  ASSERT_EQ(holder.Take(path_, "x").Result, ExclusiveFileLock::Outcome::Taken);
  // Someone else of the group wrote over the holder's line.
  std::ofstream(path_, std::ios::binary | std::ios::trunc)
      << "ana\x1b[2J\r" << std::string(5000, 'z') << "\nsegunda linha";
  const ExclusiveFileLock::Attempt refused = other.Take(path_, "y");
  ASSERT_EQ(refused.Result, ExclusiveFileLock::Outcome::HeldByAnother);
  // Control bytes are dropped and the text ends at the first newline, so the holder starts with
  // the visible letters and then the run of z.
  EXPECT_EQ(refused.Holder.rfind("ana[2Jzzz", 0), 0u) << refused.Holder;
  EXPECT_LE(refused.Holder.size(), ExclusiveFileLock::kMaxHolderBytes);
}

TEST_F(ExclusiveFileLockTest, AFolderThatCannotBeUsedIsReportedByItsError) {
  ExclusiveFileLock lock;
  const ExclusiveFileLock::Attempt attempt = lock.Take((dir_ / "missing" / "x.lock").string(), "");
  // A path inside a folder that does not exist fails with the system's ENOENT rather than being
  // reported as held.
  EXPECT_EQ(attempt.Result, ExclusiveFileLock::Outcome::Failed);
  EXPECT_EQ(attempt.Error, ENOENT);
  EXPECT_FALSE(lock.Held());
}

}  // namespace
}  // namespace zel
