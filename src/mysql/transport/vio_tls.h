// TLS over the TCP transport, through OpenSSL 3 (linked at build time). Until `StartTLS` runs the
// stream is plain TCP; `StartTLS` (called by the handshake with the socket connected) runs the TLS
// client handshake and from then on reads and writes go through TLS. TLS 1.2 or newer is
// negotiated; the server certificate is not verified (the CA file is loaded as a verify location,
// falling back to the default paths). A failed TLS setup or handshake raises EMySqlException with
// the client error CR_SSL_CONNECTION_ERROR and a text saying why (OpenSSL's reason when it gives
// one, else "the TLS handshake failed" or "the connection closed during the TLS handshake"), and
// leaves no TLS connection behind.
#pragma once

#include <string>

#include "mysql/transport/vio_tcp.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace zel {

class TMySqlVioTcpSSL : public TMySqlVioTcp {
 public:
  TMySqlVioTcpSSL(std::string host, std::string key_file, std::string cert_file,
                  std::string ca_file, std::string ca_path, std::string cipher, int port);
  ~TMySqlVioTcpSSL() override;

  void StartTLS();
  bool TlsActive() const { return tls_active_; }

  size_t ReadRaw(uint8_t* buffer, size_t count) override;
  size_t WriteRaw(const uint8_t* buffer, size_t count) override;
  void Close() override;

 private:
  void BuildContext();
  void FreeTls();
  std::string key_file_, cert_file_, ca_file_, ca_path_, cipher_;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  bool tls_active_ = false;
};

}  // namespace zel
