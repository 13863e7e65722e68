// The blocking socket against scripted loopback peers: connect errors with their Windows numbers
// and texts, line receives with their buffering and line-end rules, the bound on endless lines,
// timeouts, chunked sends, and the heartbeat's stop request.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mail/block_socket.h"
#include "mail/socket_error_text.h"
#include "mail/socket_line_end.h"
#include "smtp_fake_peer.h"

namespace zel {
namespace {

using test::PeerLink;
using test::ScriptedPeer;

// Known codes map to fixed texts and 0 maps to the empty text. Any other code, negatives included,
// gets the "Other Winsock error (n)" form.
TEST(SocketErrorText, NumbersHaveTheirFixedTexts) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, ""},
      {10054, "Connection reset by peer"},
      {10055, "No Buffer space available"},
      {10059, "Too many references:can't splice"},
      {10060, "Connection timed out"},
      {10061, "Connection refused"},
      {10091, "Network subsystem is unusable"},
      {11001, "Host not found"},
      {11004, "Valid name, no data record of requested type"},
      {10000, "Other Winsock error (10000)"},
      {-1, "Other Winsock error (-1)"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(GetErrorDesc(code), text) << code;
}

TEST(SocketLineEnd, FindsTheFirstEndOfEitherMode) {
  struct Case {
    std::string data;
    bool convert;
    bool found;
    std::size_t position, length;
    bool lone_cr, lone_lf;
  };
  // With conversion, CR LF, LF CR, a lone CR and a lone LF all end a line. A lone one at the very
  // end of the data is flagged, since its partner may come in the next packet. Without conversion
  // only the given "\r\n" counts, so "abc\ndef\r\n" ends at 7.
  const std::vector<Case> cases = {
      {"abc\r\ndef", true, true, 3, 2, false, false},
      {"abc\n\rdef", true, true, 3, 2, false, false},
      {"abc\ndef", true, true, 3, 1, false, false},
      {"abc\rdef", true, true, 3, 1, false, false},
      {"abc\r", true, true, 3, 1, true, false},
      {"abc\n", true, true, 3, 1, false, true},
      {"abc", true, false, 0, 0, false, false},
      {"abc\ndef\r\n", false, true, 7, 2, false, false},
      {"abc\n", false, false, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    const TLineEnd end = FindLineEnd(c.data, c.convert, "\r\n");
    EXPECT_EQ(end.Found, c.found) << c.data;
    // Position, Length and the flags are only checked when an end was found.
    if (!c.found) continue;
    EXPECT_EQ(end.Position, c.position) << c.data;
    EXPECT_EQ(end.Length, c.length) << c.data;
    EXPECT_EQ(end.LoneCrAtEnd, c.lone_cr) << c.data;
    EXPECT_EQ(end.LoneLfAtEnd, c.lone_lf) << c.data;
  }
}

TEST(BlockSocketConnect, RefusedPortGives10061WithAndWithoutTimeout) {
  const std::string port = test::UnusedLoopbackPort();
  // Connecting without a timeout and with one must give the same refusal code and text.
  for (int timeout : {0, 2000}) {
    TBlockingSocket sock;
    sock.ConnectionTimeout = timeout;
    sock.ConnectSocket("127.0.0.1", port);
    EXPECT_EQ(sock.SocketError(), 10061) << "timeout " << timeout;
    EXPECT_EQ(sock.SocketErrorText(), "Connection refused");
  }
}

// Only a nonzero code and some text are required, not a particular number.
TEST(BlockSocketConnect, EmptyPortNeverConnects) {
  TBlockingSocket sock;
  sock.ConnectSocket("127.0.0.1", "");
  EXPECT_NE(sock.SocketError(), 0);
  EXPECT_FALSE(sock.SocketErrorText().empty());
}

TEST(BlockSocketConnect, UnknownHostGivesResolverError) {
  TBlockingSocket sock;
  // The .invalid domain is reserved and never resolves, so a resolver code from 11001 to 11004 is
  // expected.
  sock.ConnectSocket("no-such-host.invalid", "25");
  EXPECT_GE(sock.SocketError(), 11001);
  EXPECT_LE(sock.SocketError(), 11004);
}

TEST(BlockSocketConnect, RaiseExceptThrowsWithTheFormattedMessage) {
  TBlockingSocket sock;
  // With RaiseExcept a failure throws EBlockSocketError carrying the code and text, and what()
  // joins them as "TCP/IP Socket error 10061: Connection refused".
  sock.RaiseExcept = true;
  try {
    sock.ConnectSocket("127.0.0.1", test::UnusedLoopbackPort());
    FAIL() << "no exception";
  } catch (const EBlockSocketError& e) {
    EXPECT_EQ(e.ErrorCode, 10061);
    EXPECT_EQ(e.ErrorMessage, "Connection refused");
    EXPECT_STREQ(e.what(), "TCP/IP Socket error 10061: Connection refused");
  }
}

TEST(BlockSocketConnect, BindLocalWildcardOnANewSocketDoesNothing) {
  TBlockingSocket sock;
  int reports = 0;
  sock.OnStatus = [&](TBlockingSocket&, THookSocketReason, const std::string&) { ++reports; };
  // On a socket not yet created, binding the wildcard address with port 0 creates nothing, sets no
  // error and sends no status report.
  sock.BindLocal("0.0.0.0", "0");
  EXPECT_EQ(sock.SocketError(), 0);
  EXPECT_LT(sock.Socket(), 0);
  EXPECT_EQ(reports, 0);
}

TEST(BlockSocketConnect, StatusReportsTheDialogueSteps) {
  ScriptedPeer peer([](PeerLink& link) { link.ReadUntilClosed(); });
  TBlockingSocket sock;
  std::vector<std::pair<THookSocketReason, std::string>> reports;
  sock.OnStatus = [&](TBlockingSocket&, THookSocketReason reason, const std::string& value) {
    reports.emplace_back(reason, value);
  };
  sock.ConnectSocket("127.0.0.1", peer.Port());
  ASSERT_EQ(sock.SocketError(), 0);
  // A connect reports exactly four steps: resolving begin and end with "host:port", socket
  // creation with the family, then the connect itself.
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].first, THookSocketReason::HR_ResolvingBegin);
  EXPECT_EQ(reports[0].second, "127.0.0.1:" + peer.Port());
  EXPECT_EQ(reports[1].first, THookSocketReason::HR_ResolvingEnd);
  EXPECT_EQ(reports[1].second, "127.0.0.1:" + peer.Port());
  EXPECT_EQ(reports[2].first, THookSocketReason::HR_SocketCreate);
  EXPECT_EQ(reports[2].second, "IPv4");
  EXPECT_EQ(reports[3].first, THookSocketReason::HR_Connect);
  // Disconnect adds a close report and leaves no socket handle.
  sock.Disconnect();
  EXPECT_EQ(reports.back().first, THookSocketReason::HR_SocketClose);
  EXPECT_LT(sock.Socket(), 0);
}

