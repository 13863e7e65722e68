// zelcheck mail: sends one HTML message through the mail component, the way the closing
// notification does, so a technician can check a site's mail account from the command line.
//
//   zelcheck mail [--ini PATH] [--host H] [--port P] [--ssl] [--starttls] [--user U]
//                 [--password] [--from ADDR] [--from-name NAME] [--to "Name <addr>"]...
//                 [--subject S] [--html-file FILE] [--timeout MS] [--print]
//
// Connection: with none of --host, --port, --ssl, --starttls the account of Admin.ini is used as
// the notification uses it (host, port, implicit TLS from SSL, STARTTLS from TLS, the account name
// and password, the credentials file's when it has them); with any of them the connection is what
// the command line says (port "25", no TLS and no login unless given). The password never stands
// on the command line, where any user sees it in the process list: --password asks for it (on the
// terminal, or the first line of standard input without one), and a value given with it is refused.
// Sender, display name, recipients and subject default to those of the notification (the finance
// mailbox, "DOVAZODUDO RA VAZAZUD", Email1..3 with Contato1..3, "Dovazodudo ra Vazazud"). Texts on
// the command line and in the HTML file are UTF-8 and are held as Windows-1252 inside, as the
// program holds its texts.
//
// --print writes the composed message (the lines sent after DATA, CR LF ends, no dot-stuffing) to
// stdout instead of sending. A failed send prints the component's error message and exits 1; a
// sent message whose dialogue still met errors (a failing QUIT after the server took it) is
// reported as sent, with those errors on "note:" lines.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli_options.h"
#include "command_registry.h"
#include "config/admin_settings.h"
#include "mail/mail_sender.h"
#include "mail/mime_header_text.h"
#include "password_prompt.h"
#include "platform/ansi_text.h"
#include "platform/control_bytes.h"
#include "platform/exceptions.h"
#include "platform/whole_file.h"
#include "routines/store_mail_account.h"
#include "site_settings.h"
#include "text_lines.h"

