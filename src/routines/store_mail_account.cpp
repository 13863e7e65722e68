/*
 * Copies the store's mail server, account, encryption and port settings onto a mail sender, and
 * adds as recipients each of the three contact addresses that is set.
 */
#include "routines/store_mail_account.h"

#include "config/admin_settings.h"
#include "mail/mail_sender.h"

namespace zel {

void UseStoreMailAccount(TMailSender& mail, const AdminSettings& s) {
  mail.From = s.SmtpSender;
  mail.Host = s.SmtpHost;
  mail.Username = s.SmtpAccount;
  mail.Password = s.SmtpPassword;
  mail.SetSSL = s.UseSsl;
  mail.SetTLS = s.UseTls;
  mail.Port = s.SmtpPort;
}

void AddStoreContacts(TMailSender& mail, const AdminSettings& s) {
  // An empty address is skipped; the rest are added in order 1, 2, 3, each with its contact name.
  if (!s.Email1.empty()) mail.AddAddress(s.Email1, s.Contato1);
  if (!s.Email2.empty()) mail.AddAddress(s.Email2, s.Contato2);
  if (!s.Email3.empty()) mail.AddAddress(s.Email3, s.Contato3);
}

}  // namespace zel
