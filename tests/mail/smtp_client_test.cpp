// The SMTP client against the aiosmtpd test server (STARTTLS, implicit TLS, each AUTH mechanism,
// refusals, read back from the server's spool) and against scripted peers for what a real server
// will not do (HELO fallback, mechanism fallback, garbage, byte-by-byte replies, silence, a close
// mid-dialogue).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mail/smtp_auth.h"
#include "mail/smtp_client.h"
#include "mail/smtp_reply.h"
#include "smtp_fake_peer.h"
#include "smtp_spool.h"
#include "support/test_services.h"

namespace zel {
namespace {

using test::PeerLink;
using test::ScriptedPeer;

// ---- Real server ----

class SmtpServerTest : public ::testing::Test {
 protected:
  // Every test shares the one test server and aims client_ at its plain port with the server's
  // credentials, so Open also authenticates.
  void SetUp() override {
    server_ = &test::SmtpServer();
    client_.TargetHost = server_->Host;
    client_.TargetPort = std::to_string(server_->Port);
    client_.Timeout = 10000;
    client_.UserName = server_->User;
    client_.Password = server_->Password;
  }

  // MAIL FROM, one RCPT TO, DATA with `lines`, QUIT; all must succeed.
  void SendMessage(const std::string& from, const std::string& to,
                   const std::vector<std::string>& lines) {
    // The second argument is the message size for MAIL FROM. The envelope test further down shows
    // 4321 going out as SIZE=4321.
    ASSERT_TRUE(client_.SendMailFrom(from, 100)) << client_.ResultString();
    ASSERT_TRUE(client_.SendRcptTo(to)) << client_.ResultString();
    ASSERT_TRUE(client_.SendData(lines)) << client_.ResultString();
    EXPECT_TRUE(client_.Quit()) << client_.ResultString();
    // A negative socket handle after Quit shows that the client closed the connection itself.
    EXPECT_LT(client_.Sock().Socket(), 0);
  }