TEST(BlockSocketReceive, SecondBufferedLineComesWithoutTouchingTheNetwork) {
  ScriptedPeer peer([](PeerLink& link) {
    link.Send("one\r\ntwo\r\n");
    link.ReadUntilClosed();
  });
  TBlockingSocket sock;
  sock.ConnectSocket("127.0.0.1", peer.Port());
  ASSERT_EQ(sock.SocketError(), 0);
  // Wait for both lines to be there before the first receive, so they arrive as one packet.
  std::string first;
  while (sock.PendingBytes() < 10) sock.WaitReadable(1000);
  first = sock.ReceiveLine(2000);
  EXPECT_EQ(first, "one");
  // What follows the first line stays in Buffer. RecvBytes staying the same proves the second line
  // was served from there.
  EXPECT_EQ(sock.Buffer(), "two\r\n");
  const auto received = sock.RecvBytes();
  EXPECT_EQ(sock.ReceiveLine(2000), "two");
  EXPECT_EQ(sock.RecvBytes(), received);
  EXPECT_EQ(sock.SocketError(), 0);
}

TEST(BlockSocketReceive, LoneCrAtPacketEndAndLfInTheNextMakeOneLine) {
  ScriptedPeer peer([](PeerLink& link) {
    link.Send("abc\r");
    link.ReadLine();  // the client's go-ahead, so the LF arrives in a packet of its own
    link.Send("\ndef\r\n");
    link.ReadUntilClosed();
  });
  TBlockingSocket sock;
  // The CR ends "abc" at once. The LF arriving in the next packet completes that line end instead
  // of making an empty line, so the next line is "def".
  sock.ConvertLineEnd = true;
  sock.ConnectSocket("127.0.0.1", peer.Port());
  EXPECT_EQ(sock.ReceiveLine(2000), "abc");
  sock.SendText("go\r\n");
  EXPECT_EQ(sock.ReceiveLine(2000), "def");
  EXPECT_EQ(sock.SocketError(), 0);
}

TEST(BlockSocketReceive, LineEndsAreConvertedOnlyWhenAsked) {
  ScriptedPeer peer([](PeerLink& link) {
    link.Send("a\nb\r\n");
    link.ReadUntilClosed();
  });
  TBlockingSocket sock;
  sock.ConnectSocket("127.0.0.1", peer.Port());
  // Without conversion the lone LF is line content; only CR LF ends the line.
  EXPECT_EQ(sock.ReceiveLine(2000), "a\nb");
}

TEST(BlockSocketReceive, PeerClosingWhileALineIsAwaitedGives10054) {
  ScriptedPeer peer([](PeerLink& link) { link.Send("partial line"); });
  TBlockingSocket sock;
  sock.ConvertLineEnd = true;
  sock.ConnectSocket("127.0.0.1", peer.Port());
  // The peer closes without a line end: the receive returns empty with 10054, and the partial data
  // stays in Buffer.
  EXPECT_EQ(sock.ReceiveLine(2000), "");
  EXPECT_EQ(sock.SocketError(), 10054);
  EXPECT_EQ(sock.SocketErrorText(), "Connection reset by peer");
  EXPECT_EQ(sock.Buffer(), "partial line");
}

