// What the operator reads under a connection error: the error keeps its own text (code and
// message as the client or the server gave them) and gains one Portuguese line naming the
// connection's Admin.ini section, its server and port, the likely cause and the next step.
//
// The cause is read from the error number and the socket or system number in the last parentheses
// of the message's first line: refused (10061/111), timed out (10060/110), unknown host (2005),
// local socket missing (2002 with 2) or not answering, access denied (1044/1045: which user, and
// where the user came from), unknown database (1049), a server that accepted the connection and
// then stopped answering (2012/2013/2006). Any other error gets the line without a cause.
#pragma once

#include <string>

namespace zel {

// Where a login name came from.
enum class LoginOrigin {
  File,     // the credentials file names it
  BuiltIn,  // the build carries it (the file does not name it)
  None,     // neither: the name is empty
};

struct ConnectionPlace {
  std::string Section;     // "LOJA"
  std::string Server;      // as Admin.ini gives it ("" = localhost)
  int Port = 0;            // as Admin.ini gives it (0 = 3306)
  std::string Database;    // the BANCO key
  std::string User;        // the login name
  std::string UserSource;  // as data/connection_credentials.h names it
  LoginOrigin UserOrigin = LoginOrigin::BuiltIn;
};

// The Portuguese line (Windows-1252, no line break).
std::string ConnectionFailureNote(const ConnectionPlace& place, int code,
                                  const std::string& message);

// The cause and next step alone (UTF-8), empty when the error has no known cause.
std::string ConnectionFailureCause(const ConnectionPlace& place, int code,
                                   const std::string& message);

// Where the login name came from, in Portuguese (UTF-8): "de <file> [LOJA] USUARIO", "embutido
// no programa na compilação", or that there is none.
std::string LoginOriginText(const ConnectionPlace& place);

// The text of the error raised for a connection that the data module's creation handler left
// unconfigured because the connection of `failed_section` failed before it (Windows-1252).
std::string UnconfiguredConnectionText(const std::string& section,
                                       const std::string& failed_section);

}  // namespace zel
