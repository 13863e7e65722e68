// The TLS plug-in interface of the blocking socket, and the plug-in used when no TLS library is
// registered.
//
// A TTcpBlockingSocket owns one plug-in object, created when the socket is created from the
// process-wide plug-in class (`SetTlsPluginClass`). The socket calls the plug-in for the client
// handshake, for sending and receiving while TLS is active, for the count of decrypted bytes
// waiting, and for the shutdown. No plug-in operation raises: each returns a count or a success
// flag and records `TlsError`/`TlsErrorText`; the socket then reports error 10091 with that text.
// `TTlsNone` fails every operation with -1 "SSL/TLS support is not compiled!".
// A plug-in object serves one socket and one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zel {

class TTcpBlockingSocket;

enum class TSSLType {
  LT_all,
  LT_SSLv2,
  LT_SSLv3,
  LT_TLSv1,
  LT_TLSv1_1,
  LT_TLSv1_2,
  LT_TLSv1_3,
  LT_SSHv2
};

class TTlsPlugin {
 public:
  explicit TTlsPlugin(TTcpBlockingSocket& socket) : socket_(socket) {}
  virtual ~TTlsPlugin() = default;
  TTlsPlugin(const TTlsPlugin&) = delete;
  TTlsPlugin& operator=(const TTlsPlugin&) = delete;

  // Settings for the next handshake (defaults below).
  TSSLType SSLType = TSSLType::LT_all;
  std::string KeyPassword;
  std::string Username;
  std::string Password;
  std::string Ciphers;
  std::string CertificateFile;
  std::string PrivateKeyFile;
  std::string Certificate;  // DER bytes
  std::string PrivateKey;   // DER bytes
  std::string PFX;          // PKCS#12 bytes
  std::string PFXfile;
  std::string TrustCertificateFile;
  std::string TrustCertificate;
  std::string CertCA;
  std::string CertCAFile;
  bool VerifyCert = false;
  std::string SSHChannelType;
  std::string SSHChannelArg1;
  std::string SSHChannelArg2;
  int CertComplianceLevel = -1;
  // Extra acceptance test after a verified handshake.
  std::function<bool(TTlsPlugin&)> OnVerifyCert;
  std::string SNIHost;

  bool TlsEnabled() const { return tls_enabled_; }
  int TlsError() const { return tls_error_; }
  const std::string& TlsErrorText() const { return tls_error_text_; }
  // True when the last Connect gave up because the peer did not answer within the wait.
  bool HandshakeTimedOut() const { return handshake_timed_out_; }
  TTcpBlockingSocket& Socket() { return socket_; }
  // The peer ended TLS (its close-notify arrived); no more data will come on this connection.
  bool PeerClosed() const { return peer_closed_; }

  // The plug-in's name.
  virtual std::string Description() const = 0;
  // Client handshake over the socket's connected descriptor; true when TLS is active.
  virtual bool Connect() = 0;
  // Encrypts and sends; the count sent, or <= 0 with TlsError set on failure.
  virtual int Send(const char* data, int length) = 0;
  // Receives decrypted bytes: > 0 the count; 0 when no application data is available (the peer
  // closed TLS, or only protocol records arrived); < 0 on failure with TlsError set.
  virtual int Recv(char* buffer, int length) = 0;
  // Decrypted bytes ready to be received without touching the network.
  virtual int WaitingData() = 0;
  // Ends TLS on the connection; afterwards TlsEnabled is false.
  virtual bool Shutdown() = 0;

 protected:
  void ClearTlsError() {
    handshake_timed_out_ = false;
    tls_error_ = 0;
    tls_error_text_.clear();
  }
  void SetTlsError(int code, std::string text) {
    tls_error_ = code;
    tls_error_text_ = std::move(text);
  }

  TTcpBlockingSocket& socket_;
  bool tls_enabled_ = false;
  bool peer_closed_ = false;
  int tls_error_ = 0;
  std::string tls_error_text_;
  bool handshake_timed_out_ = false;
};

// The plug-in used when no TLS library is registered: every operation fails.
class TTlsNone : public TTlsPlugin {
 public:
  using TTlsPlugin::TTlsPlugin;
  std::string Description() const override { return "Without SSL support"; }
  bool Connect() override { return Fail(); }
  int Send(const char*, int) override { return Fail() ? 0 : -1; }
  int Recv(char*, int) override { return Fail() ? 0 : -1; }
  int WaitingData() override { return 0; }
  bool Shutdown() override { return Fail(); }

 private:
  bool Fail() {
    SetTlsError(-1, "SSL/TLS support is not compiled!");
    return false;
  }
};

// Creates the plug-in of a new socket.
using TTlsPluginClass = std::unique_ptr<TTlsPlugin> (*)(TTcpBlockingSocket& socket);

// The process-wide plug-in class for sockets created from now on (initially TTlsNone). Set it
// before creating sockets on other threads.
void SetTlsPluginClass(TTlsPluginClass plugin_class);
TTlsPluginClass GetTlsPluginClass();

}  // namespace zel
