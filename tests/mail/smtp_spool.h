// Reads back what the SMTP test server accepted. Each accepted message is one NNNNNN.eml file in
// ZEL_TEST_SMTP_SPOOL: "Zel-..." envelope lines ended by CR LF, an empty line, then exactly the
// DATA bytes the client sent (transparency dots removed).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace zel::test {

struct SpooledMessage {
  std::string MailFrom;
  std::vector<std::string> RcptTo;
  std::string AuthUser;
  std::string AuthMechanism;
  std::string Transport;  // plain, starttls or implicit-tls
  std::string Data;
};

// The names of the message files now in the spool, in arrival order.
inline std::vector<std::string> SpoolNames(const std::string& spool) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(spool)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 10 && name.ends_with(".eml") && name[0] != '.') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline SpooledMessage ReadSpooled(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
  }
  SpooledMessage message;
  const std::size_t split = bytes.find("\r\n\r\n");
  if (split == std::string::npos) {
    ADD_FAILURE() << "spool file without envelope end: " << path;
    return message;
  }
  std::size_t at = 0;
  while (at < split + 2) {
    const std::size_t end = bytes.find("\r\n", at);
    const std::string line = bytes.substr(at, end - at);
    at = end + 2;
    const std::size_t colon = line.find(": ");
    const std::string key = line.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
    if (key == "Zel-Mail-From")
      message.MailFrom = value;
    else if (key == "Zel-Rcpt-To")
      message.RcptTo.push_back(value);
    else if (key == "Zel-Auth-User")
      message.AuthUser = value;
    else if (key == "Zel-Auth-Mechanism")
      message.AuthMechanism = value;
    else if (key == "Zel-Transport")
      message.Transport = value;
  }
  message.Data = bytes.substr(split + 4);
  return message;
}

// Remembers the spool's contents at construction; `NewMessages` gives what arrived since from the
// given sender (tests that run at the same time use different senders).
class SpoolWatch {
 public:
  explicit SpoolWatch(std::string spool) : spool_(std::move(spool)), before_(SpoolNames(spool_)) {}

  std::vector<SpooledMessage> NewMessages(const std::string& mail_from) const {
    std::vector<SpooledMessage> messages;
    for (const std::string& name : SpoolNames(spool_)) {
      if (std::binary_search(before_.begin(), before_.end(), name)) continue;
      SpooledMessage message = ReadSpooled(spool_ + "/" + name);
      if (message.MailFrom == mail_from) messages.push_back(std::move(message));
    }
    return messages;
  }

 private:
  std::string spool_;
  std::vector<std::string> before_;
};

}  // namespace zel::test
