// The mail component: defaults, address lists, the composed structures, and deliveries to the SMTP
// test server (read back from its spool) and to scripted peers, with the exact error messages the
// operator sees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mail/codecs.h"
#include "mail/mail_sender.h"
#include "mail/message_id.h"
#include "mail/mime_header_text.h"
#include "mime_peer.h"
#include "platform/ansi_text.h"
#include "smtp_fake_peer.h"
#include "smtp_spool.h"
#include "support/test_services.h"

namespace zel {
namespace {

using test::AnsweringServer;
using test::PeerLink;
using test::ScriptedPeer;

// Splits on CRLF only. A trailing CRLF produces no empty last line, because the loop stops once
// the position reaches the end, so "a\r\n\r\nb\r\n" gives {"a", "", "b"}. Text without a final
// CRLF keeps its last piece.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

// Ends every line, the last included, with CRLF. This is the form compared against the spooled
// message data below, so Joined(SplitCrLf(x)) gives back x when x ends in CRLF.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The error message of a send that must fail.
std::string SendError(TMailSender& mail) {
  // The EAbort handler comes first, so a failure silenced through OnMailException is reported as
  // the marker and not as a message.
  try {
    mail.Send();
  } catch (const EAbort&) {
    return "<silent abort>";
  } catch (const Exception& e) {
    return e.Message();
  }
  // A send that returns normally records a test failure and yields an empty string, which also
  // fails the caller's comparison.
  ADD_FAILURE() << "the send did not fail";
  return {};
}

TEST(MailSenderSettings, Defaults) {
  // A new sender has these defaults. Attempts is read through a method and changed only through
  // SetAttempts.
  TMailSender mail;
  EXPECT_EQ(mail.Host, "127.0.0.1");
  EXPECT_EQ(mail.Port, "25");
  EXPECT_TRUE(mail.Username.empty());
  EXPECT_FALSE(mail.SetSSL);
  EXPECT_FALSE(mail.SetTLS);
  EXPECT_EQ(mail.Priority, MP_normal);
  EXPECT_FALSE(mail.ReadingConfirmation);
  EXPECT_FALSE(mail.DeliveryConfirmation);
  EXPECT_FALSE(mail.IsHTML);
  EXPECT_FALSE(mail.UseThread);
  EXPECT_EQ(mail.TimeOut, 0);
  EXPECT_EQ(mail.Attempts(), 3);
  EXPECT_EQ(mail.DefaultCharset, TMimeChar::UTF_8);
  EXPECT_EQ(mail.IDECharset, TMimeChar::CP1252);
  // Zero is raised to one, so a send still makes one attempt.
  mail.SetAttempts(0);
  EXPECT_EQ(mail.Attempts(), 1);
  mail.SetAttempts(7);
  EXPECT_EQ(mail.Attempts(), 7);
}

TEST(MailSenderAddresses, SplitAddressListTable) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"a@x.test", {"a@x.test"}},
      {"  a@x.test  ", {"a@x.test"}},
      {"a@x.test;b@y.test", {"a@x.test", "b@y.test"}},
      {"a@x.test; b@y.test", {"a@x.test", " b@y.test"}},
      {"a@x.test,b@y.test|c", {"a@x.test", "b@y.test|c"}},  // "," found first wins over "|"
      {"a|b", {"a", "b"}},
      {"a;b,c", {"a", "b,c"}},
      {"a;;b", {"a", "", "b"}},
      {"a;b;", {"a", "b"}},
      {"\"Silva; Ana\" <a@x.test>;b@y.test", {"Silva; Ana", "<a@x.test>", "b@y.test"}},
      {"\"x;y\";z", {"x;y", "z"}},
      {"", {}},
  };
  for (const auto& [text, pieces] : cases) EXPECT_EQ(SplitAddressText(text), pieces) << text;
}

TEST(MailSenderAddresses, AddAddressWithAndWithoutName) {
  TMailSender mail;
  // Without a name the text is split into several addresses. With a name, the address is written
  // as a quoted display name followed by the address in angle brackets. A name of only spaces
  // counts as none.
  mail.AddAddress("a@x.test;b@y.test", "");
  mail.AddAddress("c@z.test", "Ana Silva");
  mail.AddAddress("d@z.test", "   ");
  EXPECT_EQ(
      mail.Header().ToList,
      (std::vector<std::string>{"a@x.test", "b@y.test", "\"Ana Silva\" <c@z.test>", "d@z.test"}));
}

// A fixture with a sender, a subject and one named recipient. Each test adds the body and flags it
// needs before calling ComposeMessage.
class MailComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mail_.From = "finance@zel.test";
    mail_.FromName = "DOVAZODUDO RA VAZAZUD";
    mail_.Subject = "Dovazodudo ra Vazazud";
    mail_.AddAddress("ana@store.test", "Ana");
  }
  // The lines of the part whose Content-type line starts with `type`, up to the next boundary.
  std::vector<std::string> PartLines(const std::string& type) const {
    const auto& lines = mail_.Message().Lines;
    std::vector<std::string> part;
    bool in = false;
    for (const auto& line : lines) {
      // A part starts at its own Content-type line and ends before the next line beginning with
      // "--", its boundary, which is left out. Lines before the match are skipped.
      if (line.rfind("Content-type: " + type, 0) == 0)
        in = true;
      else if (in && line.rfind("--", 0) == 0)
        break;
      if (in) part.push_back(line);
    }
    return part;
  }
  // Declared mutable because PartLines is a const member yet uses mail_ as a non-const object.
  mutable TMailSender mail_;
};

