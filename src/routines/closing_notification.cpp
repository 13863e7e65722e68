// The closing notification: a short HTML mail to up to three contacts saying that the stock closing
// was done (or, for the "Não Transferir" button, not done), when and for which store.
#include "mail/charsets.h"
#include "platform/ansi_text.h"
#include "platform/exceptions.h"
#include "routines/mail_failure_note.h"
#include "routines/notification_body.h"
#include "routines/routine_context.h"
#include "routines/store_mail_account.h"

namespace zel {

void SendClosingNotification(RoutineContext& c, bool done) {
  const AdminSettings& s = c.Settings;
  if (s.EnviaEmail != "S" || s.Email1.empty() || s.Contato1.empty()) {
    c.LogLine("mail: not configured; nothing sent");
    c.State.MailResult = "desligado";
    return;
  }
  TMailSender& mail = c.Mail;
  UseStoreMailAccount(mail, s);
  mail.FromName = done ? "DOVAZODUDO RA VAZAZUD" : Ansi("DOVAZODUDO RA VAZAZUD NÃO EFETUADO");
  mail.Subject = done ? "Dovazodudo ra Vazazud" : Ansi("Dovazodudo ra Vazazud não efetuado");
  AddStoreContacts(mail, s);
  mail.IsHTML = true;
  mail.Body = NotificationBody(done, {s.Contato1, s.Contato2, c.TimeText(), FormatDate(c.Today()),
                                      c.State.StoreName, CharsetLabel(mail.DefaultCharset)});
  // The Date line tells the moment of the routine's own clock, as the body does.
  mail.Header().Date = c.Now();
  try {
    // Up to three attempts against a silent server take minutes: the window keeps painting.
    c.Ui.RunWhileWaiting([&mail] { mail.Send(); });
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& error) {
    const std::string shown = std::string(error.what()) + "\r\n" + MailFailureNote(s, error.what());
    c.LogLine("mail: failed: " + shown);
    c.State.MailResult = std::string("falhou: ") + error.what();
    c.Ui.ShowMessageText(shown);
    Abort();
  }
  c.State.MailResult = "enviado";
  c.LogLine("mail: sent to " + s.Email1 + (s.Email2.empty() ? "" : ", " + s.Email2) +
            (s.Email3.empty() ? "" : ", " + s.Email3) + (done ? "" : " (the not-done notice)"));
}

}  // namespace zel