  const test::SmtpTestServer* server_ = nullptr;
  TSmtpClient client_;
};

// The EHLO checks hold only if Open repeated EHLO after STARTTLS and replaced the earlier
// capability list.
TEST_F(SmtpServerTest, StartTlsThenAuthThenMessageArrivesByteForByte) {
  const test::SpoolWatch spool(server_->SpoolDir);
  client_.AutoTLS = true;
  ASSERT_TRUE(client_.Open()) << client_.ResultString() << " / "
                              << client_.Sock().SocketErrorText();
  EXPECT_TRUE(client_.ESMTP());
  EXPECT_TRUE(client_.Sock().SSL().TlsEnabled());
  EXPECT_TRUE(client_.AuthDone());
  EXPECT_EQ(client_.AuthRefusal(), "");
  // The capabilities come from the EHLO after the handshake, which no longer offers STARTTLS.
  EXPECT_EQ(client_.FindCapability("STARTTLS"), "");
  EXPECT_NE(client_.FindCapability("AUTH"), "");
  EXPECT_TRUE(client_.ESMTPSize());
  EXPECT_EQ(client_.MaxSize(), 64 * 1024 * 1024);

  // The lines cover a lone dot, leading dots, an 8-bit byte and a 998-character line. The spool
  // must hold each line plus CR LF, so any dot stuffing added on the wire has to disappear again.
  const std::vector<std::string> lines = {
      "Subject: dots",      "", ".", ".leading dot", "..two dots", "plain \xe3 8-bit", "",
      std::string(998, 'L')};
  SendMessage("client-starttls@zel.test", "one@example.test", lines);

  const auto messages = spool.NewMessages("client-starttls@zel.test");
  ASSERT_EQ(messages.size(), 1u);
  // Transport, AuthMechanism and AuthUser come from the server's record of the session. PLAIN is
  // the mechanism Open used with credentials set.
  EXPECT_EQ(messages[0].Transport, "starttls");
  EXPECT_EQ(messages[0].AuthMechanism, "PLAIN");
  EXPECT_EQ(messages[0].AuthUser, server_->User);
  EXPECT_EQ(messages[0].RcptTo, std::vector<std::string>{"one@example.test"});
  std::string expected;
  for (const auto& line : lines) expected += line + "\r\n";
  EXPECT_EQ(messages[0].Data, expected);
}

// FullSSL starts TLS on the first byte to the server's TLS port, so AutoTLS has nothing to upgrade
// and the spool records implicit-tls.
TEST_F(SmtpServerTest, ImplicitTlsNeverSendsStartTls) {
  const test::SpoolWatch spool(server_->SpoolDir);
  client_.TargetPort = std::to_string(server_->TlsPort);
  client_.FullSSL = true;
  client_.AutoTLS = true;
  ASSERT_TRUE(client_.Open()) << client_.Sock().SocketErrorText();
  EXPECT_TRUE(client_.AuthDone());
  SendMessage("client-implicit@zel.test", "two@example.test", {"Subject: implicit", "", "body"});
  const auto messages = spool.NewMessages("client-implicit@zel.test");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Transport, "implicit-tls");
  EXPECT_EQ(messages[0].Data, "Subject: implicit\r\n\r\nbody\r\n");
}

// Each round opens without credentials, so Open sends no AUTH. It then sets them and calls the
// row's Run directly; 235 is the success code checked. A fresh SpoolWatch per round, and a sender
// named after the mechanism, keep each round to its own message.
TEST_F(SmtpServerTest, EachAuthMechanismIsAccepted) {
  // Every row of the mechanism table that the test server offers (all but XOAUTH2).
  for (const SmtpAuthMechanism& c : SmtpAuthMechanisms()) {
    if (c.Name == "XOAUTH2") continue;
    const test::SpoolWatch spool(server_->SpoolDir);
    TSmtpClient client;
    client.TargetHost = server_->Host;
    client.TargetPort = std::to_string(server_->Port);
    client.Timeout = 10000;
    ASSERT_TRUE(client.Open());  // no credentials: no AUTH during Open
    EXPECT_FALSE(client.AuthDone());
    client.UserName = server_->User;
    client.Password = server_->Password;
    EXPECT_TRUE(c.Run(client)) << c.Name << ": " << client.ResultString();
    EXPECT_EQ(client.ResultCode(), 235);
    const std::string from = "client-auth-" + std::string(c.Name) + "@zel.test";
    ASSERT_TRUE(client.SendMailFrom(from, 0)) << client.ResultString();
    ASSERT_TRUE(client.SendRcptTo("three@example.test"));
    ASSERT_TRUE(client.SendData({"x"}));
    EXPECT_TRUE(client.Quit());
    const auto messages = spool.NewMessages(from);
    ASSERT_EQ(messages.size(), 1u) << c.Name;
    EXPECT_EQ(messages[0].AuthMechanism, c.Name);
    EXPECT_EQ(messages[0].Transport, "plain");
  }
}

// A refused AUTH does not fail Open. The 535 reply is kept in AuthRefusal, and the server then
// refuses MAIL FROM with 530 and the enhanced code 5.7.0, split over EnhCode1..3.
TEST_F(SmtpServerTest, WrongPasswordOpensButMailFromIsRefused) {
  client_.Password = "wrong";
  ASSERT_TRUE(client_.Open());
  EXPECT_FALSE(client_.AuthDone());
  EXPECT_EQ(client_.AuthRefusal().substr(0, 4), "535 ") << client_.AuthRefusal();
  EXPECT_FALSE(client_.SendMailFrom("client-wrong@zel.test", 0));
  EXPECT_EQ(client_.ResultCode(), 530);
  EXPECT_EQ(client_.EnhCode1(), 5);
  EXPECT_EQ(client_.EnhCode2(), 7);
  EXPECT_EQ(client_.EnhCode3(), 0);
  EXPECT_EQ(client_.ResultString().substr(0, 4), "530 ");
  EXPECT_TRUE(client_.Quit());
}

TEST_F(SmtpServerTest, RefusedRecipientFailsAndTheOthersStillReceive) {
  const test::SpoolWatch spool(server_->SpoolDir);
  ASSERT_TRUE(client_.Open());
  ASSERT_TRUE(client_.SendMailFrom("client-refused@zel.test", 0));
  EXPECT_FALSE(client_.SendRcptTo("nobody@refused.invalid"));
  EXPECT_EQ(client_.ResultCode(), 550);
  // The three enhanced-code parts are combined into one number: 5.1.1 gives 5*100 + 1*10 + 1 =
  // 511.
  EXPECT_EQ(client_.EnhCode1() * 100 + client_.EnhCode2() * 10 + client_.EnhCode3(), 511);
  // The failed step leaves the connection usable.
  ASSERT_TRUE(client_.SendRcptTo("four@example.test"));
  ASSERT_TRUE(client_.SendData({"kept"}));
  EXPECT_TRUE(client_.Quit());
  const auto messages = spool.NewMessages("client-refused@zel.test");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].RcptTo, std::vector<std::string>{"four@example.test"});
}

