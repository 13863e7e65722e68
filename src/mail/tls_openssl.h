// The TLS plug-in over OpenSSL 3 (linked at build time), client side only.
//
// `UseOpenSslTls()` registers TTlsOpenSsl as the process-wide plug-in class, so sockets created
// afterwards speak TLS through it; the SMTP client calls it on construction. Defaults: the
// version-flexible method, cipher list "DEFAULT", no certificate verification (a self-signed or
// expired server certificate is accepted while `VerifyCert` is false), no client certificate and no
// server name unless `SNIHost` is set. Library errors are recorded as the first queued OpenSSL
// error code and its text; a failed handshake leaves the plug-in prepared but not active.
#pragma once

#include <string>

#include "mail/tls_plugin.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace zel {

class TTlsOpenSsl : public TTlsPlugin {
 public:
  explicit TTlsOpenSsl(TTcpBlockingSocket& socket);
  ~TTlsOpenSsl() override;

  std::string Description() const override;
  bool Connect() override;
  int Send(const char* data, int length) override;
  int Recv(char* buffer, int length) override;
  int WaitingData() override;
  bool Shutdown() override;

 private:
  bool PrepareContext();
  bool LoadKeyMaterial();
  void RecordLibraryError();
  void FreeObjects();
  bool ClientHandshakeWithTimeout(int timeout_ms);

  SSL_CTX* context_ = nullptr;
  SSL* connection_ = nullptr;
};

// Makes TTlsOpenSsl the plug-in class of new sockets (idempotent, thread-safe).
void UseOpenSslTls();

// Sets up OpenSSL's process-wide state now (idempotent, thread-safe). OpenSSL frees that state at
// process exit; whatever is registered for process exit after this call (for example the owner of
// background threads that use TLS) is therefore torn down before OpenSSL is.
void InitOpenSslLibrary();

}  // namespace zel
