/*
 * Builds and sends the alert mail for an unattended closing that did not happen, and reports the
 * outcome as an AlertResult instead of raising. SendClosingAlert first checks that at least one
 * contact address and a mail server are set. It then fills the sender from the store's mail
 * account with the subject and the plain-text body that ClosingAlertSubject and ClosingAlertBody
 * build, stamps the Date header with the caller's moment, and sends. AlertResult::Text turns the
 * outcome into the summary line's words.
 */
#include "routines/closing_alert.h"

#include "config/admin_settings.h"
#include "mail/mail_sender.h"
#include "platform/ansi_text.h"
#include "routines/store_mail_account.h"

namespace zel {

std::string AlertResult::Text() const {
  switch (What) {
    case Kind::Sent: return "enviado";
    case Kind::NoContact: return "sem contato: " + Error;
    // Failed breaks out to the shared return below, so a Kind value outside the three cases also
    // reads as a failure.
    case Kind::Failed: break;
  }
  return "falhou: " + Error;
}

std::string ClosingAlertSubject(const ClosingAlert& alert) {
  return Ansi(kClosingAlertSubject) + " - " + alert.Store + " - " + FormatDate(alert.Day);
}

std::vector<std::string> ClosingAlertBody(const ClosingAlert& alert) {
  return {Ansi("O fechamento de estoque automático não foi realizado."),
          "",
          "Loja: " + alert.Store,
          Ansi("Máquina: ") + alert.Machine,
          "Dia: " + FormatDate(alert.Day),
          "",
          "Erro: " + alert.Error,
          "",
          "O que fazer: " + alert.Advice,
          "",
          Ansi("O registro de execução (zel-closing.log em /var/lib/zel) e "
               "'journalctl -u zel-fechamento-auto' mostram os detalhes.")};
}

AlertResult SendClosingAlert(TMailSender& mail, const AdminSettings& settings,
                             const ClosingAlert& alert, TDateTime now) {
  // Any one of the three addresses is enough; with none of them set, nothing is sent and the
  // result is NoContact, not Failed.
  if (settings.Email1.empty() && settings.Email2.empty() && settings.Email3.empty())
    return {AlertResult::Kind::NoContact, "nenhum EMAIL1..EMAIL3 em [GERAL]"};
  if (settings.SmtpHost.empty())
    return {AlertResult::Kind::NoContact, "SMTPSERVIDOR vazio em [GERAL]"};
  // The sender is cleared before anything is set on it; the account, sender name, subject,
  // contacts, body and Date are then all set afresh for this message.
  mail.Clear();
  UseStoreMailAccount(mail, settings);
  mail.FromName = "DOVAZODUDO RA VAZAZUD";
  mail.Subject = ClosingAlertSubject(alert);
  AddStoreContacts(mail, settings);
  mail.IsHTML = false;
  mail.AltBody = ClosingAlertBody(alert);
  mail.Header().Date = now;
  try {
    mail.Send();
  } catch (const std::exception& error) {
    return {AlertResult::Kind::Failed, error.what()};
  }
  return {AlertResult::Kind::Sent, {}};
}

}  // namespace zel
