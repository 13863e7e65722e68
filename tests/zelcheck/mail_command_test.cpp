// Runs `zelcheck mail` as a technician would: composing only (--print), and sending to the SMTP
// test server over STARTTLS and implicit TLS, then reading back what the server received.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mail/codecs.h"
#include "mail/smtp_spool.h"
#include "support/shell_run.h"
#include "support/test_services.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// Runs zelcheck mail with the arguments, each single-quoted for the shell.
// `password`, when given, is the answer to the password question: the program runs without a
// controlling terminal (setsid) and reads it from its standard input.
test::ShellRun RunZelcheck(const std::vector<std::string>& args, const std::string& password = {}) {
  std::string command = std::string("'") + ZELCHECK_PATH + "' mail";
  for (const auto& arg : args) command += " '" + arg + "'";
  if (!password.empty()) command = "printf '%s\\n' '" + password + "' | setsid -w " + command;
  return test::RunShell(command);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The decoded body of the single text part: the Base64 lines after the part's empty line.
std::string DecodedBody(const std::string& message) {
  const std::vector<std::string> lines = Lines(message);
  std::string base64;
  bool in_part = false, in_body = false;
  for (const auto& line : lines) {
    if (line.starts_with("Content-type: text/html")) in_part = true;
    if (in_part && !in_body && line.empty()) {
      in_body = true;
      continue;
    }
    if (in_body) {
      if (line.starts_with("--")) break;
      base64 += line;
    }
  }
  return DecodeBase64(base64);
}

// A header with its folded continuation lines joined back (CR LF removed, the blank kept).
std::string HeaderLine(const std::string& message, const std::string& name) {
  std::string header;
  for (const auto& line : Lines(message)) {
    if (!header.empty() && line.starts_with(" ")) {
      header += line;
    } else if (!header.empty()) {
      break;
    } else if (line.starts_with(name + ": ")) {
      header = line;
    }
  }
  return header;
}

const char kHtml[] = "<html><body><p>Fechamento concluído às 18:00 — Ação</p></body></html>";

class ZelcheckMail : public ::testing::Test {
 protected:
  void SetUp() override {
    html_ = fs::temp_directory_path() / ("zelcheck-mail-" + std::to_string(::getpid()) + ".html");
    std::FILE* file = std::fopen(html_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(kHtml, file);
    std::fclose(file);
  }
  void TearDown() override { fs::remove(html_); }

  std::vector<std::string> MessageArgs(const std::string& to) const {
    return {"--from",      "financeiro@example.com",
            "--from-name", "Zel Sistemas",
            "--to",        to,
            "--subject",   "Fechamento de Estoque - Loja São João",
            "--html-file", html_.string(),
            "--timeout",   "10000"};
  }

  fs::path html_;
};

TEST_F(ZelcheckMail, PrintComposesTheNotificationWithoutSending) {
  std::vector<std::string> args = MessageArgs("João da Silva <joao@example.com>");
  args.insert(args.begin(), {"--host", "127.0.0.1", "--port", "1", "--print"});
  const test::ShellRun run = RunZelcheck(args);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(HeaderLine(run.Out, "From"), "From: \"Zel Sistemas\" <financeiro@example.com>");
  EXPECT_EQ(HeaderLine(run.Out, "Subject"),
            "Subject: =?UTF-8?Q?Fechamento_de_Estoque_-_Loja_S=C3=A3o_?= =?UTF-8?Q?Jo=C3=A3o?=");
  EXPECT_NE(HeaderLine(run.Out, "To").find("<joao@example.com>"), std::string::npos);
  // The text is held as Windows-1252 inside (the em dash is 0x97 there) and goes out as UTF-8
  // behind a byte-order mark, so it comes back whole.
  EXPECT_EQ(DecodedBody(run.Out), "\xEF\xBB\xBF" + std::string(kHtml) + "\r\n");
  for (const auto& line : Lines(run.Out)) EXPECT_LE(line.size(), 78u) << line;
}

TEST_F(ZelcheckMail, SendsOverStartTlsAndImplicitTls) {
  const auto& smtp = test::SmtpServer();
  struct Case {
    const char* mode;
    int port;
    const char* transport;
  };
  for (const Case& c :
       {Case{"--starttls", smtp.Port, "starttls"}, Case{"--ssl", smtp.TlsPort, "implicit-tls"}}) {
    const auto before = test::SpoolNames(smtp.SpoolDir).size();
    // A recipient no other test uses, so our message can be told apart in the shared spool.
    const std::string recipient = "zelcheck-" + std::to_string(::getpid()) + "@example.com";
    std::vector<std::string> args = MessageArgs("Maria <" + recipient + ">");
    args.insert(args.begin(), {"--host", smtp.Host, "--port", std::to_string(c.port), c.mode,
                               "--user", smtp.User, "--password"});
    const test::ShellRun run = RunZelcheck(args, smtp.Password);
    ASSERT_EQ(run.ExitCode, 0) << c.mode << ": " << run.Err;
    const auto names = test::SpoolNames(smtp.SpoolDir);
    ASSERT_GT(names.size(), before) << c.mode;
    // Other tests send too: find ours by its recipient and transport.
    bool found = false;
    for (const auto& name : names) {
      const test::SpooledMessage message = test::ReadSpooled(smtp.SpoolDir + "/" + name);
      if (message.RcptTo != std::vector<std::string>{recipient} || message.Transport != c.transport)
        continue;
      found = true;
      EXPECT_EQ(message.MailFrom, "financeiro@example.com");
      EXPECT_EQ(message.AuthUser, smtp.User);
      EXPECT_EQ(DecodedBody(message.Data), "\xEF\xBB\xBF" + std::string(kHtml) + "\r\n");
    }
    EXPECT_TRUE(found) << c.mode;
  }
}

TEST_F(ZelcheckMail, FailuresPrintTheComponentsMessageAndExitOne) {
  const auto& smtp = test::SmtpServer();
  std::vector<std::string> wrong_password = MessageArgs("Maria <maria@example.com>");
  wrong_password.insert(wrong_password.begin(),
                        {"--host", smtp.Host, "--port", std::to_string(smtp.Port), "--starttls",
                         "--user", smtp.User, "--password"});
  test::ShellRun run = RunZelcheck(wrong_password, "not-the-password");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.starts_with("SMTP Error:")) << run.Err;

  std::vector<std::string> refused = MessageArgs("Ninguem <ninguem@refused.invalid>");
  refused.insert(refused.begin(), {"--host", smtp.Host, "--port", std::to_string(smtp.Port),
                                   "--starttls", "--user", smtp.User, "--password"});
  run = RunZelcheck(refused, smtp.Password);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.starts_with("SMTP Error:")) << run.Err;
  EXPECT_NE(run.Err.find("550"), std::string::npos) << run.Err;
}

