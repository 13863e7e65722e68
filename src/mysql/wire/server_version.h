// Reading a MySQL version text ("5.0.51a-log", "10.11.19-MariaDB", "3.3.20") into its three
// numbers, and the client structure version a client library's version text stands for.
//
// The major number is the text before the first "."; the minor number is the run of digits after
// it; the release number is the run of digits that starts one character after the minor run. A part
// that is missing or not numeric reads as 0; the function never raises.
#pragma once

#include <string_view>

namespace zel {

struct TMySqlVersion {
  int Major = 0;
  int Minor = 0;
  int Release = 0;
};

TMySqlVersion ParseMySqlVersion(std::string_view text);

// MariaDB servers from 10.0 on announce themselves in the handshake as "5.5.5-<version>" so that
// old replication clients accept them; client libraries report the version without that prefix, and
// so does the direct mode. Any other text comes back unchanged.
std::string_view WithoutReplicationPrefix(std::string_view handshake_version);

// Which layout of the client library's field structure is read, and whether the 4.1 features may be
// used (structure versions 0, 3 and 4):
//   0 direct facade; 1 a 3.x library; 2 4.0.x; 3 4.y.0 with y >= 1; 4 4.y.z (y, z >= 1) and 5.x.
// A 3.x version text from a library that is known to speak the 4.1 protocol with the modern field
// structure (`modern_3x`: MariaDB Connector/C, whose version numbers restarted at 3) is 4.
// Any other major version raises zel::Exception "Invalid client version".
int ClientStructureVersion(std::string_view client_version, bool modern_3x);

inline bool IsClient41(int structure_version) {
  return structure_version == 0 || structure_version >= 3;
}

}  // namespace zel