namespace {

struct Options {
  std::string ini;
  bool has_host = false, has_port = false, has_user = false, ask_password = false;
  bool password_on_command_line = false;
  bool has_from = false, has_from_name = false, has_subject = false;
  std::string host, port, user, from, from_name, subject, html_file;
  bool ssl = false, starttls = false, connection_given = false, print = false;
  int timeout = 0;
  std::vector<std::string> to;
};

// A notification body is a page of HTML; a larger file is not one.
constexpr std::size_t kMaxBodyBytes = std::size_t{16} << 20;

std::vector<std::string> DefaultBody() {
  char stamp[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%H:%M:%S - %d/%m/%Y", std::localtime(&now));
  return {"<html>", "<body>",
          zel::Ansi("<p><b>Teste de envio de e-mail do zelcheck: ") + stamp + "</b></p>", "</body>",
          "</html>"};
}

int RunMail(const Options& o) {
  if (o.password_on_command_line) {
    std::fprintf(stderr,
                 "zelcheck mail: a password on the command line shows in the process list: give "
                 "--password alone to be asked for it, or put it in credenciais.ini ([EMAIL] "
                 "SENHA)\n");
    return 2;
  }
  const zel::AdminSettings s = zelcheck::LoadSiteSettings(o.ini, !o.connection_given).Settings;

  zel::TMailSender mail;
  if (o.connection_given) {
    if (o.has_host) mail.Host = zel::Utf8ToAnsi(o.host);
    if (o.has_port) mail.Port = o.port;
    mail.SetSSL = o.ssl;
    mail.SetTLS = o.starttls;
  } else {
    zel::UseStoreMailAccount(mail, s);
  }
  if (o.has_user) mail.Username = zel::Utf8ToAnsi(o.user);
  if (o.ask_password) {
    std::string password;
    if (!zel::ReadPasswordFromTerminal("Enter password: ", password)) {
      std::fprintf(stderr,
                   "zelcheck mail: no password read (no terminal and nothing on standard input)\n");
      return 2;
    }
    mail.Password = zel::Utf8ToAnsi(password);
  }
  mail.TimeOut = o.timeout;
  mail.From = o.has_from ? zel::Utf8ToAnsi(o.from) : s.SmtpSender;
  mail.FromName = o.has_from_name ? zel::Utf8ToAnsi(o.from_name) : "DOVAZODUDO RA VAZAZUD";
  mail.Subject = o.has_subject ? zel::Utf8ToAnsi(o.subject) : "Dovazodudo ra Vazazud";
  if (!o.to.empty()) {
    for (const std::string& to : o.to) {
      const std::string mailbox = zel::Utf8ToAnsi(to);
      mail.AddAddress(zel::ExtractAddress(mailbox), zel::ExtractDisplayName(mailbox));
    }
  } else {
    zel::AddStoreContacts(mail, s);
  }
  if (mail.Header().ToList.empty()) {
    std::fprintf(stderr, "zelcheck mail: no recipient (give --to or set EMAIL1 in Admin.ini)\n");
    return 2;
  }
  if (!o.html_file.empty()) {
    std::string html;
    if (const int error = zel::ReadWholeFile(o.html_file, kMaxBodyBytes, html); error != 0) {
      std::fprintf(stderr, "zelcheck mail: cannot read %s: %s\n", o.html_file.c_str(),
                   std::strerror(error));
      return 2;
    }
    mail.Body = zelcheck::SplitLines(zel::Utf8ToAnsi(html));
  } else {
    mail.Body = DefaultBody();
  }
  mail.IsHTML = true;

  if (o.print) {
    mail.ComposeMessage();
    for (const std::string& line : mail.Message().Lines) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fwrite("\r\n", 1, 2, stdout);
    }
    return 0;
  }
  const std::size_t recipients = mail.Header().ToList.size();
  const std::string target = zel::AnsiToUtf8(mail.Host) + ":" + mail.Port;
  try {
    mail.Send();
  } catch (const zel::EAbort&) {
    return 1;
  } catch (const zel::Exception& e) {
    // The server's reply is inside: no control byte of it reaches the terminal.
    const std::string message = zel::WithoutControlBytes(zel::AnsiToUtf8(e.Message()), true);
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  std::printf("sent to %zu recipient(s) through %s\n", recipients, target.c_str());
  // What went wrong on the way without stopping the delivery (a refused QUIT after the server
  // took the message, a login attempt that had to be repeated).
  if (!mail.ErrorText().empty()) {
    std::string notes = zel::AnsiToUtf8(mail.ErrorText());
    for (std::size_t at = 0; (at = notes.find("\r\n", at)) != std::string::npos;)
      notes.replace(at, 2, "\nnote: ");
    std::printf("note: %s\n", notes.c_str());
  }
  return 0;
}

// The options as given; `has_*` and `connection_given` say which were on the command line.
struct GivenOptions {
  Options values;
  std::vector<std::pair<CLI::Option*, bool*>> presence;
};

zelcheck::CommandRun SetupMail(CLI::App& command) {
  auto given = std::make_shared<GivenOptions>();
  Options& o = given->values;
  auto track = [&](CLI::Option* option, bool* has) { given->presence.emplace_back(option, has); };
  zelcheck::AddIniOption(command, o.ini);
  CLI::Option* host = command.add_option("--host", o.host, "SMTP server")->type_name("H");
  CLI::Option* port = command.add_option("--port", o.port, "SMTP port (default 25 with --host)")
                          ->type_name("P")
                          ->check(CLI::Range(1, 65535));
  CLI::Option* ssl = command.add_flag("--ssl", o.ssl, "Implicit TLS from the first byte");
  CLI::Option* starttls = command.add_flag("--starttls", o.starttls, "TLS through STARTTLS");
  track(command.add_option("--user", o.user, "Account name for AUTH")->type_name("U"), &o.has_user);
  command.add_flag("--password", o.ask_password,
                   "Ask for the account's password (never given on the command line)");
  command.add_flag("--password-on-command-line", o.password_on_command_line)->group("");
  track(command.add_option("--from", o.from, "Sender address")->type_name("ADDR"), &o.has_from);
  track(command.add_option("--from-name", o.from_name, "Sender display name")->type_name("NAME"),
        &o.has_from_name);
  command.add_option("--to", o.to, "Recipient, repeatable")->type_name("\"Name <addr>\"");
  track(command.add_option("--subject", o.subject, "Subject")->type_name("S"), &o.has_subject);
  command.add_option("--html-file", o.html_file, "HTML body (UTF-8)")->type_name("FILE");
  command.add_option("--timeout", o.timeout, "Wait limit of each server reply")
      ->type_name("MS")
      ->check(CLI::Range(0, 24 * 60 * 60 * 1000));
  command.add_flag("--print", o.print, "Write the composed message instead of sending it");
  track(host, &o.has_host);
  track(port, &o.has_port);
  return [given, host, port, ssl, starttls] {
    Options& values = given->values;
    for (auto& [option, has] : given->presence) *has = option->count() > 0;
    values.connection_given =
        host->count() > 0 || port->count() > 0 || ssl->count() > 0 || starttls->count() > 0;
    return RunMail(values);
  };
}

// A password written after --password= is taken off the command line's words here and refused
// when the command runs, rather than read as the flag's value.
void RefusePasswordValues(std::vector<std::string>& words) {
  for (std::string& word : words)
    if (word.rfind("--password=", 0) == 0) word = "--password-on-command-line";
}

const zelcheck::RegisterCommand kMail{
    "mail", "Send a test message the way the closing notification is sent", &SetupMail,
    &RefusePasswordValues};

}  // namespace
