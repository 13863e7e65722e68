// The vendor's mail account as built into the program (CMake cache variables ZEL_VENDOR_SMTP_HOST,
// ZEL_VENDOR_SMTP_SENDER, ZEL_VENDOR_SMTP_PORT), and the rule that derives the SMTP account name
// from the sender mailbox. Admin.ini may override each value (see config/admin_settings.h).
#pragma once

#include <string>
#include <string_view>

namespace zel {

struct VendorMailAccount {
  std::string Host;      // SMTP submission server
  std::string Sender;    // the vendor's finance mailbox
  std::string Port;      // "465": implicit TLS
  std::string Password;  // "ventania4927"; empty in a build without built-in credentials
};

const VendorMailAccount& BuiltInVendorMail();

// The SMTP account name of a mailbox: the address with its at sign replaced by an equals sign.
std::string SmtpAccountOfMailbox(std::string_view mailbox);

}  // namespace zel