TEST_F(MailComposeTest, HtmlOnlyIsAMixedMultipartWithOneBase64HtmlPart) {
  mail_.IsHTML = true;
  // Ansi gives the text in the CP1252 form that IDECharset names by default. The HTML part below
  // must carry it as UTF-8.
  mail_.Body = {Ansi("<p>Transferência às 10:00</p>")};
  mail_.ComposeMessage();
  const auto& lines = mail_.Message().Lines;
  ASSERT_GE(lines.size(), 10u);
  // The header lines come in a fixed order: From, To, Subject, Date, MIME-Version, X-mailer and
  // Message-ID. The multipart Content-type and its description follow, then a blank line and the
  // first delimiter.
  EXPECT_EQ(lines[0], "From: \"DOVAZODUDO RA VAZAZUD\" <finance@zel.test>");
  EXPECT_EQ(lines[1], "To: \"Ana\" <ana@store.test>");
  EXPECT_EQ(lines[2], "Subject: Dovazodudo ra Vazazud");
  EXPECT_EQ(lines[3].rfind("Date: ", 0), 0u);
  EXPECT_EQ(lines[4], "MIME-Version: 1.0");
  EXPECT_EQ(lines[5], "X-mailer: Closing Notifier");
  EXPECT_EQ(lines[6].rfind("Message-ID: <", 0), 0u);
  // The boundary is read back from the composed root part. It must appear in the Content-type
  // line, in the first delimiter and in the closing delimiter that ends with "--".
  const std::string boundary = mail_.Message().MessagePart.Boundary;
  EXPECT_EQ(lines[7], "Content-type: Multipart/mixed; boundary=\"" + boundary + "\"");
  EXPECT_EQ(lines[8], "Content-Description: Multipart message");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[10], "--" + boundary);
  EXPECT_EQ(lines.back(), "--" + boundary + "--");

  const auto part = PartLines("text/html");
  ASSERT_GE(part.size(), 6u);
  EXPECT_EQ(part[0], "Content-type: text/html; charset=UTF-8");
  EXPECT_EQ(part[1], "Content-Transfer-Encoding: Base64");
  EXPECT_EQ(part[2], "Content-Disposition: inline");
  EXPECT_EQ(part[3], "Content-Description: HTML text");
  EXPECT_EQ(part[4], "");
  std::string base64;
  // Lines from index 5 on hold the Base64 body split over several lines. They come after the four
  // part headers and the blank line, and are joined before decoding.
  for (std::size_t i = 5; i < part.size(); ++i) base64 += part[i];
  // The decoded body is the UTF-8 form of the Ansi text. It is led by the UTF-8 byte order mark
  // and each body line is ended with CRLF.
  EXPECT_EQ(DecodeBase64(base64), "\xEF\xBB\xBF<p>Transfer\xC3\xAAncia \xC3\xA0s 10:00</p>\r\n");
  // No Organization.
  for (const auto& line : lines) EXPECT_NE(line.rfind("Organization", 0), 0u);
}

// Every composed message carries its own Message-ID, on the sender's domain; one the caller set
// is kept. Only dot-atom characters of a sender's domain reach the line.
TEST_F(MailComposeTest, MessageIdIsFreshAndOnTheSendersDomain) {
  // Three lower-case hex runs separated by dots, the middle one exactly 16 digits long, then the
  // sender's domain.
  const auto shape =
      ::testing::MatchesRegex(R"(Message-ID: <[0-9a-f]+\.[0-9a-f]{16}\.[0-9a-f]+@zel\.test>)");
  auto message_id = [this] {
    for (const auto& line : mail_.Message().Lines)
      if (line.rfind("Message-ID:", 0) == 0) return line;
    return std::string();
  };
  mail_.IsHTML = true;
  mail_.Body = {"<p>x</p>"};
  mail_.ComposeMessage();
  const std::string first = message_id();
  EXPECT_THAT(first, shape);
  // Clear drops the composed message together with its Message-ID, so the next ComposeMessage must
  // make a new one, different from the first.
  mail_.Clear();
  mail_.Body = {"<p>x</p>"};
  mail_.ComposeMessage();
  const std::string second = message_id();
  EXPECT_THAT(second, shape);
  EXPECT_NE(first, second);

  mail_.Clear();
  // An id set by the caller is kept as given and only wrapped in angle brackets.
  mail_.Header().MessageID = "fixed@example.test";
  mail_.ComposeMessage();
  EXPECT_EQ(message_id(), "Message-ID: <fixed@example.test>");

  // The domain comes from the address part, even behind a display name. No '@', or nothing after
  // it, falls back to localhost. Empty labels from leading, trailing or doubled dots are dropped,
  // so ".evil..test." gives "evil.test".
  const std::pair<const char*, const char*> domains[] = {
      {"finance@zel.test", "@zel.test"},
      {"\"Loja\" <caixa@loja.example.com.br>", "@loja.example.com.br"},
      {"no-domain", "@localhost"},
      {"a@", "@localhost"},
      {"a@.evil..test.", "@evil.test"},
  };
  for (const auto& [sender, right] : domains) {
    const std::string id = NewMessageId(sender);
    EXPECT_EQ(id.substr(id.find('@')), right) << sender;
  }
  // The whole id must match the pattern, so the CRLF, spaces, colon and angle brackets of the
  // injected line cannot appear in it.
  const std::string hostile = NewMessageId("a@b.test\r\nBcc: <x@y z>");
  EXPECT_THAT(hostile, ::testing::MatchesRegex(R"([0-9a-f.]+@[A-Za-z0-9.-]+)"));
}