TEST(BlockSocketReceive, SilentPeerGives10060AfterTheTimeout) {
  ScriptedPeer peer([](PeerLink& link) { link.ReadUntilClosed(); });
  TBlockingSocket sock;
  sock.ConnectSocket("127.0.0.1", peer.Port());
  // Nothing arrives within 50 ms, so the receive gives up with 10060.
  EXPECT_EQ(sock.ReceiveLine(50), "");
  EXPECT_EQ(sock.SocketError(), 10060);
  EXPECT_EQ(sock.SocketErrorText(), "Connection timed out");
}

// A peer that never ends its line must not make the client buffer grow without limit: the line
// receive stops with 10055 at MaxLineLength, or at the default bound when that is 0.
TEST(BlockSocketReceive, EndlessLineStopsAtTheLineBound) {
  for (int max_line : {0, 5000}) {
    ScriptedPeer peer([](PeerLink& link) {
      const std::string block(65536, 'A');
      // The peer keeps sending until Send fails, so the data never holds a line end.
      while (link.Send(block)) {
      }
    });
    TBlockingSocket sock;
    sock.ConvertLineEnd = true;
    sock.MaxLineLength = max_line;
    sock.ConnectSocket("127.0.0.1", peer.Port());
    EXPECT_EQ(sock.ReceiveLine(2000), "") << max_line;
    EXPECT_EQ(sock.SocketError(), 10055) << max_line;
    // The last chunk read carries Buffer past the bound, but by no more than kMaxReceiveChunk. For
    // a bound of 5000 that means between 5001 and 5000 plus kMaxReceiveChunk bytes.
    const std::size_t bound = max_line > 0
                                  ? static_cast<std::size_t>(max_line)
                                  : static_cast<std::size_t>(TBlockingSocket::kDefaultLineLimit);
    EXPECT_GT(sock.Buffer().size(), bound);
    EXPECT_LE(sock.Buffer().size(), bound + TBlockingSocket::kMaxReceiveChunk);
    sock.Disconnect();
  }
}

TEST(BlockSocketReceive, ReceiveUntilFindsATerminatorSplitAcrossPackets) {
  ScriptedPeer peer([](PeerLink& link) {
    // The pause makes the terminator arrive split into "<EN" and "D>". ReceiveUntil returns what
    // precedes it, drops the terminator and keeps "tail" buffered.
    link.Send("head<EN");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    link.Send("D>tail");
    link.ReadUntilClosed();
  });
  TBlockingSocket sock;
  sock.ConnectSocket("127.0.0.1", peer.Port());
  EXPECT_EQ(sock.ReceiveUntil(2000, "<END>"), "head");
  EXPECT_EQ(sock.SocketError(), 0);
  EXPECT_EQ(sock.Buffer(), "tail");
}

TEST(BlockSocketSend, SendsAreCutIntoChunks) {
  ScriptedPeer peer([](PeerLink& link) { link.ReadUntilClosed(); });
  std::string payload;
  for (int i = 0; i < 5000; ++i) payload.push_back(static_cast<char>('a' + i % 26));
  {
    TBlockingSocket sock;
    // With chunks of 1000, the 5000-byte payload goes out as five writes, each reported as "1000".
    // SendText and SentBytes still count all 5000 bytes.
    sock.SendMaxChunk = 1000;
    std::vector<std::string> counts;
    sock.OnStatus = [&](TBlockingSocket&, THookSocketReason reason, const std::string& value) {
      if (reason == THookSocketReason::HR_WriteCount) counts.push_back(value);
    };
    sock.ConnectSocket("127.0.0.1", peer.Port());
    EXPECT_EQ(sock.SendText(payload), 5000);
    EXPECT_EQ(counts, std::vector<std::string>(5, "1000"));
    EXPECT_EQ(sock.SentBytes(), 5000u);
    sock.Disconnect();
  }
  // The peer's thread ends after the close; its record is complete once the peer is gone.
  std::vector<std::string> received;
  // Polls for up to 200 rounds of 10 ms; the peer must have received the payload as one complete
  // record.
  for (int i = 0; i < 200 && (received = peer.Received()).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], payload);
}

TEST(BlockSocketWait, HeartbeatStopFlagEndsAWaitEarly) {
  ScriptedPeer peer([](PeerLink& link) { link.ReadUntilClosed(); });
  TBlockingSocket sock;
  sock.ConnectSocket("127.0.0.1", peer.Port());
  sock.HeartbeatRate = 5;
  int beats = 0;
  sock.OnHeartbeat = [&](TBlockingSocket& s) {
    // Raising StopFlag on the third beat ends a wait with no timeout (-1) early, and the wait
    // returns false. The flag is clear again by the time the wait returns.
    if (++beats == 3) s.StopFlag = true;
  };
  EXPECT_FALSE(sock.WaitReadable(-1));
  EXPECT_EQ(beats, 3);
  EXPECT_FALSE(sock.StopFlag);
}

}  // namespace
}  // namespace zel
