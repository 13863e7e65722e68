// The store's mail account and contacts as every mail of the program uses them (the closing
// notification, the alert of an unattended closing that did not happen): the sender, server,
// account, password, implicit TLS and STARTTLS, port from the settings, and the recipients Email1
// (with Contato1), then Email2 and Email3 with their names when set. Sets properties only; sends
// nothing and raises nothing.
#pragma once

namespace zel {

struct AdminSettings;
class TMailSender;

void UseStoreMailAccount(TMailSender& mail, const AdminSettings& settings);
void AddStoreContacts(TMailSender& mail, const AdminSettings& settings);

}  // namespace zel
