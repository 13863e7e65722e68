#include "mysql/protocol/local_file_sender.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mysql/wire/exception.h"

namespace zel {

std::string SendLocalFile(TMySqlNet& net, const std::string& file_name,
                          std::vector<std::string>& named) {
  net.ResetPacketBuffer();
  std::string failure;
  auto found = std::find(named.begin(), named.end(), file_name);
  if (found == named.end()) {
    // Not asked for by this client: answered with an empty file, never with the file's contents.
    failure = "LOAD DATA LOCAL: the server asked for the file '" + file_name +
              "', which the statement sent does not name; no file was sent";
  } else if (std::FILE* file = std::fopen(file_name.c_str(), "rb")) {
    named.erase(found);
    uint8_t chunk[8192];
    try {
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        net.WriteBytes(chunk, n);
        net.Flush();
      }
      if (std::ferror(file))
        failure = "LOAD DATA LOCAL: cannot read file '" + file_name + "': " + std::strerror(errno);
    } catch (...) {
      std::fclose(file);
      throw;
    }
    std::fclose(file);
  } else {
    named.erase(found);
    failure = "LOAD DATA LOCAL: cannot read file '" + file_name + "': " + std::strerror(errno);
  }
  net.SendEmptyPacket();
  try {
    net.ReadPacket();
  } catch (const EMySqlException& e) {
    // The server's refusal of the empty file says less than why the file was not sent.
    if (failure.empty() || !e.ReplyComplete) throw;
    EMySqlException refused(CR_UNKNOWN_ERROR, failure);
    refused.ReplyComplete = true;
    throw refused;
  }
  return failure;
}

}  // namespace zel