// No header line outgrows the 998 octets RFC 5322 allows: long unbroken words become encoded
// words, long address lists fold, and a reader still gets every text back.
TEST_F(MailComposeTest, HeaderLinesStayWithin998Octets) {
  // A 2500-character word is longer than any allowed line, so it cannot pass unbroken.
  const std::string long_word(2500, 'w');
  mail_.Subject = "Fechamento " + long_word;
  std::string long_name = "Nome";
  while (long_name.size() < 1500) long_name += " Nome";
  mail_.FromName = long_name;
  mail_.IsHTML = true;
  mail_.Body = {"x"};
  mail_.Header().ToList.clear();
  std::vector<std::string> addresses;
  // 300 named recipients make a To line far past 998 octets, and the non-ASCII character in each
  // name forces encoded words.
  for (int i = 0; i < 300; ++i) {
    addresses.push_back("destinatario" + std::to_string(i) + "@store.test");
    mail_.AddAddress(addresses.back(), Ansi("Loja nº ") + std::to_string(i));
  }
  mail_.ComposeMessage();
  const std::vector<std::string>& lines = mail_.Message().Lines;
  for (const std::string& line : lines) EXPECT_LE(line.size(), 998u) << line.substr(0, 60);
  // test::ParseWithPython returns a map of what a parser recovered from the lines, keyed as
  // "subject", "from.0.name", "to.N.addr", "to.N.name" and "defects".
  auto parsed = test::ParseWithPython(lines);
  // Using EXPECT_TRUE with == keeps a failure from printing the 2500-character subject.
  EXPECT_TRUE(parsed["subject"] == "Fechamento " + long_word);
  EXPECT_EQ(parsed["from.0.addr"], "finance@zel.test");
  EXPECT_TRUE(parsed["from.0.name"] == long_name);
  for (int i : {0, 150, 299}) {
    EXPECT_EQ(parsed["to." + std::to_string(i) + ".addr"], addresses[static_cast<size_t>(i)]);
    // The Ansi name comes back from the parser in UTF-8.
    EXPECT_EQ(parsed["to." + std::to_string(i) + ".name"], "Loja n\xC2\xBA " + std::to_string(i));
  }
  // No address beyond the 300 given was produced.
  EXPECT_EQ(parsed.count("to.300.addr"), 0u);
  // An empty defects entry means the parser reported no problem with the lines.
  EXPECT_EQ(parsed["defects"], "");
}

TEST_F(MailComposeTest, BodyWithoutIsHtmlIsNotSent) {
  // Without IsHTML the Body is ignored: the root gets no subparts and no text/ content type
  // appears anywhere.
  mail_.Body = {"<p>hidden</p>"};
  mail_.ComposeMessage();
  EXPECT_EQ(mail_.Message().MessagePart.GetSubPartCount(), 0u);
  for (const auto& line : mail_.Message().Lines) EXPECT_EQ(line.find("text/"), std::string::npos);
}

TEST_F(MailComposeTest, HtmlWithPlainTextAndAttachmentIsAlternativeWithRelated) {
  mail_.IsHTML = true;
  mail_.Body = {"<img src=\"cid:Logo\">"};
  mail_.AltBody = {"plain"};
  // The directory part of the Windows path is dropped for FileName, and the third argument becomes
  // the Content-ID.
  mail_.AddAttachment("C:\\imagens\\logo.png", std::string("\x89PNG", 4), "logo", adAttachment);
  mail_.ComposeMessage();
  TMimePart& root = mail_.Message().MessagePart;
  // With HTML, plain text and an attachment, the root is alternative with a plain part and a
  // related part. The related part holds the HTML followed by the image, so the image sits beside
  // the HTML that refers to it.
  EXPECT_EQ(root.Secondary, "alternative");
  ASSERT_EQ(root.GetSubPartCount(), 2u);
  EXPECT_EQ(root.GetSubPart(0).Secondary, "plain");
  TMimePart& related = root.GetSubPart(1);
  EXPECT_EQ(related.Secondary, "related");
  ASSERT_EQ(related.GetSubPartCount(), 2u);
  EXPECT_EQ(related.GetSubPart(0).Secondary, "html");
  TMimePart& image = related.GetSubPart(1);
  EXPECT_EQ(image.Primary(), "image");
  EXPECT_EQ(image.FileName, "logo.png");
  EXPECT_EQ(image.ContentID, "logo");  // the body refers to it as ":logo" (case ignored)
  EXPECT_EQ(image.Disposition, "attachment");
  // Index 3 of the plain part is its description line, as index 3 of the HTML part is in the first
  // test.
  EXPECT_EQ(PartLines("text/plain")[3], "Content-Description: Message text");
}

TEST_F(MailComposeTest, BlankFromNameAndConfirmationHeaders) {
  // A name of only spaces is treated as none, so From is the bare address.
  mail_.FromName = "   ";
  mail_.ReadingConfirmation = true;
  mail_.DeliveryConfirmation = true;
  mail_.ReplyTo = {"Ana Silva <a@x.test>", "b@y.test"};
  mail_.ComposeMessage();
  TMessageHeader& header = mail_.Header();
  EXPECT_EQ(header.From, "finance@zel.test");
  // Each confirmation adds a custom header addressed to the sender, Return-Receipt-To first.
  EXPECT_EQ(header.CustomHeaders,
            (std::vector<std::string>{"Return-Receipt-To: finance@zel.test",
                                      "Disposition-Notification-To: finance@zel.test"}));
  // Reply-To entries are joined with ';', and an entry holding angle brackets is quoted as a
  // whole.
  EXPECT_EQ(header.ReplyTo, "\"Ana Silva <a@x.test>\";b@y.test");
  // With a name, these lines carry the mailbox written as the From line writes it.
  mail_.FromName = Ansi("Gerência <Loja>");
  mail_.ReadingConfirmation = true;
  mail_.DeliveryConfirmation = false;
  // Cleared so that only the lines added by this compose are compared.
  mail_.Header().CustomHeaders.clear();
  mail_.ComposeMessage();
  EXPECT_EQ(
      mail_.Header().CustomHeaders,
      std::vector<std::string>{
          "Disposition-Notification-To: =?UTF-8?Q?Ger=C3=AAncia?= \"<Loja>\" <finance@zel.test>"});
}

