/*
 * Builds the operator's line shown under a mail error: a head that names the host and port, then
 * the first cause that Cause finds in the error text, or a pointer to the error above it. The
 * order of the checks matters: a missing host comes first, then the socket numbers, then the login
 * replies, then refused recipients.
 */
#include "routines/mail_failure_note.h"

#include <string_view>

#include "config/admin_settings.h"
#include "platform/ansi_text.h"

namespace zel {
namespace {

// Whether a line of `message` begins with `start` (a reply code or a socket error number).
bool HasLineStarting(const std::string& message, std::string_view start) {
  // A code counts only at offset 0 or just after a '\n'. "SMTP Error: 535 ..." on a single line
  // therefore does not match, because that line begins with "SMTP".
  size_t at = 0;
  while (at < message.size()) {
    if (message.compare(at, start.size(), start) == 0) return true;
    const size_t end = message.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

std::string Cause(const AdminSettings& s, const std::string& message) {
  const std::string server = "SMTPSERVIDOR '" + AnsiToUtf8(s.SmtpHost) + "'";
  // Checked before the message is read at all: with no host, no reply code in the text can change
  // the cause.
  if (s.SmtpHost.empty())
    return "nenhum servidor de e-mail configurado: escreva SMTPSERVIDOR, SMTPPORTA e "
           "SMTPREMETENTE em [GERAL] do Admin.ini (ou ENVIAEMAIL=N).";
  if (HasLineStarting(message, "11001"))
    return "o servidor de e-mail " + server +
           " não foi encontrado (DNS): confira SMTPSERVIDOR em [GERAL] do Admin.ini.";
  if (HasLineStarting(message, "10061"))
    return "o servidor de e-mail recusou a conexão nessa porta: confira SMTPPORTA em [GERAL] "
           "(465 com SSL=1, 587 com SSL=0 e TLS=1).";
  if (HasLineStarting(message, "10060"))
    return "o servidor de e-mail não respondeu a tempo: confira SMTPSERVIDOR e SMTPPORTA em "
           "[GERAL] e se a rede deixa sair por essa porta.";
  for (const char* code : {"535", "534", "530"})
    if (HasLineStarting(message, code))
      return "o servidor recusou o login da conta '" + AnsiToUtf8(s.SmtpAccount) +
             "': confira CONTA e SENHA em [EMAIL] do credenciais.ini.";
  // A 550, 551 or 553 reply counts only when the text has this phrase. The same code on any other
  // command gives no cause.
  if (message.find("Unable to send MailTo") != std::string::npos)
    for (const char* code : {"550", "551", "553"})
      if (HasLineStarting(message, code))
        return "o servidor recusou um destinatário: confira EMAIL1, EMAIL2 e EMAIL3 em [GERAL].";
  return {};
}

}  // namespace

std::string MailFailureNote(const AdminSettings& settings, const std::string& message) {
  std::string note = "E-mail não enviado (servidor " + AnsiToUtf8(settings.SmtpHost) + ", porta " +
                     AnsiToUtf8(settings.SmtpPort) + "): ";
  const std::string cause = Cause(settings, message);
  // The pieces are joined in UTF-8, with the settings passed through AnsiToUtf8, and converted
  // once by Ansi when the note is returned.
  note += cause.empty() ? std::string("veja o erro acima.") : cause;
  return Ansi(note);
}

}  // namespace zel
