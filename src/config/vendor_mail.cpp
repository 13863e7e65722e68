/*
 * Builds the vendor's mail account once from build macros, and derives an SMTP account name from a
 * mailbox by replacing its at sign.
 */
#include "config/vendor_mail.h"

#include <algorithm>

#ifndef ZEL_VENDOR_SMTP_HOST
#error "ZEL_VENDOR_SMTP_HOST must be set by the build"
#endif

namespace zel {

const VendorMailAccount& BuiltInVendorMail() {
  // This is a function-local static: it is built on the first call, and the returned reference
  // stays valid for the rest of the run.
  static const VendorMailAccount account{ZEL_VENDOR_SMTP_HOST, ZEL_VENDOR_SMTP_SENDER,
                                         ZEL_VENDOR_SMTP_PORT, ZEL_VENDOR_SMTP_PASSWORD};
  return account;
}

std::string SmtpAccountOfMailbox(std::string_view mailbox) {
  std::string account(mailbox);
  std::replace(account.begin(), account.end(), '@', '=');
  return account;
}

}  // namespace zel