TEST_F(MailComposeTest, HtmlDeclaringIso88591IsStillSentAsUtf8Unchanged) {
  mail_.IsHTML = true;
  const std::string meta =
      "  <meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">";
  // The second line is one non-ASCII byte taken as CP1252, which must come out as two UTF-8 bytes.
  mail_.Body = {meta, "\xe7"};
  mail_.ComposeMessage();
  const auto part = PartLines("text/html");
  // The part's charset stays UTF-8 whatever the HTML declares, and the meta line itself is sent
  // unchanged.
  EXPECT_EQ(part[0], "Content-type: text/html; charset=UTF-8");
  std::string base64;
  for (std::size_t i = 5; i < part.size(); ++i) base64 += part[i];
  EXPECT_EQ(DecodeBase64(base64), "\xEF\xBB\xBF" + meta + "\r\n\xC3\xA7\r\n");
}

TEST(MailSenderAssign, CopiesEverythingAndRefusesNothing) {
  TMailSender source;
  source.Host = "smtp.test";
  source.Port = "587";
  source.SetTLS = true;
  source.SetAttempts(5);
  source.From = "f@x.test";
  source.Subject = "s";
  source.Tag = 42;
  source.Body = {"b"};
  source.BCC = {"hidden@x.test"};
  source.AddAddress("to@x.test");
  source.Header().CCList = {"cc@x.test"};
  source.AddAttachment("a.txt", "content", "desc", adAttachment);
  int called = 0;
  // The callback is copied too: calling it on the copy still increments the counter captured from
  // this scope.
  source.OnAfterMailProcess = [&](TMailSender&) { ++called; };

  TMailSender copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.Host, "smtp.test");
  EXPECT_EQ(copy.Port, "587");
  EXPECT_TRUE(copy.SetTLS);
  EXPECT_EQ(copy.Attempts(), 5);
  EXPECT_EQ(copy.Subject, "s");
  EXPECT_EQ(copy.Tag, 42);
  EXPECT_EQ(copy.Body, source.Body);
  EXPECT_EQ(copy.BCC, source.BCC);
  EXPECT_EQ(copy.Header().ToList, source.Header().ToList);
  EXPECT_EQ(copy.Header().CCList, source.Header().CCList);
  ASSERT_EQ(copy.Attachments.size(), 1u);
  // Attachments are copied into new objects and are not shared between the two senders.
  EXPECT_NE(copy.Attachments[0].get(), source.Attachments[0].get());
  EXPECT_EQ(copy.Attachments[0]->Content, "content");
  EXPECT_EQ(copy.Attachments[0]->Disposition, adAttachment);
  copy.OnAfterMailProcess(copy);
  EXPECT_EQ(called, 1);
  try {
    // A null source is refused with an exception naming the expected type.
    copy.Assign(nullptr);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Source must be TMailSender");
  }
}

// ---- Deliveries ----

class MailDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every delivery test aims at the shared SMTP test server with its credentials and asks for
    // STARTTLS. Tests that need implicit TLS change the port and SetSSL themselves.
    server_ = &test::SmtpServer();
    mail_.Host = server_->Host;
    mail_.Port = std::to_string(server_->Port);
    mail_.Username = server_->User;
    mail_.Password = server_->Password;
    mail_.SetTLS = true;
    mail_.TimeOut = 10000;
    mail_.FromName = "DOVAZODUDO RA VAZAZUD";
    mail_.IsHTML = true;
  }
  const test::SmtpTestServer* server_ = nullptr;
  TMailSender mail_;
};

TEST_F(MailDeliveryTest, NotificationArrivesAsComposedAndTheMessageIsCleared) {
  // Runs once over STARTTLS on the plain port and once with implicit TLS on the server's TLS port.
  // The port is not set back afterwards, so the implicit case has to stay second.
  for (bool implicit : {false, true}) {
    const std::string from = implicit ? "mail-implicit@zel.test" : "mail-starttls@zel.test";
    // The watch is created before the send, so NewMessages sees only what this iteration
    // delivered.
    const test::SpoolWatch spool(server_->SpoolDir);
    mail_.From = from;
    mail_.SetSSL = implicit;
    if (implicit) mail_.Port = std::to_string(server_->TlsPort);
    mail_.Subject = Ansi("Dovazodudo ra Vazazud não efetuado");
    mail_.AddAddress("ana@store.test", "Ana");
    mail_.AddAddress("bia@store.test;caio@store.test");
    mail_.Header().CCList = {"\"Gerente\" <gerente@store.test>"};
    mail_.BCC = {"auditoria@store.test"};
    mail_.Body = {"<html>\r\n<body>\r\n", ".", Ansi("<p>Loja São João</p>")};

    std::vector<std::string> composed;
    std::vector<TMailStatus> statuses;
    // The lines are captured at pmsSendData, while they still exist; the send clears the message
    // afterwards.
    mail_.OnMailProcess = [&](TMailSender& m, TMailStatus status) {
      statuses.push_back(status);
      if (status == pmsSendData) composed = m.Message().Lines;
    };
    mail_.Send();

    const auto messages = spool.NewMessages(from);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Transport, implicit ? "implicit-tls" : "starttls");
    // RCPT TO is sent for the To addresses, then CC, then BCC, with the CC display name removed.
    EXPECT_EQ(messages[0].RcptTo,
              (std::vector<std::string>{"ana@store.test", "bia@store.test", "caio@store.test",
                                        "gerente@store.test", "auditoria@store.test"}));
    // What the server stored is exactly the composed lines, each ended with CRLF.
    EXPECT_EQ(messages[0].Data, Joined(composed));
    EXPECT_NE(
        messages[0].Data.find("Subject: =?UTF-8?Q?Dovazodudo_ra_Vazazud_n=C3=A3o_efetuado?=\r\n"),
        std::string::npos);
    EXPECT_EQ(messages[0].Data.find("auditoria"), std::string::npos);  // BCC stays hidden
    // The expected order of status callbacks for a successful send.
    EXPECT_EQ(statuses,
              (std::vector<TMailStatus>{pmsStartProcess, pmsConfigHeaders, pmsAddingMimeParts,
                                        pmsLoginSMTP, pmsStartSends, pmsSendTo, pmsSendCC,
                                        pmsSendBCC, pmsSendData, pmsLogoutSMTP, pmsDone}));
    // The message data are gone; the settings stay.
    EXPECT_TRUE(mail_.Body.empty());
    EXPECT_TRUE(mail_.Subject.empty());
    EXPECT_TRUE(mail_.Header().ToList.empty());
    EXPECT_TRUE(mail_.Header().CCList.empty());
    EXPECT_TRUE(mail_.BCC.empty());
    EXPECT_EQ(mail_.From, from);
    EXPECT_EQ(mail_.FromName, "DOVAZODUDO RA VAZAZUD");
    EXPECT_EQ(mail_.Host, server_->Host);
  }
}

