// Descriptions of the Windows socket error numbers as the mail layer prints them.
//
// The mail component shows the operator "<number> - <description>" (for example
// "10061 - Connection refused"); these texts are the system's own and never change. Error numbers
// come from platform/socket_errors.h, which maps POSIX errno values onto them.
#pragma once

#include <string>

namespace zel {

// The description of a socket error number: empty for 0, "Other Winsock error (<n>)" for a number
// without a text of its own.
std::string GetErrorDesc(int error_code);

}  // namespace zel
