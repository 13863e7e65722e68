// Files of a shared state folder: a link, a hard link, a FIFO, a folder or a stranger's file
// planted under a name is refused with a text naming it, and nothing outside the folder changes; a
// replaced file goes through a fresh temporary name, whatever was planted under the usual ones.
#include "platform/state_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/exclusive_file_lock.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zel-state-file-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "state");
    fs::create_directories(root_ / "elsewhere");
    ::chmod((root_ / "state").c_str(), 02770);
    victim_ = root_ / "elsewhere" / "victim";
    std::ofstream(victim_) << "original";
    path_ = (root_ / "state" / "zel-closing.log").string();
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, victim_;
  std::string path_;
};

// Every way of planting something under the name, and every way of opening it.
TEST_F(StateFileTest, APlantedFileIsRefusedByNameAndNothingOutsideIsTouched) {
  const std::function<void(const std::string&)> plants[] = {
      [&](const std::string& p) { fs::create_symlink(victim_, p); },
      [&](const std::string& p) { fs::create_symlink(root_ / "elsewhere" / "missing", p); },
      [&](const std::string& p) { fs::create_hard_link(victim_, p); },
      [&](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0660), 0); },
      [&](const std::string& p) { fs::create_directory(p); },
  };
  const char* const names[] = {"symlink", "dangling symlink", "hard link", "fifo", "folder"};
  for (size_t i = 0; i < std::size(plants); ++i) {
    SCOPED_TRACE(names[i]);
    fs::remove_all(path_);
    plants[i](path_);
    for (const int access : {O_WRONLY | O_APPEND, O_RDWR, O_RDONLY}) {
      try {
        const int fd = OpenStateFile(path_, access, 0660);
        ::close(fd);
        ADD_FAILURE() << "opened, access " << access;
      } catch (const EStateFile& e) {
        EXPECT_TRUE(e.Refused) << e.what();
        EXPECT_NE(std::string(e.what()).find("O arquivo " + path_ + " "), std::string::npos)
            << e.what();
      }
    }
    EXPECT_THROW(ReadStateFile(path_, 100), EStateFile);
    // The lock reports it the same way, and leaves the victim alone too.
    ExclusiveFileLock lock;
    const ExclusiveFileLock::Attempt attempt = lock.Take(path_, "bia");
    EXPECT_EQ(attempt.Result, ExclusiveFileLock::Outcome::Failed);
    EXPECT_NE(attempt.Refusal.find(path_), std::string::npos) << attempt.Refusal;
    EXPECT_EQ(Contents(victim_), "original");
    EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "missing"));
  }
}

TEST_F(StateFileTest, AMissingFileIsCreatedWithItsModeAndAnExistingOneAppended) {
  const mode_t old_umask = ::umask(077);
  int fd = OpenStateFile(path_, O_WRONLY | O_APPEND, 0660);
  ::umask(old_umask);
  ASSERT_TRUE(WriteAll(fd, "um\n"));
  ::close(fd);
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write);
  fd = OpenStateFile(path_, O_WRONLY | O_APPEND, 0660);
  ASSERT_TRUE(WriteAll(fd, "dois\n"));
  ::close(fd);
  EXPECT_EQ(*ReadStateFile(path_, 100), "um\ndois\n");
  EXPECT_FALSE(ReadStateFile(path_ + ".none", 100).has_value());
  try {
    ReadStateFile(path_, 3);
    ADD_FAILURE() << "read past the limit";
  } catch (const EStateFile& e) {
    EXPECT_FALSE(e.Refused);
    EXPECT_EQ(e.Error, EFBIG);
  }
}

TEST_F(StateFileTest, AReplacementNeverFollowsWhatWasPlantedUnderTheName) {
  // The name itself and the temporary name of earlier releases, both pointing at the victim.
  fs::create_symlink(victim_, path_);
  fs::create_symlink(victim_, path_ + ".tmp");
  ReplaceStateFile(path_, "registro\n", 0660);
  EXPECT_EQ(Contents(victim_), "original");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
  EXPECT_EQ(*ReadStateFile(path_, 100), "registro\n");
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write);
  // Nothing is left behind but the file and the planted temporary link.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ / "state")) ++entries;
  EXPECT_EQ(entries, 2);
}

// Root may plant a file of any owner: one of a user outside the folder's group is refused, one of
// the group is the folder's.
TEST_F(StateFileTest, AFileOfAnotherOwnerIsTheFoldersOnlyWhenItBelongsToItsGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another owner";
  struct stat folder {};
  ASSERT_EQ(::stat((root_ / "state").c_str(), &folder), 0);
  std::ofstream(path_) << "x\n";
  ASSERT_EQ(::chown(path_.c_str(), 54321, 54321), 0);
  try {
    ::close(OpenStateFile(path_, O_WRONLY | O_APPEND));
    ADD_FAILURE() << "a stranger's file was opened";
  } catch (const EStateFile& e) {
    EXPECT_TRUE(e.Refused);
    EXPECT_NE(std::string(e.what()).find("uid 54321"), std::string::npos) << e.what();
  }
  ASSERT_EQ(::chown(path_.c_str(), 54321, folder.st_gid), 0);
  // Root owns the folder here, so the owner rule would let the file through anyway: the folder
  // goes to a third user to show the group rule alone.
  ASSERT_EQ(::chown((root_ / "state").c_str(), 54322, folder.st_gid), 0);
  ASSERT_EQ(::seteuid(54323), 0);
  int fd = -1;
  std::string error;
  try {
    fd = OpenStateFile(path_, O_RDONLY);
  } catch (const EStateFile& e) {
    error = e.what();
  }
  ASSERT_EQ(::seteuid(0), 0);
  EXPECT_TRUE(error.empty()) << error;
  if (fd >= 0) ::close(fd);
}

}  // namespace
}  // namespace zel
