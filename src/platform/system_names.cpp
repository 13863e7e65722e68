#include "platform/system_names.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/ascii_case.h"

namespace zel {

std::string ComputerNameFromHostName(std::string_view host_name) {
  const size_t dot = host_name.find('.');
  std::string name = AsciiUpperCase(Utf8ToAnsi(host_name.substr(0, dot)));
  if (name.size() > kComputerNameBufferSize - 1) name.resize(kComputerNameBufferSize - 1);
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

namespace {

// The account name of a user id; empty when there is none.
std::string AccountName(uid_t uid) {
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr)
    return {};
  return found->pw_name;
}

// The name of the user who logged in to this session (see the header for the order).
std::string LoginName() {
  char name[256] = {};
  if (getlogin_r(name, sizeof name - 1) == 0 && name[0] != '\0') return name;
  // The audit login id survives sudo and su; 4294967295 means it was never set.
  unsigned long login_uid = 0;
  if (std::ifstream("/proc/self/loginuid") >> login_uid && login_uid != 4294967295UL) {
    std::string account = AccountName(static_cast<uid_t>(login_uid));
    if (!account.empty()) return account;
  }
  return AccountName(getuid());
}

}  // namespace

std::string CurrentUser() {
  const std::string name = LoginName();
  return name.empty() ? std::string(kUnknownName) : UserNameFromAccountName(name);
}

std::string OperatorStamp() { return Computername() + "-" + CurrentUser(); }

}  // namespace zel