// Names holding "<", ">", quotes, commas or backslashes neither redirect nor cut the mail: every
// recipient gets it, and a reader finds exactly the names and addresses that were given.
TEST_F(MailDeliveryTest, DisplayNamesWithSpecialsKeepTheirAddresses) {
  // The watch starts before the send, so only this message is read back.
  const test::SpoolWatch spool(server_->SpoolDir);
  mail_.From = "mail-names@zel.test";
  mail_.FromName = Ansi("Fechamento <Loja> \"Centro\"");
  const std::vector<std::pair<std::string, std::string>> recipients = {
      {"loja@store.test", Ansi("Loja <Centro> João")},
      {"ana@store.test", "Ana \"Aninha\" Souza"},
      {"caio@store.test", "Souza, Caio \\ Filial > 2"},
      {"dora@store.test", Ansi("Dóra, \"a\" <b>")},
  };
  for (const auto& [address, name] : recipients) mail_.AddAddress(address, name);
  mail_.Body = {"x"};
  std::vector<std::string> composed;
  mail_.OnMailProcess = [&](TMailSender& m, TMailStatus status) {
    if (status == pmsSendData) composed = m.Message().Lines;
  };
  mail_.Send();

  const auto messages = spool.NewMessages("mail-names@zel.test");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].RcptTo, (std::vector<std::string>{"loja@store.test", "ana@store.test",
                                                          "caio@store.test", "dora@store.test"}));
  auto parsed = test::ParseWithPython(SplitCrLf(messages[0].Data));
  // The reader gets the names back in UTF-8, so the expected names are the CP1252 texts
  // transcoded.
  EXPECT_EQ(parsed["from.0.name"], TranscodeText(Ansi("Fechamento <Loja> \"Centro\""),
                                                 TMimeChar::CP1252, TMimeChar::UTF_8));
  EXPECT_EQ(parsed["from.0.addr"], "mail-names@zel.test");
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    const std::string key = "to." + std::to_string(i);
    EXPECT_EQ(parsed[key + ".name"],
              TranscodeText(recipients[i].second, TMimeChar::CP1252, TMimeChar::UTF_8));
    EXPECT_EQ(parsed[key + ".addr"], recipients[i].first);
  }
  EXPECT_EQ(parsed["defects"], "");
  EXPECT_EQ(messages[0].Data, Joined(composed));
}

// The server's refusal of the account is the error, not the 530 of the MAIL FROM that followed it.
TEST_F(MailDeliveryTest, WrongPasswordIsReportedAsTheRefusedLoginAndClears) {
  mail_.Password = "wrong";
  mail_.From = "mail-wrong@zel.test";
  mail_.Subject = "x";
  mail_.AddAddress("ana@store.test");
  mail_.Body = {"x"};
  const std::string error = SendError(mail_);
  // The error is the login failure with the server's 535 reply; the 530 from a later step must not
  // replace it.
  EXPECT_EQ(error.rfind("SMTP Error: Unable to Login.\r\n535 ", 0), 0u) << error;
  EXPECT_EQ(error.find("530"), std::string::npos) << error;
  EXPECT_TRUE(mail_.Body.empty());
  EXPECT_TRUE(mail_.Subject.empty());
  EXPECT_TRUE(mail_.Header().ToList.empty());
  // Port is a setting, so it survives the clearing of the message data.
  EXPECT_EQ(mail_.Port, std::to_string(server_->Port));
}

TEST_F(MailDeliveryTest, RefusedRecipientNamesTheServerLineOnce) {
  mail_.From = "mail-refused@zel.test";
  mail_.AddAddress("x@refused.invalid");
  mail_.Body = {"x"};
  // The server's refusal appears once, after the step's message, and nothing follows it.
  EXPECT_EQ(
      SendError(mail_),
      "SMTP Error: Unable to send MailTo.\r\n550 5.1.1 <x@refused.invalid>: recipient refused");
}

TEST_F(MailDeliveryTest, DeliveryConfirmationNeedsDsn) {
  mail_.From = "mail-dsn@zel.test";
  mail_.DeliveryConfirmation = true;
  mail_.AddAddress("ana@store.test");
  // Asking for delivery confirmation fails when the server does not advertise Delivery Status
  // Notification.
  EXPECT_EQ(SendError(mail_),
            "SMTP Error: The SMTP Server does not support Delivery Status Notification");
}

