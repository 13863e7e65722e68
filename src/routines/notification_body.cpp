/*
 * Builds the closing notification's body as seven separate pieces. They are the head, which
 * declares facts.Charset, the addressee line with both contacts, a headline with time, date and
 * store name, an empty table as two pieces, a break, and the closing tags.
 */
#include "routines/notification_body.h"

#include "platform/ansi_text.h"

namespace zel {

std::vector<std::string> NotificationBody(bool done, const NotificationFacts& facts) {
  const std::string crlf = "\r\n";
  const std::string head = "<html>" + crlf + "<head>" + crlf + crlf +
                           "  <meta http-equiv=\"content-type\" content=\"text/html; "
                           "charset=" +
                           facts.Charset + "\">" + crlf + "</head>" + crlf +
                           "<body text=\"#000000\" bgcolor=\"#FFFFFF\">" + crlf;
  // Both variants open with this same paragraph. Only the text after it differs, and only the
  // not-done text passes through Ansi.
  const std::string paragraph = "<p style=\"color:#000000; background-color:#e2fd03;\"><b>";
  const std::string first_piece =
      done ? paragraph + "Dovazodudo ra Vazazud : "
           : paragraph + Ansi("Dovazodudo ra Vazazud não foi efetuado por decisão do Usuario : ");
  return {
      head,
      "<p><b>A/C.:" + facts.Contato1 + " / " + facts.Contato2 + "</b></p>",
      first_piece + facts.TimeText + " - " + facts.DateText + " - " + facts.StoreName + "</b></p>",
      "<table>",
      "</table>",
      "<br />",
      "</body>" + crlf + "</html>" + crlf,
  };
}

}  // namespace zel
