// Computer and user names for the audit columns, and the operator stamp built from them.
//
// Both names are system text (Windows-1252) and "(Unknown)" when the host cannot supply them:
//   - Computername: the host name in the form of a 16-character computer-name buffer: its first
//     label (up to the first "."), upper-cased, cut to 15 characters (the 16th holds the
//     terminating zero). A host name is never rejected for its length; an empty one, or a failing
//     lookup, gives "(Unknown)".
//   - CurrentUser: the login name of the session (so the operator, also under sudo or su), read
//     into a 63-character buffer that includes the terminating zero: a name of up to 62 characters
//     is returned whole; a longer name, an empty name or a failing lookup gives "(Unknown)". The
//     login name is the session's own record; without one, the user the kernel's audit records as
//     having logged in; without that (a service, a container), the real user, never the effective
//     one.
#pragma once

#include <string>
#include <string_view>

namespace zel {

inline constexpr std::string_view kUnknownName = "(Unknown)";
inline constexpr size_t kComputerNameBufferSize = 16;
inline constexpr size_t kUserNameBufferSize = 63;

// The computer name a host name gives (see above); UTF-8 host name in, system text out.
std::string ComputerNameFromHostName(std::string_view host_name);
// The user name as the 63-character buffer returns it; UTF-8 name in, system text out.
std::string UserNameFromAccountName(std::string_view account_name);

std::string Computername();
std::string CurrentUser();
// Computername + "-" + CurrentUser, evaluated afresh at each call.
std::string OperatorStamp();

}  // namespace zel
