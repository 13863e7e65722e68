// The site's mail account on a mail component, as the closing notification uses it: the server,
// port, implicit TLS (SSL) or STARTTLS (TLS) of Admin.ini's [GERAL], and the account and password
// (the credentials file's when it has them, config/design_credentials.h).
#pragma once

#include "config/admin_settings.h"
#include "mail/mail_sender.h"

namespace zelcheck {

inline void UseSiteMailAccount(zel::TMailSender& mail, const zel::AdminSettings& s) {
  mail.Host = s.SmtpHost;
  mail.Port = s.SmtpPort;
  mail.SetSSL = s.UseSsl;
  mail.SetTLS = s.UseTls;
  mail.Username = s.SmtpAccount;
  mail.Password = s.SmtpPassword;
}

}  // namespace zelcheck
