// TLS over the TCP transport, through OpenSSL 3 (linked at build time). Until `StartTLS` runs the
// stream is plain TCP; `StartTLS` (called by the handshake with the socket connected) runs the TLS
// client handshake and from then on reads and writes go through TLS. TLS 1.2 or newer is
// negotiated.
//
// The server is authenticated unless the settings turn that off (`TTlsSettings`):
// - with a fingerprint pin, the certificate's SHA-256 digest must equal it (a self-signed server's
//   certificate; chain and name are then not looked at);
// - otherwise the chain must verify against the CA file or directory given, or the system's store
//   when none is, and the certificate must be made for the host name (or IP address) connected to.
// `ServerAuthenticated()` says whether that happened. A client key is read without ever asking for
// a pass phrase: an encrypted key is refused.
//
// Every wait of the handshake is a socket wait (mysql/transport/vio_socket.h): it ends at the
// timeout or at the login's deadline, whatever the peer's pace. A failed TLS setup or handshake
// raises EMySqlException with the client error CR_SSL_CONNECTION_ERROR and a text saying why
// (OpenSSL's or the verification's reason when there is one, else "the TLS handshake failed" or
// "the connection closed during the TLS handshake"), and leaves no TLS connection behind.
#pragma once

#include <string>

#include "mysql/transport/vio_tcp.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace zel {

struct TTlsSettings {
  std::string KeyFile, CertFile;  // the client's own certificate, when the server asks for one
  std::string CaFile, CaPath;     // trusted CAs; both empty: the system's store
  std::string Cipher;             // OpenSSL cipher list; empty: OpenSSL's default
  bool VerifyServer = true;       // off: TLS without authenticating the server (said so by callers)
  // SHA-256 of the server certificate (DER), 64 hexadecimal digits, colons allowed; not empty:
  // the certificate must have it, in place of chain and name checks.
  std::string Fingerprint;
};

class TMySqlVioTcpSSL : public TMySqlVioTcp {
 public:
  TMySqlVioTcpSSL(std::string host, TTlsSettings settings, int port);
  ~TMySqlVioTcpSSL() override;

  void StartTLS();

  size_t ReadRaw(uint8_t* buffer, size_t count) override;
  size_t WriteRaw(const uint8_t* buffer, size_t count) override;
  // Gathered as plain TCP; under TLS joined as TMySqlVio does (one TLS record for a short command).
  size_t WriteGathered(const uint8_t* head, size_t head_count, const uint8_t* body,
                       size_t body_count) override;
  void Close() override;

 private:
  // Keeps what ended a failed TLS read or write (`reason` from SSL_get_error) in LastError().
  void NoteTlsFailure(const char* what, int reason, int saved_errno);
  void BuildContext();
  void FreeTls();
  void CheckPinnedFingerprint();
  static int BioWrite(BIO* bio, const char* data, int size);
  static int BioRead(BIO* bio, char* data, int size);
  std::string host_;
  TTlsSettings settings_;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  bool tls_active_ = false;
};

// The SHA-256 fingerprint as 64 lower-case hexadecimal digits, without colons or spaces; empty
// when `text` is no such fingerprint.
std::string NormalizedFingerprint(const std::string& text);

}  // namespace zel
