// The whole text of a file that the code under test wrote, read through the system's own bounded
// reader (platform/whole_file.h); empty when the file is missing or cannot be read, so a test
// fails on its content.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/whole_file.h"

namespace zel::test {

inline std::string FileText(const std::filesystem::path& path) {
  constexpr std::size_t kMaxTestFileBytes = std::size_t{256} << 20;
  std::string bytes;
  static_cast<void>(ReadWholeFile(path.string(), kMaxTestFileBytes, bytes));
  return bytes;
}

}  // namespace zel::test
