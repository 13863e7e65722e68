// The bounded whole-file reader: what it reads, and the errno value of each refusal.
#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace zel {
namespace {

TEST(WholeFile, ReadsUpToTheLimitAndSaysWhyNot) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zel_whole_file_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // "four" holds 4 bytes: a limit of 4 reads it, and a limit of 3 fails with EFBIG.
  std::ofstream(dir / "four") << "abcd";
  std::ofstream(dir / "empty").flush();
  // A FIFO is refused with EINVAL rather than read.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::size_t limit;
    int error;
    const char* bytes;
  } cases[] = {
      {"four", 4, 0, "abcd"},      {"four", 3, EFBIG, ""}, {"empty", 0, 0, ""},
      {"missing", 10, ENOENT, ""}, {".", 10, EISDIR, ""},  {"fifo", 10, EINVAL, ""},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(std::string(item.name) + " limit " + std::to_string(item.limit));
    // Presetting the output shows it is emptied on every refusal and replaced on success.
    std::string bytes = "left over";
    EXPECT_EQ(ReadWholeFile((dir / item.name).string(), item.limit, bytes), item.error);
    EXPECT_EQ(bytes, item.bytes);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zel