// ---- Scripted peers ----

// Sends `replies[0]` on connect, then one reply per line received; records the lines.
ScriptedPeer::Script Dialogue(std::vector<std::string> replies,
                              std::shared_ptr<std::vector<std::string>> lines) {
  // Reply i answers the i-th line received. Once the replies run out, the script keeps recording
  // lines until the client closes or the peer's wait runs out, so commands after the last reply
  // still land in lines.
  return [replies = std::move(replies), lines](PeerLink& link) {
    // With no replies nothing is sent, nothing is read and lines stays empty.
    if (replies.empty()) return;
    link.Send(replies[0]);
    for (std::size_t i = 1; i < replies.size(); ++i) {
      const std::string line = link.ReadLine();
      // closed is checked before recording because ReadLine returns "" on close, and that must not
      // count as a line.
      if (link.closed()) return;
      lines->push_back(line);
      link.Send(replies[i]);
    }
    while (true) {
      const std::string line = link.ReadLine();
      if (link.closed()) return;
      lines->push_back(line);
    }
  };
}

// The fixed SystemName makes the greeting line predictable as "EHLO client.test". The 2 s Timeout
// keeps a broken dialogue short.
TSmtpClient& Aim(TSmtpClient& client, const ScriptedPeer& peer) {
  client.TargetHost = "127.0.0.1";
  client.TargetPort = peer.Port();
  client.Timeout = 2000;
  client.SystemName = "client.test";
  return client;
}

// PLAIN is tried first and refused with 535. The client then falls back to LOGIN, answering the
// two 334 prompts with one line each. ESMTPcap keeps each capability without its "250-" or "250 "
// prefix and drops the greeting line.
TEST(SmtpClientScripted, CapabilitiesAndPlainFailingFallsBackToLogin) {
  auto lines = std::make_shared<std::vector<std::string>>();
  ScriptedPeer peer(Dialogue({"220 fake ready\r\n",
                              "250-fake greets client.test\r\n250-AUTH LOGIN PLAIN\r\n"
                              "250-STARTTLS\r\n250 SIZE 35882577\r\n",
                              "535 5.7.8 PLAIN refused\r\n", "334 VXNlcm5hbWU6\r\n",
                              "334 UGFzc3dvcmQ6\r\n", "235 2.7.0 ok\r\n", "221 bye\r\n"},
                             lines));
  TSmtpClient client;
  Aim(client, peer);
  client.UserName = "user";
  client.Password = "secret";
  ASSERT_TRUE(client.Open());
  EXPECT_EQ(client.ESMTPcap(),
            (std::vector<std::string>{"AUTH LOGIN PLAIN", "STARTTLS", "SIZE 35882577"}));
  EXPECT_TRUE(client.ESMTPSize());
  EXPECT_EQ(client.MaxSize(), 35882577);
  EXPECT_TRUE(client.AuthDone());
  EXPECT_FALSE(client.Sock().SSL().TlsEnabled());  // AutoTLS is off
  EXPECT_TRUE(client.Quit());
  const std::vector<std::string> expected = {"EHLO client.test", "AUTH PLAIN AHVzZXIAc2VjcmV0",
                                             "AUTH LOGIN",       "dXNlcg==",
                                             "c2VjcmV0",         "QUIT"};
  EXPECT_EQ(*lines, expected);
}

