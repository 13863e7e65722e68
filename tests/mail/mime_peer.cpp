// Runs tests/mail/parse_mime.py on a composed message.
#include "mime_peer.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace zel::test {

namespace {

// Each pair of hex digits becomes one byte: "4142" gives "AB". The loop needs i + 1 < size, so a
// lone trailing digit is skipped.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

}  // namespace

std::map<std::string, std::string> ParseWithPython(const std::vector<std::string>& lines) {
  char path[] = "/tmp/zel_mime_XXXXXX";
  // mkstemp fills the XXXXXX in path with a unique suffix and creates the file. Only the name is
  // used, so the descriptor is closed and the file is rewritten through ofstream.
  const int fd = mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create a temporary file";
    return {};
  }
  close(fd);
  {
    std::ofstream file(path, std::ios::binary);
    for (const std::string& line : lines) file << line << "\r\n";
  }
  const std::string command =
      std::string(ZEL_SYSTEM_PYTHON) + " " + ZEL_PARSE_MIME_SCRIPT + " " + path + " 2>&1";
  std::map<std::string, std::string> result;
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << "parser failed: " << output.substr(0, 2000);
  } else {
    ADD_FAILURE() << "cannot run " << command;
  }
  std::remove(path);
  // Each output line is "key<TAB>hex". Lines without a tab are ignored, and a repeated key keeps
  // its last value.
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) result[line.substr(0, tab)] = FromHex(line.substr(tab + 1));
    start = end + 1;
  }
  return result;
}

}  // namespace zel::test
