// The alert of an unattended closing that did not happen: one mail to the contacts of [GERAL]
// (Email1..3 with Contato1..3, whatever ENVIAEMAIL says: a closing that failed is always told)
// through the store's mail account, subject "Fechamento automático não realizado - <store> -
// DD/MM/AAAA", a plain-text body in Portuguese with the store, the machine, the day, the error and
// what to do. Texts are system text (Windows-1252); the mail component sends them as UTF-8.
//
// Sending never raises: the result says what happened, for the run log and the summary line. A
// mail server that does not answer is bounded by the mail component's timeouts (its attempts
// included).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/day_count.h"

namespace zel {

struct AdminSettings;
class TMailSender;

struct ClosingAlert {
  std::string Store;    // the store's name, or how it is known when the name could not be read
  std::string Machine;  // the computer's name
  TDateTime Day = 0;    // the day whose closing did not happen
  std::string Error;    // what went wrong (Portuguese, or the program's own error text)
  std::string Advice;   // what to do (Portuguese)
};

inline constexpr std::string_view kClosingAlertSubject =
    "Fechamento automático não realizado";  // UTF-8: pass through Ansi()

struct AlertResult {
  enum class Kind { Sent, NoContact, Failed } What = Kind::Failed;
  std::string Error;  // Failed: the mail component's message; NoContact: what is missing

  // "enviado", "sem contato: ..." or "falhou: ..." (system text), as the summary line says it.
  std::string Text() const;
};

AlertResult SendClosingAlert(TMailSender& mail, const AdminSettings& settings,
                             const ClosingAlert& alert, TDateTime now);

// The alert's subject and body lines (for the tests and the sender above).
std::string ClosingAlertSubject(const ClosingAlert& alert);
std::vector<std::string> ClosingAlertBody(const ClosingAlert& alert);

}  // namespace zel
