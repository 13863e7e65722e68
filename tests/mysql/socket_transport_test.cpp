// The socket transport's gathered write over a real socket pair: a command's header and its
// argument sent without joining them arrive whole and in order when the socket takes them a piece
// at a time (a small send buffer, a slow reader, a write limit that cuts even the header), and a
// peer that goes away ends the write short with the reason kept.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "mysql/transport/vio_socket.h"

namespace zel {
namespace {

// One end of a socket pair as a transport, with the write limit a variant would give it.
class PairVio : public TMySqlVioSocket {
 public:
  PairVio(int socket, size_t max_write) : TMySqlVioSocket(5, max_write) {
    zero_transfer_pause_ms_ = 0;
    TMySqlVio::Connect();
    Adopt(socket);
  }
};

struct SocketPair {
  SocketPair() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const int small = 4096;
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  ~SocketPair() {
    if (ends[1] >= 0) ::close(ends[1]);
  }
  // Reads everything until the other end closes, a few bytes at a time.
  std::vector<uint8_t> ReadAll() const {
    std::vector<uint8_t> got;
    uint8_t piece[1000];
    for (;;) {
      const ssize_t n = ::recv(ends[1], piece, sizeof piece, 0);
      if (n <= 0) break;
      got.insert(got.end(), piece, piece + n);
    }
    return got;
  }
  int ends[2] = {-1, -1};
};

std::vector<uint8_t> Bytes(size_t count, uint8_t seed) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(seed + i * 13);
  return out;
}

TEST(SocketTransport, GatheredWriteArrivesWholeWhenTheSocketTakesItInPieces) {
  const std::vector<uint8_t> head = {7, 0, 0, 0, 3};
  for (size_t max_write : {SIZE_MAX, size_t{3}, size_t{1000}, size_t{65535}}) {
    for (size_t body_size : {size_t{0}, size_t{10}, size_t{200000}}) {
      SocketPair pair;
      const std::vector<uint8_t> body = Bytes(body_size, static_cast<uint8_t>(max_write));
      std::vector<uint8_t> received;
      std::thread reader([&] { received = pair.ReadAll(); });
      size_t sent = 0;
      {
        PairVio vio(pair.ends[0], max_write);
        sent = vio.WriteGathered(head.data(), head.size(), body.data(), body.size());
        EXPECT_EQ(vio.LastError(), "");
      }  // closing the transport ends the reader
      reader.join();
      std::vector<uint8_t> expected = head;
      expected.insert(expected.end(), body.begin(), body.end());
      EXPECT_EQ(sent, expected.size()) << max_write << " " << body_size;
      EXPECT_TRUE(received == expected) << max_write << " " << body_size;
    }
  }
}

TEST(SocketTransport, GatheredWriteToAPeerThatLeftEndsShortWithTheReason) {
  SocketPair pair;
  ::close(pair.ends[1]);
  pair.ends[1] = -1;
  PairVio vio(pair.ends[0], SIZE_MAX);
  const std::vector<uint8_t> head = {7, 0, 0, 0, 3};
  const std::vector<uint8_t> body = Bytes(100, 1);
  EXPECT_LT(vio.WriteGathered(head.data(), head.size(), body.data(), body.size()),
            head.size() + body.size());
  EXPECT_NE(vio.LastError().find("Socket error on write"), std::string::npos) << vio.LastError();
  vio.Close();
  EXPECT_EQ(vio.WriteGathered(head.data(), head.size(), body.data(), body.size()), 0u);
}

}  // namespace
}  // namespace zel
