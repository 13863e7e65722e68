// TLS on the blocking socket: the implicit-TLS port of the SMTP test server (certificate signed by
// the test CA), an in-process TLS peer with a self-signed expired certificate, a peer that never
// answers the handshake, and the plug-in used when no TLS library is registered.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "mail/block_socket.h"
#include "mail/tls_openssl.h"
#include "smtp_fake_peer.h"
#include "support/test_services.h"

namespace zel {
namespace {

using test::PeerLink;
using test::ScriptedPeer;

// A server context whose certificate is self-signed and expired a day ago.
std::shared_ptr<SSL_CTX> ExpiredSelfSignedServerContext() {
  // A fresh P-256 key per call. Version 2 is X.509 v3, the field being zero-based.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
  // With 86400 seconds a day, the certificate was valid from 30 days back until yesterday, so it
  // is already expired at the handshake.
  X509_gmtime_adj(X509_getm_notBefore(cert), -30L * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert), -1L * 86400);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("expired.test"), -1, -1, 0);
  // The issuer is the subject itself and the key signs its own certificate, which makes it
  // self-signed.
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  X509_sign(cert, key, EVP_sha256());
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(context, cert);
  SSL_CTX_use_PrivateKey(context, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  // SSL_CTX_free is the deleter, so the context lives as long as any copy, including the one
  // captured by the peer's lambda.
  return std::shared_ptr<SSL_CTX>(context, &SSL_CTX_free);
}

class TlsSocketTest : public ::testing::Test {
 protected:
  // The OpenSSL plug-in is registered before each case, so every socket built in the case gets it.
  void SetUp() override { UseOpenSslTls(); }
};

TEST_F(TlsSocketTest, ImplicitTlsWithTheTestServer) {
  const auto& smtp = test::SmtpServer();
  TTcpBlockingSocket sock;
  sock.ConvertLineEnd = true;
  sock.ConnectSocket(smtp.Host, std::to_string(smtp.TlsPort));
  ASSERT_EQ(sock.SocketError(), 0);
  sock.StartClientTls();
  ASSERT_EQ(sock.SocketError(), 0) << sock.SocketErrorText();
  EXPECT_TRUE(sock.SSL().TlsEnabled());
  // ConvertLineEnd strips the line end. The first four characters check both the code and the
  // blank that marks a final reply line.
  EXPECT_EQ(sock.ReceiveLine(5000).substr(0, 4), "220 ");
  sock.SendText("QUIT\r\n");
  EXPECT_EQ(sock.ReceiveLine(5000).substr(0, 4), "221 ");
  // The server ends TLS after its 221: no data comes any more, and the close is reported.
  EXPECT_EQ(sock.ReceiveLine(5000), "");
  EXPECT_EQ(sock.SocketError(), 10054);
  sock.Disconnect();
  // Disconnect also drops the TLS state, so TlsEnabled reads false again.
  EXPECT_FALSE(sock.SSL().TlsEnabled());
}

TEST_F(TlsSocketTest, VerificationAcceptsTheTestCaAndRefusesWithoutIt) {
  const auto& smtp = test::SmtpServer();
  {
    TTcpBlockingSocket sock;
    sock.SSL().VerifyCert = true;
    sock.SSL().CertCAFile = smtp.CaFile;
    sock.ConnectSocket(smtp.Host, std::to_string(smtp.TlsPort));
    sock.StartClientTls();
    EXPECT_EQ(sock.SocketError(), 0) << sock.SocketErrorText();
  }
  {
    TTcpBlockingSocket sock;
    sock.SSL().VerifyCert = true;
    sock.ConnectSocket(smtp.Host, std::to_string(smtp.TlsPort));
    sock.StartClientTls();
    // Without the test CA the handshake fails as a socket error whose text is the TLS library's
    // own, mentioning the certificate. TLS is left off.
    EXPECT_EQ(sock.SocketError(), 10091);
    EXPECT_NE(sock.SSL().TlsError(), 0);
    EXPECT_EQ(sock.SocketErrorText(), sock.SSL().TlsErrorText());
    EXPECT_NE(sock.SocketErrorText().find("certificate"), std::string::npos)
        << sock.SocketErrorText();
    EXPECT_FALSE(sock.SSL().TlsEnabled());
  }
}

TEST_F(TlsSocketTest, SelfSignedExpiredCertificateIsAcceptedWithoutVerification) {
  const auto context = ExpiredSelfSignedServerContext();
  ScriptedPeer peer(
      [context](PeerLink& link) {
        SSL* ssl = SSL_new(context.get());
        SSL_set_fd(ssl, link.fd());
        // The server side writes its 22-byte greeting (4 + 8 + 4 + 4 + CR LF) and then reads until
        // the client closes, so it does not end the link before the client has read.
        if (SSL_accept(ssl) == 1) {
          SSL_write(ssl, "220 expired but fine\r\n", 22);
          char buffer[256];
          while (SSL_read(ssl, buffer, sizeof buffer) > 0) {
          }
        }
        SSL_free(ssl);
      },
      2);
  {
    TTcpBlockingSocket sock;
    sock.ConvertLineEnd = true;
    sock.ConnectionTimeout = 5000;
    sock.ConnectSocket("127.0.0.1", peer.Port());
    // Without VerifyCert neither the expiry nor the self-signing stops the handshake.
    sock.StartClientTls();
    ASSERT_EQ(sock.SocketError(), 0) << sock.SocketErrorText();
    EXPECT_EQ(sock.ReceiveLine(5000), "220 expired but fine");
    sock.Disconnect();
  }
  {
    TTcpBlockingSocket sock;
    sock.SSL().VerifyCert = true;
    sock.ConnectSocket("127.0.0.1", peer.Port());
    // The same peer with verification on and no CA file fails like the CA-less case above.
    sock.StartClientTls();
    EXPECT_EQ(sock.SocketError(), 10091);
    sock.Disconnect();
  }
}

TEST_F(TlsSocketTest, HandshakeWithAPeerThatNeverAnswersEndsAtTheConnectionTimeout) {
  // The peer reads but never writes, so the client's hello is never answered. The 100 ms
  // ConnectionTimeout also bounds the handshake.
  ScriptedPeer peer([](PeerLink& link) { link.ReadUntilClosed(); });
  TTcpBlockingSocket sock;
  sock.ConnectionTimeout = 100;
  sock.ConnectSocket("127.0.0.1", peer.Port());
  ASSERT_EQ(sock.SocketError(), 0);
  sock.StartClientTls();
  EXPECT_EQ(sock.SocketError(), 10060);
  EXPECT_EQ(sock.SocketErrorText(), "Connection timed out");
  EXPECT_FALSE(sock.SSL().TlsEnabled());
  sock.Disconnect();
}

TEST(TlsNone, EveryOperationFailsWithItsText) {
  const TTlsPluginClass registered = GetTlsPluginClass();
  // The plug-in is chosen when the socket is built. This socket keeps the no-TLS plug-in even
  // though the registration is restored at once for other cases.
  SetTlsPluginClass(nullptr);  // back to the plug-in without TLS
  TTcpBlockingSocket sock;
  SetTlsPluginClass(registered);
  EXPECT_EQ(sock.SSL().Description(), "Without SSL support");
  ScriptedPeer peer([](PeerLink& link) { link.ReadUntilClosed(); });
  sock.ConnectSocket("127.0.0.1", peer.Port());
  sock.StartClientTls();
  EXPECT_EQ(sock.SocketError(), 10091);
  // -1 marks the missing plug-in, not a code from a TLS library.
  EXPECT_EQ(sock.SSL().TlsError(), -1);
  EXPECT_EQ(sock.SocketErrorText(), "SSL/TLS support is not compiled!");
  sock.Disconnect();
}

}  // namespace
}  // namespace zel