TEST_F(MailDeliveryTest, BackgroundDeliveriesWorkOnCopiesOneAtATime) {
  const test::SpoolWatch spool(server_->SpoolDir);
  mail_.From = "mail-thread@zel.test";
  // Send(true) delivers on other threads, so the callback guards the shared vector with a mutex.
  std::vector<TMailSender*> finished;
  std::mutex lock;
  mail_.OnAfterMailProcess = [&](TMailSender& m) {
    std::lock_guard<std::mutex> guard(lock);
    finished.push_back(&m);
  };
  for (int i = 0; i < 2; ++i) {
    mail_.Subject = "thread " + std::to_string(i);
    mail_.Header().ToList = {"ana@store.test"};
    mail_.Body = {"b"};
    // Send(true) hands a copy to the background and returns. The checks below show the caller's
    // fields are left as they were.
    mail_.Send(true);
    // The caller's component is left as it was.
    EXPECT_EQ(mail_.Subject, "thread " + std::to_string(i));
    EXPECT_EQ(mail_.Body, std::vector<std::string>{"b"});
  }
  // A failing background delivery reaches OnMailException with ThrowIt false and ends quietly.
  TMailSender failing;
  // An unused loopback port makes every connection attempt fail.
  failing.Port = test::UnusedLoopbackPort();
  failing.AddAddress("ana@store.test");
  std::string error;
  bool throw_it_seen = true;
  // In a background delivery the callback sees throw_it false, and setting it to true does not
  // make the failure escape.
  failing.OnMailException = [&](TMailSender&, const std::exception& e, bool& throw_it) {
    error = e.what();
    throw_it_seen = throw_it;
    throw_it = true;  // ignored in a background delivery
  };
  failing.Send(true);
  // Waits for the background deliveries before the spool and the captured values are read.
  WaitForMailThreads();
  EXPECT_EQ(spool.NewMessages("mail-thread@zel.test").size(), 2u);
  ASSERT_EQ(finished.size(), 2u);
  // The finishing callback received a copy, not the caller's component.
  EXPECT_NE(finished[0], &mail_);
  EXPECT_EQ(error, "SMTP Error: Unable to Login.\r\n10061 - Connection refused");
  EXPECT_FALSE(throw_it_seen);
}

TEST(MailSenderFailures, RefusedPortTriesThreeTimesAndReportsOneLine) {
  TMailSender mail;
  mail.Port = test::UnusedLoopbackPort();
  mail.AddAddress("ana@store.test");
  int connects = 0;
  // Counts every connection attempt through the socket's status hook; with the default of three
  // attempts the count must reach 3.
  mail.Smtp().Sock().OnStatus = [&](TBlockingSocket&, THookSocketReason reason,
                                    const std::string&) {
    if (reason == THookSocketReason::HR_Connect) ++connects;
  };
  // The three failures produce one socket error line, not one per attempt.
  EXPECT_EQ(SendError(mail), "SMTP Error: Unable to Login.\r\n10061 - Connection refused");
  EXPECT_EQ(connects, 3);
}

TEST(MailSenderFailures, GreetingOtherThan220OnEveryAttempt) {
  // The peer answers each connection with 554 instead of 220. Its second argument lets it serve
  // three connections, one per attempt.
  ScriptedPeer peer([](PeerLink& link) { link.Send("554 5.3.2 busy\r\n"); }, 3);
  TMailSender mail;
  mail.Port = peer.Port();
  mail.AddAddress("ana@store.test");
  // The error shows the server's greeting reply followed by a socket status line "0 - ".
  EXPECT_EQ(SendError(mail), "SMTP Error: Unable to Login.\r\n554 5.3.2 busy\r\n0 - ");
  EXPECT_EQ(peer.Accepted(), 3);
}

TEST(MailSenderFailures, SilentServerTimesOutOnEveryAttempt) {
  // The peer reads and never answers, so each of the two attempts ends at the 100 timeout.
  ScriptedPeer peer([](PeerLink& link) { link.ReadUntilClosed(); }, 2);
  TMailSender mail;
  mail.Port = peer.Port();
  mail.TimeOut = 100;
  mail.SetAttempts(2);
  mail.AddAddress("ana@store.test");
  EXPECT_EQ(SendError(mail), "SMTP Error: Unable to Login.\r\n10060 - Connection timed out");
}

TEST(MailSenderFailures, ServerClosingAfterDataFailsTheDataStep) {
  // The peer answers the greeting, EHLO, MAIL and RCPT, refuses DATA with 451 and then returns,
  // which ends the connection.
  ScriptedPeer peer([](PeerLink& link) {
    link.Send("220 hi\r\n");
    link.ReadLine();
    link.Send("250 hi\r\n");
    link.ReadLine();
    link.Send("250 sender ok\r\n");
    link.ReadLine();
    link.Send("250 rcpt ok\r\n");
    link.ReadLine();
    link.Send("451 4.3.0 try later\r\n");  // DATA refused, then the server hangs up
  });
  TMailSender mail;
  mail.Port = peer.Port();
  mail.TimeOut = 2000;
  mail.AddAddress("ana@store.test");
  EXPECT_EQ(SendError(mail), "SMTP Error: Unable to send Mail data.\r\n451 4.3.0 try later");
}

TEST(MailSenderFailures, MissingHostOrPort) {
  TMailSender mail;
  mail.Host = "";
  mail.AddAddress("ana@store.test");
  mail.Subject = "s";
  // An empty Host fails before any connection, and the message data are cleared all the same.
  EXPECT_EQ(SendError(mail), "SMTP Error: Server not informed");
  EXPECT_TRUE(mail.Subject.empty());
  mail.Host = "127.0.0.1";
  mail.Port = "";
  const std::string error = SendError(mail);
  EXPECT_EQ(error.rfind("SMTP Error: Unable to Login.\r\n", 0), 0u) << error;
  // The prefix "SMTP Error: Unable to Login.\r\n" is 30 characters long, so searching from 30
  // checks that the socket error after it is a single line.
  EXPECT_EQ(error.find("\r\n", 30), std::string::npos) << "one socket error line: " << error;
}

