/*
 * Parses dotted version texts into three numbers, maps a client library's version text to a
 * field-structure layout number, and strips the replication prefix from handshake versions.
 * ParseMySqlVersion feeds ClientStructureVersion, and the two digit helpers never raise.
 */
#include "mysql/wire/server_version.h"

#include "platform/exceptions.h"

namespace zel {
namespace {

// The number written by the digits at the start of `text` (0 when none; saturates instead of
// overflowing on absurdly long runs).
int LeadingNumber(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Once the value passes 100000000 it stops growing, so further digits leave it unchanged
    // instead of overflowing int.
    value = value > 100000000 ? value : value * 10 + (c - '0');
  }
  return value;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

TMySqlVersion ParseMySqlVersion(std::string_view text) {
  TMySqlVersion v;
  const size_t dot = text.find('.');
  const std::string_view major = text.substr(0, dot);
  // The major part must be digits only: "5" gives 5, while "x5" or an empty part gives 0.
  v.Major = AllDigits(major) ? LeadingNumber(major) : 0;
  if (dot == std::string_view::npos) return v;
  std::string_view rest = text.substr(dot + 1);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  v.Minor = LeadingNumber(rest);
  // For "5.0.51a-log", rest is "0.51a-log": digits is 1, Minor is 0, and the release run starts at
  // index 2, giving 51; "3.3" leaves no room and keeps Release 0.
  if (digits + 1 < rest.size()) v.Release = LeadingNumber(rest.substr(digits + 1));
  return v;
}

int ClientStructureVersion(std::string_view client_version, bool modern_3x) {
  const TMySqlVersion v = ParseMySqlVersion(client_version);
  switch (v.Major) {
    case 3: return modern_3x ? 4 : 1;
    // "4.0.18" gives 2, "4.1.0" gives 3 and "4.1.22" gives 4.
    case 4:
      if (v.Minor == 0) return 2;
      return v.Release == 0 ? 3 : 4;
    case 5: return 4;
    default: throw Exception("Invalid client version");
  }
}

std::string_view WithoutReplicationPrefix(std::string_view handshake_version) {
  constexpr std::string_view kPrefix = "5.5.5-";
  if (handshake_version.substr(0, kPrefix.size()) != kPrefix) return handshake_version;
  const std::string_view rest = handshake_version.substr(kPrefix.size());
  // Only a real version follows: "5.5.5-log" stays as it is.
  return !rest.empty() && rest[0] >= '1' && rest[0] <= '9' ? rest : handshake_version;
}

}  // namespace zel