// The advertised mechanisms contain PLAIN and LOGIN only inside longer names, so the lines prove
// the client matched whole words and sent only the XOAUTH2 line.
TEST(SmtpClientScripted, MechanismNamesMatchOnlyAsWholeWords) {
  // XPLAIN and PLAINX are other mechanisms: neither PLAIN nor LOGIN is sent, XOAUTH2 is.
  auto lines = std::make_shared<std::vector<std::string>>();
  ScriptedPeer peer(Dialogue({"220 fake ready\r\n",
                              "250-fake greets client.test\r\n250 AUTH XPLAIN PLAINX LOGINX "
                              "XOAUTH2\r\n",
                              "235 2.7.0 ok\r\n", "221 bye\r\n"},
                             lines));
  TSmtpClient client;
  Aim(client, peer);
  client.UserName = "user";
  client.Password = "token";
  ASSERT_TRUE(client.Open());
  EXPECT_TRUE(client.AuthDone());
  EXPECT_TRUE(client.Quit());
  const std::vector<std::string> expected = {"EHLO client.test", AuthXOAuth2Line("user", "token"),
                                             "QUIT"};
  EXPECT_EQ(*lines, expected);
}

// After the 500 to EHLO, the client sends HELO. Without extensions it skips AUTH despite the
// credentials and STARTTLS despite AutoTLS, and MAIL FROM carries no SIZE even though 1234 is
// passed.
TEST(SmtpClientScripted, EhloRefusedFallsBackToHeloWithoutExtensions) {
  auto lines = std::make_shared<std::vector<std::string>>();
  ScriptedPeer peer(
      Dialogue({"220 old\r\n", "500 what?\r\n", "250 old greets you\r\n", "250 ok\r\n"}, lines));
  TSmtpClient client;
  Aim(client, peer);
  client.UserName = "user";
  client.Password = "secret";
  client.AutoTLS = true;
  ASSERT_TRUE(client.Open());
  EXPECT_FALSE(client.ESMTP());
  EXPECT_TRUE(client.ESMTPcap().empty());
  EXPECT_FALSE(client.AuthDone());
  EXPECT_TRUE(client.SendMailFrom("a@b.test", 1234));
  client.Sock().Disconnect();
  EXPECT_EQ(*lines, (std::vector<std::string>{"EHLO client.test", "HELO client.test",
                                              "MAIL FROM:<a@b.test>"}));
}

// A bare SIZE capability sets ESMTPSize with a MaxSize of 0. With DSN advertised, the notification
// flags add RET=FULL to MAIL FROM and NOTIFY plus ORCPT to RCPT TO, as the expected lines show.
TEST(SmtpClientScripted, EnvelopeCarriesSizeAndDeliveryNotifications) {
  auto lines = std::make_shared<std::vector<std::string>>();
  ScriptedPeer peer(Dialogue(
      {"220 hi\r\n", "250-hi\r\n250-DSN\r\n250 SIZE\r\n", "250 ok\r\n", "250 ok\r\n"}, lines));
  TSmtpClient client;
  Aim(client, peer);
  client.AutoTLS = true;  // no STARTTLS offered: the dialogue stays in clear text
  ASSERT_TRUE(client.Open());
  EXPECT_TRUE(client.ESMTPSize());
  EXPECT_EQ(client.MaxSize(), 0);
  client.DeliveryStatusNotification = dsnSucecess | dsnFailure;
  EXPECT_TRUE(client.SendMailFrom("from@x.test", 4321));
  EXPECT_TRUE(client.SendRcptTo("to@y.test"));
  client.Sock().Disconnect();
  EXPECT_EQ(*lines, (std::vector<std::string>{
                        "EHLO client.test", "MAIL FROM:<from@x.test> SIZE=4321 RET=FULL",
                        "RCPT TO:<to@y.test> NOTIFY=SUCCESS,FAILURE ORCPT=rfc822;to@y.test"}));
}

// Each line starting with a dot gets one more dot, and a lone "." ends the data. The scripted 354
// answers DATA, and 250 answers the end.
TEST(SmtpClientScripted, DataIsDotStuffedAndEndedByALoneDot) {
  auto lines = std::make_shared<std::vector<std::string>>();
  ScriptedPeer peer(Dialogue({"220 hi\r\n", "250 hi\r\n", "354 go\r\n", "250 queued\r\n"}, lines));
  TSmtpClient client;
  Aim(client, peer);
  ASSERT_TRUE(client.Open());
  EXPECT_TRUE(client.SendData({".", ".x", "y"}));
  client.Sock().Disconnect();
  EXPECT_EQ(*lines, (std::vector<std::string>{"EHLO client.test", "DATA", "..", "..x", "y", "."}));
}