TEST(MailSenderFailures, OnMailExceptionMaySilenceTheError) {
  TMailSender mail;
  mail.Host = "";
  std::vector<TMailStatus> statuses;
  mail.OnMailProcess = [&](TMailSender&, TMailStatus status) { statuses.push_back(status); };
  // For a foreground send the callback receives throw_it true and sets it false, so Send ends with
  // EAbort instead of the error.
  mail.OnMailException = [](TMailSender&, const std::exception& e, bool& throw_it) {
    EXPECT_STREQ(e.what(), "SMTP Error: Server not informed");
    EXPECT_TRUE(throw_it);
    throw_it = false;
  };
  EXPECT_EQ(SendError(mail), "<silent abort>");
  // The last status is still pmsError, and LastErrorMessage keeps the error text.
  EXPECT_EQ(statuses.back(), pmsError);
  EXPECT_EQ(mail.LastErrorMessage(), "SMTP Error: Server not informed");
}

// ---- Hostile and failing servers ----

using Lines = std::shared_ptr<std::vector<std::string>>;

// Counts lines equal to wanted, so a command with arguments must be matched in full.
std::size_t CountOf(const std::vector<std::string>& lines, const std::string& wanted) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), wanted));
}

// A server that accepts everything; `changes` replace single answers.
std::map<std::string, std::string> Accepting(std::map<std::string, std::string> changes = {}) {
  // Answers are keyed by the command word the client sends. "greeting" is sent on connect, and "."
  // answers the end of the message data.
  std::map<std::string, std::string> answers = {{"greeting", "220 fake ready\r\n"},
                                                {"EHLO", "250 fake\r\n"},
                                                {"MAIL", "250 ok\r\n"},
                                                {"RCPT", "250 ok\r\n"},
                                                {"DATA", "354 go ahead\r\n"},
                                                {".", "250 queued\r\n"},
                                                {"QUIT", "221 bye\r\n"}};
  // Each change replaces the default for its word or adds a new word, such as AUTH.
  for (auto& [word, answer] : changes) answers[word] = answer;
  return answers;
}

// Points the sender at a scripted peer on the default host, with a short timeout, a sender address
// and a one-line body. Each test adds its own recipients.
void AimAt(TMailSender& mail, const ScriptedPeer& peer) {
  mail.Port = peer.Port();
  mail.TimeOut = 2000;
  mail.From = "loja@store.test";
  mail.Body = {"x"};
}

// A line break in the sender or a recipient would end its command early and inject one of its own:
// refused before anything is sent, with the reason in the error.
TEST(MailSenderHostile, LineBreakInAnAddressIsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::function<void(TMailSender&)> spoil;
    std::string error;
  };
  // The expected text is the step's message, then a CRLF, then the client's own reason
  // kLineBreakRefused.
  const std::string reason = std::string("\r\n") + TSmtpClient::kLineBreakRefused;
  const std::vector<Case> cases = {
      {"sender", [](TMailSender& m) { m.From = "loja@store.test\r\nRCPT TO:<evil@x.test>"; },
       "SMTP Error: Unable to send MailFrom." + reason},
      {"To", [](TMailSender& m) { m.AddAddress("ana@store.test\nRCPT TO:<evil@x.test>", "Ana"); },
       "SMTP Error: Unable to send MailTo." + reason},
      {"CC", [](TMailSender& m) { m.Header().CCList = {"<c@store.test>\r"}; },
       "SMTP Error: Unable to send CC list." + reason},
      {"BCC", [](TMailSender& m) { m.BCC = {"\nb@store.test"}; },
       "SMTP Error: Unable to send BCC list." + reason},
  };
  for (const Case& c : cases) {
    auto lines = std::make_shared<std::vector<std::string>>();
    ScriptedPeer peer(AnsweringServer(Accepting(), lines));
    TMailSender mail;
    AimAt(mail, peer);
    mail.AddAddress("bia@store.test");
    c.spoil(mail);
    // The error names the step whose address held the line break.
    EXPECT_EQ(SendError(mail), c.error) << c.name;
    // Accepted() of zero shows the refusal came before any connection was made.
    EXPECT_EQ(peer.Accepted(), 0) << c.name;
  }
  // The client itself never sends such a command either.
  auto lines = std::make_shared<std::vector<std::string>>();
  {
    // The peer lives in a block, so it has finished and recorded every line before they are
    // checked.
    ScriptedPeer peer(AnsweringServer(Accepting(), lines));
    TSmtpClient client;
    client.TargetPort = peer.Port();
    client.Timeout = 2000;
    // Open connects and sends EHLO.
    ASSERT_TRUE(client.Open());
    // Both commands are refused locally: nothing is sent, and ResultString becomes
    // kLineBreakRefused.
    EXPECT_FALSE(client.SendMailFrom("a@b.test\r\nRCPT TO:<evil@x.test>", 0));
    EXPECT_FALSE(client.SendRcptTo("evil@x.test>\nDATA"));
    EXPECT_EQ(client.ResultString(), TSmtpClient::kLineBreakRefused);
    EXPECT_TRUE(client.Quit());
  }
  // Only two lines reached the peer: EHLO first and QUIT second.
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ(lines->at(1), "QUIT") << "only EHLO and QUIT went out";
}

