#include "platform/system_names.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/ansi_text.h"

namespace zel {

std::string ComputerNameFromHostName(std::string_view host_name) {
  const size_t dot = host_name.find('.');
  std::string name = Utf8ToAnsi(host_name.substr(0, dot));
  if (name.size() > kComputerNameBufferSize - 1) name.resize(kComputerNameBufferSize - 1);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name.empty() ? std::string(kUnknownName) : name;
}

std::string UserNameFromAccountName(std::string_view account_name) {
  std::string name = Utf8ToAnsi(account_name);
  if (name.empty() || name.size() > kUserNameBufferSize - 1) return std::string(kUnknownName);
  return name;
}

std::string Computername() {
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return std::string(kUnknownName);
  return ComputerNameFromHostName(buffer);
}

std::string CurrentUser() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr)
    return std::string(kUnknownName);
  return UserNameFromAccountName(found->pw_name);
}

std::string OperatorStamp() { return Computername() + "-" + CurrentUser(); }

}  // namespace zel