// The greeting arrives one byte per send, 1 ms apart, so the reader must join partial reads into
// lines. FullResult keeps both lines and ResultString only the last.
TEST(SmtpClientScripted, ReplySplitByteByByteIsReadWhole) {
  ScriptedPeer peer([](PeerLink& link) {
    for (char c : std::string("220-first\r\n220 2.0.0 second\r\n")) {
      link.Send(std::string(1, c));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    link.ReadUntilClosed();
  });
  TSmtpClient client;
  Aim(client, peer);
  ASSERT_TRUE(client.ConnectServer());
  EXPECT_EQ(client.ReadReply(), 220);
  EXPECT_EQ(client.FullResult(), (std::vector<std::string>{"220-first", "220 2.0.0 second"}));
  EXPECT_EQ(client.ResultString(), "220 2.0.0 second");
  EXPECT_EQ(client.EnhCode1(), 0);  // the enhanced code is read from the first line only
  client.Sock().Disconnect();
}

// Whatever the server sends, the client ends with a result and never crashes or hangs.
TEST(SmtpClientScripted, GarbageRepliesNeverBreakTheClient) {
  // code is what ReadReply must return, and lines is how many entries FullResult must keep.
  struct Case {
    const char* name;
    std::string greeting;
    int code;
    std::size_t lines;
  };
  // Each case breaks a reply differently: bare LF or CR line ends, non-digit bytes, a short code,
  // or a missing final line end. Only the first two still yield 220.
  const std::vector<Case> cases = {
      {"LF only", "220-a\n220 b\n", 220, 2},
      {"CR only", "220-a\r220 b\r", 220, 2},
      // A hyphen in the fourth place continues the reply; the close then ends it with an empty
      // line.
      {"binary", std::string("\x00\xff\x01-\x80\r\n", 7), 0, 2},
      {"short", "22\r\n", 0, 1},
      {"multi-line garbage", "2x0-\x01\x02\r\n~~~-\r\n???\r\n", 0, 3},
      {"ends without line end", "220 no end", 0, 1},
  };
  for (const Case& c : cases) {
    // The script sends the greeting and returns, so the peer closes right after it. c is taken by
    // reference, which holds because the peer's destructor joins its thread at the end of each
    // round.
    ScriptedPeer peer([&c](PeerLink& link) { link.Send(c.greeting); });
    TSmtpClient client;
    Aim(client, peer);
    ASSERT_TRUE(client.ConnectServer()) << c.name;
    EXPECT_EQ(client.ReadReply(), c.code) << c.name;
    EXPECT_EQ(client.FullResult().size(), c.lines) << c.name;
    client.Sock().Disconnect();
  }
}

// The peer sends blocks of continuation lines until sending fails. ReadReply must stop at
// kMaxReplyLines lines and return 0 instead of reading forever.
TEST(SmtpClientScripted, EndlessContinuationLinesAreCutOff) {
  ScriptedPeer peer([](PeerLink& link) {
    std::string block;
    for (int i = 0; i < 1000; ++i) block += "250-more\r\n";
    while (link.Send(block)) {
    }
  });
  TSmtpClient client;
  Aim(client, peer);
  ASSERT_TRUE(client.ConnectServer());
  EXPECT_EQ(client.ReadReply(), 0);
  EXPECT_EQ(client.FullResult().size(), TSmtpClient::kMaxReplyLines);
  client.Sock().Disconnect();
}

// The script reads MAIL FROM and returns, so the peer closes without replying. The step fails with
// no code and empty text, and the socket error reports 10054.
TEST(SmtpClientScripted, ServerClosingMidDialogueFailsTheStep) {
  ScriptedPeer peer([](PeerLink& link) {
    link.Send("220 hi\r\n");
    link.ReadLine();
    link.Send("250 hi\r\n");
    link.ReadLine();  // MAIL FROM: hang up without a word
  });
  TSmtpClient client;
  Aim(client, peer);
  ASSERT_TRUE(client.Open());
  EXPECT_FALSE(client.SendMailFrom("a@b.test", 0));
  EXPECT_EQ(client.ResultCode(), 0);
  EXPECT_EQ(client.ResultString(), "");
  EXPECT_EQ(client.Sock().SocketError(), 10054);
}

// The peer never greets, so Open waits for the greeting only for the 100 ms Timeout. It fails with
// 10060 and no SMTP code.
TEST(SmtpClientScripted, SilentServerTimesOutWith10060) {
  ScriptedPeer peer([](PeerLink& link) { link.ReadUntilClosed(); });
  TSmtpClient client;
  Aim(client, peer);
  client.Timeout = 100;
  EXPECT_FALSE(client.Open());
  EXPECT_EQ(client.Sock().SocketError(), 10060);
  EXPECT_EQ(client.Sock().SocketErrorText(), "Connection timed out");
  EXPECT_EQ(client.ResultCode(), 0);
  client.Sock().Disconnect();
}

// A server that accepts the connection and stays silent during the TLS handshake is given up
// after the client's Timeout even when the socket has no connect timeout of its own (the mail
// component's TimeOut 0 leaves it so, and the client's 60 s then bound the wait).
TEST(SmtpClientScripted, SilentServerDuringTheHandshakeIsBounded) {
  ScriptedPeer peer([](PeerLink& link) { link.ReadUntilClosed(); });
  TSmtpClient client;
  Aim(client, peer);
  client.Timeout = 300;
  client.FullSSL = true;
  ASSERT_EQ(client.Sock().ConnectionTimeout, 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Open());
  // The 3 s limit is far above the 300 ms Timeout and below the peer's 5 s read wait, so passing
  // shows the client's own Timeout ended the handshake.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(client.Sock().SocketError(), 10060);
  EXPECT_EQ(client.Sock().SocketErrorText(), "Connection timed out");
  EXPECT_EQ(client.Sock().ConnectionTimeout, 0);  // the socket's own setting is left as it was
  client.Sock().Disconnect();
}

// A reply trickling in a byte at a time, each byte well within the Timeout, is still bounded as a
// whole by it.
TEST(SmtpClientScripted, ReplyTricklingInByteByByteIsBoundedAsAWhole) {
  // 400 bytes at 20 ms each take about 8 s, far past the 500 ms Timeout. Each single byte still
  // arrives well within it.
  ScriptedPeer peer([](PeerLink& link) {
    const std::string endless = "220-" + std::string(400, 'x');
    for (char c : endless) {
      if (!link.Send(std::string(1, c))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  TSmtpClient client;
  Aim(client, peer);
  client.Timeout = 500;
  ASSERT_TRUE(client.ConnectServer());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client.ReadReply(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(client.Sock().SocketError(), 10060);
  client.Sock().Disconnect();
}

// The connect fails before any reply can arrive, so only the socket error is set and FullResult
// stays empty.
TEST(SmtpClientScripted, EmptyPortFailsWithoutAnyReply) {
  TSmtpClient client;
  client.TargetPort = "";
  EXPECT_FALSE(client.Open());
  EXPECT_NE(client.Sock().SocketError(), 0);
  EXPECT_TRUE(client.FullResult().empty());
}

TEST(SmtpClientScripted, RefusedPortGives10061) {
  TSmtpClient client;
  // The port was bound once and then released, so nothing listens there and the connect is
  // refused.
  client.TargetPort = test::UnusedLoopbackPort();
  EXPECT_FALSE(client.Open());
  EXPECT_EQ(client.Sock().SocketError(), 10061);
  EXPECT_EQ(client.Sock().SocketErrorText(), "Connection refused");
}

// Nothing is set here, so each check pins a value the constructor chose.
TEST(SmtpClientScripted, DefaultsAfterConstruction) {
  TSmtpClient client;
  EXPECT_EQ(client.TargetHost, "127.0.0.1");
  EXPECT_EQ(client.TargetPort, "25");
  EXPECT_EQ(client.IPInterface, "0.0.0.0");
  EXPECT_EQ(client.Timeout, 60000);
  EXPECT_EQ(client.SystemName, TBlockingSocket::LocalHostName());
  EXPECT_FALSE(client.AutoTLS);
  EXPECT_FALSE(client.FullSSL);
  EXPECT_EQ(client.DeliveryStatusNotification, 0u);
  EXPECT_TRUE(client.Sock().ConvertLineEnd);
  // The socket's Owner points back at the client that holds it.
  EXPECT_EQ(client.Sock().Owner, &client);
  EXPECT_NE(client.Sock().SSL().Description(), "Without SSL support");
}

}  // namespace
}  // namespace zel