// With STARTTLS asked for and not offered, the dialogue goes on in clear text without AUTH: the
// password never crosses the unencrypted connection, and the refusal surfaces at MAIL FROM.
TEST(MailSenderHostile, NoPasswordInClearTextWhenEncryptionWasAskedFor) {
  auto lines = std::make_shared<std::vector<std::string>>();
  std::string sent;
  {
    // The server offers AUTH methods but no STARTTLS, accepts any AUTH and refuses MAIL FROM with
    // 530.
    ScriptedPeer peer(AnsweringServer(
        Accepting({{"EHLO", "250-fake\r\n250 AUTH PLAIN LOGIN CRAM-MD5 XOAUTH2\r\n"},
                   {"AUTH", "235 ok\r\n"},
                   {"MAIL", "530 5.7.0 Must issue a STARTTLS command first\r\n"}}),
        lines));
    TMailSender mail;
    AimAt(mail, peer);
    mail.SetTLS = true;
    mail.Username = "loja";
    mail.Password = "s3cret-password";
    mail.AddAddress("ana@store.test");
    EXPECT_EQ(
        SendError(mail),
        "SMTP Error: Unable to send MailFrom.\r\n530 5.7.0 Must issue a STARTTLS command first");
    // Disconnecting inside the block lets the peer finish before its lines are read.
    mail.Smtp().Sock().Disconnect();
  }
  for (const std::string& line : *lines) sent += line + "\r\n";
  // MAIL FROM is tried once per attempt, three times by default.
  EXPECT_EQ(CountOf(*lines, "MAIL FROM:<loja@store.test>"), 3u) << sent;
  EXPECT_EQ(sent.find("AUTH"), std::string::npos) << sent;
  // Neither the Base64 of the PLAIN credentials, checked by its first 8 characters, nor the Base64
  // of the password alone appears in what was sent.
  EXPECT_EQ(sent.find(EncodeBase64(std::string("loja") + '\0' + "s3cret-password").substr(0, 8)),
            std::string::npos);
  EXPECT_EQ(sent.find(EncodeBase64("s3cret-password")), std::string::npos);
}

// Once the message has gone out after DATA, a missing or unreadable answer to the dot fails the
// step at once: the server may have the message, and a second DATA could deliver it twice.
TEST(MailSenderHostile, NoSecondDataAfterTheMessageWentOut) {
  struct Case {
    const char* name;
    std::string dot_answer;
    std::string error;
  };
  // Three ways the dot can go unanswered: an unreadable line, no line within the timeout, and a
  // closed connection.
  const std::vector<Case> cases = {
      {"unreadable", "queued, maybe\r\n", "SMTP Error: Unable to send Mail data.\r\nqueued, maybe"},
      {"missing", "", "SMTP Error: Unable to send Mail data.\r\n10060 - Connection timed out"},
      {"hang-up", "<close>",
       "SMTP Error: Unable to send Mail data.\r\n10054 - Connection reset by peer"},
  };
  for (const Case& c : cases) {
    auto lines = std::make_shared<std::vector<std::string>>();
    {
      ScriptedPeer peer(AnsweringServer(Accepting({{".", c.dot_answer}}), lines));
      TMailSender mail;
      AimAt(mail, peer);
      // A short timeout makes the "missing" case end quickly.
      mail.TimeOut = 300;
      mail.AddAddress("ana@store.test");
      EXPECT_EQ(SendError(mail), c.error) << c.name;
      mail.Smtp().Sock().Disconnect();
    }  // the peer has seen everything the client sent
    // DATA and the dot were each sent once, so the message was not offered a second time.
    EXPECT_EQ(CountOf(*lines, "DATA"), 1u) << c.name;
    EXPECT_EQ(CountOf(*lines, "."), 1u) << c.name;
  }
  // Before anything of the message went out, DATA is still tried again.
  auto lines = std::make_shared<std::vector<std::string>>();
  ScriptedPeer peer(AnsweringServer(Accepting({{"DATA", "451 4.3.0 try later\r\n"}}), lines));
  TMailSender mail;
  AimAt(mail, peer);
  mail.AddAddress("ana@store.test");
  // The error reports the 451 refusal of DATA, which came before any message data.
  EXPECT_EQ(SendError(mail), "SMTP Error: Unable to send Mail data.\r\n451 4.3.0 try later");
  mail.Smtp().Sock().Disconnect();
}

// The server accepted the message: a failing QUIT is noted but the send succeeds.
TEST(MailSenderHostile, FailingQuitAfterDeliveryIsNoFailure) {
  // A QUIT refused with 421, and a connection closed instead of answering QUIT.
  for (const std::string quit : {"421 4.4.2 going down\r\n", "<close>"}) {
    auto lines = std::make_shared<std::vector<std::string>>();
    ScriptedPeer peer(AnsweringServer(Accepting({{"QUIT", quit}}), lines));
    TMailSender mail;
    AimAt(mail, peer);
    mail.AddAddress("ana@store.test");
    std::vector<TMailStatus> statuses;
    mail.OnMailProcess = [&](TMailSender&, TMailStatus status) { statuses.push_back(status); };
    bool after = false;
    mail.OnAfterMailProcess = [&](TMailSender&) { after = true; };
    EXPECT_NO_THROW(mail.Send()) << quit;
    EXPECT_TRUE(after);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), pmsDone);
    // ErrorText keeps the refused QUIT reply; a closed connection leaves it empty.
    EXPECT_EQ(mail.ErrorText(), quit == "<close>" ? "" : "421 4.4.2 going down");
    EXPECT_TRUE(mail.Header().ToList.empty());  // cleared as after every send
  }
}

// What a server sends goes into the error text one line per reply: its control bytes cannot start
// new lines or drive the operator's terminal.
TEST(MailSenderHostile, ServerControlBytesStayOutOfTheErrorLines) {
  ScriptedPeer peer([](PeerLink& link) {
    // The explicit length keeps the NUL byte. The reply mixes an escape sequence, BEL, VT and NUL
    // into its text.
    link.Send(std::string("554 5.3.2 busy\x1b[2J\x07\x0bnow\x00!\r\n", 26));
  });
  TMailSender mail;
  AimAt(mail, peer);
  mail.SetAttempts(1);
  mail.AddAddress("ana@store.test");
  // Each of the four control bytes comes out as a space, so the escape sequence loses its ESC and
  // cannot act on a terminal.
  EXPECT_EQ(SendError(mail), "SMTP Error: Unable to Login.\r\n554 5.3.2 busy [2J  now !\r\n0 - ");
}

}  // namespace
}  // namespace zel
