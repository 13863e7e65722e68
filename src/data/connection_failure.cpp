/*
 * Builds the Portuguese line appended to a database connection error: the section, server and
 * port, plus a likely cause and next step for known error codes. Cause combines the error code
 * with the system number parsed from the message's first line, and both ConnectionFailureNote and
 * ConnectionFailureCause use it. Settings values are converted from Windows-1252 to UTF-8 before
 * they enter the texts, and the finished note is converted back to Windows-1252 as a whole.
 */
#include "data/connection_failure.h"

#include <optional>
#include <string_view>

#include "config/admin_settings.h"
#include "platform/ansi_text.h"
#include "platform/number_text.h"

namespace zel {
namespace {

// The number in the last parentheses of the message's first line ("... (10061)"; a detail line
// may follow), or -1.
int64_t ReasonNumber(const std::string& text) {
  // Only the first line is searched, so parentheses on a detail line are ignored: "Can't connect
  // (10061)\nmore (5)" gives 10061.
  const std::string message = text.substr(0, text.find_first_of("\r\n"));
  const size_t close = message.rfind(')');
  if (close == std::string::npos) return -1;
  // The "(" is searched backward from the last ")", so "x (y) (111)" gives 111.
  const size_t open = message.rfind('(', close);
  if (open == std::string::npos) return -1;
  int64_t value = -1;
  // Parenthesised text that is not a number, such as "(localhost)", gives -1.
  if (!TryTextToInt64(message.substr(open + 1, close - open - 1), value)) return -1;
  return value;
}

// The user of the server's "Access denied for user 'NAME'@'HOST'" text, when it names one.
std::optional<std::string> UserNamedByServer(const std::string& message) {
  static constexpr std::string_view kFor = "for user '";
  const size_t start = message.find(kFor);
  if (start == std::string::npos) return std::nullopt;
  const size_t name = start + kFor.size();
  // "for user 'caixa'@'host'" gives caixa. Without the closing "'@", no user is taken from the
  // text.
  const size_t end = message.find("'@", name);
  if (end == std::string::npos) return std::nullopt;
  return message.substr(name, end - name);
}

std::string Cause(const ConnectionPlace& p, int code, const std::string& message) {
  const std::string section = "[" + p.Section + "]";
  const int64_t reason = ReasonNumber(message);
  switch (code) {
    case 2003:
      // 10061 and 111 are the connection-refused numbers on Windows and Linux; 10060 and 110 below
      // are their time-outs.
      if (reason == 10061 || reason == 111)
        return "o servidor MySQL não está ligado nessa porta? Confira SERVIDOR e PORTA em " +
               section + " do Admin.ini e se o serviço MySQL está no ar nesse servidor.";
      if (reason == 10060 || reason == 110)
        return "o servidor não respondeu a tempo: máquina desligada, endereço errado, rede fora "
               "ou um firewall descartando a porta. Confira SERVIDOR e PORTA em " +
               section + " e a rede até o servidor.";
      return "o servidor não pôde ser alcançado pela rede. Confira SERVIDOR em " + section +
             " e a rede até o servidor.";
    case 2005:
      return "o nome do servidor não foi encontrado (DNS ou /etc/hosts). Confira a grafia de "
             "SERVIDOR em " +
             section + " ou use o endereço IP.";
    case 2002:
      // Reason 2 is the system's no-such-file number, meaning the socket path does not exist.
      if (reason == 2)
        return "o arquivo de socket local não existe: o servidor MySQL não está ligado nesta "
               "máquina, ou usa outro caminho de socket.";
      return "ninguém atende no socket local: o servidor MySQL desta máquina está parado?";
    case 1044:
    case 1045: {
      // The user the server names is the one that was sent: a client library sends the system's
      // user name when the login name is empty.
      const std::string sent = UserNamedByServer(message).value_or(p.User);
      std::string text =
          "acesso negado ao usuário '" + AnsiToUtf8(sent) + "' (" + LoginOriginText(p) + ")";
      // A named user that differs from the configured one shows that the configured name was empty
      // and the library filled it in.
      if (sent != p.User)
        text += "; com USUARIO vazio a biblioteca cliente enviou o usuário do sistema";
      return text + ". Confira USUARIO e SENHA na seção [" + p.Section +
             "] do credenciais.ini e as permissões desse usuário no servidor.";
    }
    case 1049:
      return "o banco '" + AnsiToUtf8(p.Database) +
             "' não existe nesse servidor. Confira BANCO em " + section + ".";
    case 2006:
    case 2012:
    case 2013:
      return "o servidor aceitou a conexão mas parou de responder: está travado, reiniciando "
             "ou sobrecarregado? Verifique o serviço MySQL nesse servidor.";
    // Unknown codes give an empty cause; ConnectionFailureNote replaces it with a generic
    // sentence, and ConnectionFailureCause returns it empty.
    default: return {};
  }
}

}  // namespace

std::string LoginOriginText(const ConnectionPlace& place) {
  switch (place.UserOrigin) {
    case LoginOrigin::File: return "de " + AnsiToUtf8(place.UserSource);
    case LoginOrigin::BuiltIn: return "embutido no programa na compilação";
    // LoginOrigin::None leaves the switch and reaches the text below it.
    case LoginOrigin::None: break;
  }
  return "nenhum usuário: o credenciais.ini não o informa em [" + AnsiToUtf8(place.Section) +
         "] USUARIO e o programa não traz um embutido";
}

std::string UnconfiguredConnectionText(const std::string& section,
                                       const std::string& failed_section) {
  // The whole text, including the section names, goes through Ansi once to become Windows-1252.
  return Ansi("[" + section + "] não configurada: a conexão [" + failed_section +
              "] falhou antes; corrija o erro dela e abra o programa de novo");
}

std::string ConnectionFailureCause(const ConnectionPlace& place, int code,
                                   const std::string& message) {
  return Cause(place, code, message);
}

std::string ConnectionFailureNote(const ConnectionPlace& place, int code,
                                  const std::string& message) {
  // An empty server and a zero port are shown as the client defaults, localhost and 3306, so the
  // operator sees where the attempt actually went.
  const std::string server = place.Server.empty() ? std::string("localhost") : place.Server;
  const int port = place.Port == 0 ? 3306 : place.Port;
  std::string note = "[" + place.Section + "] servidor " + AnsiToUtf8(server) + ", porta " +
                     std::to_string(port) + ": ";
  const std::string cause = Cause(place, code, message);
  // The note always ends with a sentence, either the cause or the generic one, after the section,
  // server and port.
  note += cause.empty() ? std::string("erro ao usar essa conexão.") : cause;
  // The bytes from the settings were made UTF-8 above with the rest of the line.
  return Ansi(note);
}

}  // namespace zel