// The recipients of Admin.ini, named as a store names them: a contact holding "<", ">" or quotes
// neither redirects the mail nor cuts it off.
TEST_F(ZelcheckMail, ContactNamesWithSpecialsStillReachTheirAddresses) {
  const auto& smtp = test::SmtpServer();
  const std::string tag = std::to_string(::getpid());
  const std::string loja = "loja-" + tag + "@example.com", ana = "ana-" + tag + "@example.com";
  const fs::path ini = fs::temp_directory_path() / ("zelcheck-mail-" + tag + ".ini");
  {
    std::FILE* file = std::fopen(ini.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string text = "[GERAL]\r\nEMAIL1=" + loja +
                             "\r\nCONTATO1=Loja <Centro> Jo\xE3o\r\n" + "EMAIL2=" + ana +
                             "\r\nCONTATO2=Ana \"Aninha\" Souza\r\n";
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  const test::ShellRun run =
      RunZelcheck({"--ini", ini.string(), "--host", smtp.Host, "--port", std::to_string(smtp.Port),
                   "--starttls", "--user", smtp.User, "--password", "--from",
                   "financeiro@example.com", "--html-file", html_.string(), "--timeout", "10000"},
                  smtp.Password);
  fs::remove(ini);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(run.Out.starts_with("sent to 2 recipient(s)")) << run.Out;
  bool found = false;
  for (const auto& name : test::SpoolNames(smtp.SpoolDir)) {
    const test::SpooledMessage message = test::ReadSpooled(smtp.SpoolDir + "/" + name);
    if (message.RcptTo != std::vector<std::string>{loja, ana}) continue;
    found = true;
    EXPECT_EQ(HeaderLine(message.Data, "To"), "To: \"Loja <Centro>\" =?UTF-8?Q?Jo=C3=A3o?= <" +
                                                  loja + ">, \"Ana \\\"Aninha\\\" Souza\" <" + ana +
                                                  ">");
  }
  EXPECT_TRUE(found) << "no message to both contacts in the spool";
}

// A line break in the sender would smuggle a command of its own into the dialogue: refused with
// the component's message, nothing sent.
TEST_F(ZelcheckMail, LineBreakInTheSenderIsRefused) {
  std::vector<std::string> args = MessageArgs("Maria <maria@example.com>");
  args[1] = "financeiro@example.com\r\nRCPT TO:<evil@example.com>";
  args.insert(args.begin(), {"--host", "127.0.0.1", "--port", "1"});
  const test::ShellRun run = RunZelcheck(args);
  EXPECT_EQ(run.ExitCode, 1);
  // The component's CR LF reaches the terminal as a plain line break (no control byte but LF).
  EXPECT_EQ(run.Err,
            "SMTP Error: Unable to send MailFrom.\n"
            "Command not sent: an argument holds a line break (CR or LF)\n");
  EXPECT_EQ(run.Out, "");
}

}  // namespace
}  // namespace zel
