/*
 * Client-side TLS plug-in on OpenSSL: Connect frees any earlier objects, builds a context and
 * connection from the plug-in settings, runs the handshake on the socket's descriptor and only
 * then marks TLS active. Send and Recv wrap SSL_write and SSL_read, with Recv briefly switching
 * the descriptor to non-blocking mode. Shutdown sends the close notice and frees both objects.
 * Failures are reported through SetTlsError, usually with the first queued OpenSSL error.
 * UseOpenSslTls installs the factory for new sockets, and InitOpenSslLibrary sets up the library
 * once per process.
 */
#include "mail/tls_openssl.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "mail/block_socket.h"
#include "platform/whole_file.h"

namespace zel {
namespace {

// Copies the key pass phrase into the library's buffer (cut to the buffer size minus one).
int PasswordCallback(char* buffer, int size, int /*rwflag*/, void* user_data) {
  if (user_data == nullptr || size <= 0) return 0;
  const std::string& phrase = static_cast<TTlsPlugin*>(user_data)->KeyPassword;
  // Example: size 10 and a 15-character phrase copy 9 characters, put the NUL at index 9 and
  // return 9.
  const int length = std::min(static_cast<int>(phrase.size()), size - 1);
  std::memcpy(buffer, phrase.data(), static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return length;
}

// Fixed protocol versions use the flexible client method pinned by version bounds.
int VersionFor(TSSLType type) {
  switch (type) {
    case TSSLType::LT_SSLv3: return SSL3_VERSION;
    case TSSLType::LT_TLSv1: return TLS1_VERSION;
    case TSSLType::LT_TLSv1_1: return TLS1_1_VERSION;
    case TSSLType::LT_TLSv1_2: return TLS1_2_VERSION;
    case TSSLType::LT_TLSv1_3: return TLS1_3_VERSION;
    // LT_all gives 0, which leaves the version range unpinned.
    default: return 0;
  }
}

// A PKCS#12 bundle holds a key and a few certificates; anything larger is not one.
constexpr std::size_t kMaxPfxBytes = std::size_t{1} << 20;

bool UsePkcs12(SSL_CTX* context, const std::string& bytes, const std::string& pass_phrase) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), &BIO_free);
  if (!bio) return false;
  std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12_bio(bio.get(), nullptr),
                                                      &PKCS12_free);
  if (!p12) return false;
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* chain = nullptr;
  // PKCS12_parse hands the key, certificate and chain to the caller; they are freed below whether
  // or not parsing or installing succeeded.
  bool ok = PKCS12_parse(p12.get(), pass_phrase.c_str(), &key, &certificate, &chain) == 1;
  if (ok) {
    ok = SSL_CTX_use_certificate(context, certificate) == 1 &&
         SSL_CTX_use_PrivateKey(context, key) == 1;
  }
  EVP_PKEY_free(key);
  X509_free(certificate);
  sk_X509_pop_free(chain, X509_free);
  return ok;
}

}  // namespace

TTlsOpenSsl::TTlsOpenSsl(TTcpBlockingSocket& socket) : TTlsPlugin(socket) { Ciphers = "DEFAULT"; }

TTlsOpenSsl::~TTlsOpenSsl() { FreeObjects(); }

std::string TTlsOpenSsl::Description() const { return OpenSSL_version(OPENSSL_VERSION); }

void TTlsOpenSsl::FreeObjects() {
  if (connection_ != nullptr) SSL_free(connection_);
  if (context_ != nullptr) SSL_CTX_free(context_);
  // Nulling both pointers lets FreeObjects run again, from Connect, Shutdown and the destructor,
  // without a double free.
  connection_ = nullptr;
  context_ = nullptr;
}

void TTlsOpenSsl::RecordLibraryError() {
  const unsigned long code = ERR_get_error();
  // Only the earliest queued error is kept; the rest are dropped so that a later operation does
  // not report them. With an empty queue the existing TlsError stays, and the callers add their
  // own text.
  ERR_clear_error();
  if (code == 0) return;
  char text[256] = {};
  ERR_error_string_n(code, text, sizeof text);
  SetTlsError(static_cast<int>(code), text);
}

bool TTlsOpenSsl::LoadKeyMaterial() {
  SSL_CTX* c = context_;
  if (!CertificateFile.empty()) {
    const char* file = CertificateFile.c_str();
    // The file is tried as a PEM chain, then as a single PEM certificate, then as DER.
    if (SSL_CTX_use_certificate_chain_file(c, file) != 1 &&
        SSL_CTX_use_certificate_file(c, file, SSL_FILETYPE_PEM) != 1 &&
        SSL_CTX_use_certificate_file(c, file, SSL_FILETYPE_ASN1) != 1)
      return false;
  }
  if (!Certificate.empty() &&
      SSL_CTX_use_certificate_ASN1(c, static_cast<int>(Certificate.size()),
                                   reinterpret_cast<const unsigned char*>(Certificate.data())) != 1)
    return false;
  if (!PrivateKeyFile.empty()) {
    const char* file = PrivateKeyFile.c_str();
    if (SSL_CTX_use_PrivateKey_file(c, file, SSL_FILETYPE_PEM) != 1 &&
        SSL_CTX_use_PrivateKey_file(c, file, SSL_FILETYPE_ASN1) != 1)
      return false;
  }
  if (!PrivateKey.empty() &&
      SSL_CTX_use_PrivateKey_ASN1(EVP_PKEY_RSA, c,
                                  reinterpret_cast<const unsigned char*>(PrivateKey.data()),
                                  static_cast<long>(PrivateKey.size())) != 1)
    return false;
  if (!CertCAFile.empty() && SSL_CTX_load_verify_locations(c, CertCAFile.c_str(), nullptr) != 1)
    return false;
  if (!PFXfile.empty()) {
    std::string bytes;
    // Any result other than 0 from ReadWholeFile counts as failure, and the file may be at most
    // kMaxPfxBytes.
    if (ReadWholeFile(PFXfile, kMaxPfxBytes, bytes) != 0 || !UsePkcs12(c, bytes, KeyPassword))
      return false;
  }
  if (!PFX.empty() && !UsePkcs12(c, PFX, KeyPassword)) return false;
  return true;
}

bool TTlsOpenSsl::PrepareContext() {
  ClearTlsError();
  // Clearing the library queue as well means RecordLibraryError sees only errors from this
  // preparation.
  ERR_clear_error();
  if (SSLType == TSSLType::LT_SSHv2 || SSLType == TSSLType::LT_SSLv2) {
    SetTlsError(-1, "Unsupported protocol");
    return false;
  }
  context_ = SSL_CTX_new(TLS_client_method());
  if (context_ == nullptr) {
    RecordLibraryError();
    return false;
  }
  // Setting minimum and maximum to the same version allows only that version; for example,
  // LT_TLSv1_2 allows only TLS 1.2.
  if (const int version = VersionFor(SSLType); version != 0) {
    SSL_CTX_set_min_proto_version(context_, version);
    SSL_CTX_set_max_proto_version(context_, version);
  }
  bool ok = SSL_CTX_set_cipher_list(context_, Ciphers.c_str()) == 1;
  if (ok) {
    SSL_CTX_set_verify(context_, VerifyCert ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_default_passwd_cb(context_, &PasswordCallback);
    // The cast makes the stored pointer the TTlsPlugin* that PasswordCallback casts it back to.
    SSL_CTX_set_default_passwd_cb_userdata(context_, static_cast<TTlsPlugin*>(this));
    ok = LoadKeyMaterial();
  }
  if (ok) {
    // The connection is created after the key material so that it takes the context's certificate
    // and key.
    connection_ = SSL_new(context_);
    ok = connection_ != nullptr;
  }
  if (!ok) {
    RecordLibraryError();
    // Failures that queue no library error, such as an unreadable PFX file, still get a text. The
    // context stays allocated until the next FreeObjects.
    if (TlsError() == 0) SetTlsError(-1, "TLS context could not be prepared");
  }
  return ok;
}

bool TTlsOpenSsl::ClientHandshakeWithTimeout(int timeout_ms) {
  TTcpBlockingSocket& sock = Socket();
  const int flags = fcntl(sock.Socket(), F_GETFL, 0);
  // Non-blocking mode lets SSL_connect return WANT_READ or WANT_WRITE, so each wait for the peer
  // is bounded by timeout_ms; the bound applies to each wait, not to the handshake as a whole.
  fcntl(sock.Socket(), F_SETFL, flags | O_NONBLOCK);
  int error = SSL_ERROR_NONE;
  while (true) {
    const int rc = SSL_connect(connection_);
    error = rc == 1 ? SSL_ERROR_NONE : SSL_get_error(connection_, rc);
    if (error == SSL_ERROR_WANT_READ) {
      if (!sock.WaitReadable(timeout_ms)) break;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      if (!sock.WaitWritable(timeout_ms)) break;
    } else {
      break;
    }
  }
  // Restores the original flags so later sends and receives see the descriptor in its earlier
  // mode.
  fcntl(sock.Socket(), F_SETFL, flags);
  if (error == SSL_ERROR_NONE) return true;
  RecordLibraryError();
  // Leaving the loop with WANT_READ or WANT_WRITE still pending means a wait expired.
  const bool timed_out = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
  if (TlsError() == 0)
    SetTlsError(error, timed_out ? "TLS handshake timed out" : "TLS handshake failed");
  handshake_timed_out_ = timed_out;
  return false;
}

bool TTlsOpenSsl::Connect() {
  ClearTlsError();
  if (Socket().Socket() < 0) {
    SetTlsError(-1, "Socket is not connected");
    return false;
  }
  tls_enabled_ = false;
  peer_closed_ = false;
  FreeObjects();
  if (!PrepareContext()) return false;
  if (SSL_set_fd(connection_, Socket().Socket()) <= 0) {
    RecordLibraryError();
    return false;
  }
  // Records that carry no application data (session tickets) must not block a receive.
  SSL_clear_mode(connection_, SSL_MODE_AUTO_RETRY);
  if (!SNIHost.empty()) SSL_set_tlsext_host_name(connection_, SNIHost.c_str());
  // Without a positive ConnectionTimeout the handshake blocks in SSL_connect with no bound of its
  // own.
  const int timeout = Socket().ConnectionTimeout;
  if (timeout > 0) {
    if (!ClientHandshakeWithTimeout(timeout)) return false;
  } else if (SSL_connect(connection_) <= 0) {
    RecordLibraryError();
    if (TlsError() == 0) SetTlsError(-1, "TLS handshake failed");
    return false;
  }
  if (VerifyCert) {
    // Verification is checked after the handshake, and OnVerifyCert runs only when VerifyCert is
    // set and the chain verified.
    const long verdict = SSL_get_verify_result(connection_);
    if (verdict != X509_V_OK) {
      SetTlsError(static_cast<int>(verdict), X509_verify_cert_error_string(verdict));
      return false;
    }
    if (OnVerifyCert && !OnVerifyCert(*this)) {
      SetTlsError(-1, "Certificate refused");
      return false;
    }
  }
  // TLS counts as active only after the handshake and every enabled check have passed.
  tls_enabled_ = true;
  return true;
}

int TTlsOpenSsl::Send(const char* data, int length) {
  ClearTlsError();
  if (connection_ == nullptr) {
    SetTlsError(-1, "TLS is not active");
    return -1;
  }
  while (true) {
    const int rc = SSL_write(connection_, data, length);
    const int error = rc > 0 ? SSL_ERROR_NONE : SSL_get_error(connection_, rc);
    // WANT_READ and WANT_WRITE repeat the same write at once.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) continue;
    if (error == SSL_ERROR_NONE) return rc;
    // A close notice from the peer gives 0, not a failure.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    RecordLibraryError();
    if (TlsError() == 0)
      SetTlsError(error, "TLS write failed (SSL error " + std::to_string(error) + ")");
    return rc;
  }
}

int TTlsOpenSsl::Recv(char* buffer, int length) {
  ClearTlsError();
  if (connection_ == nullptr) {
    SetTlsError(-1, "TLS is not active");
    return -1;
  }
  // The socket waits for readability before it receives; the read itself must never block, or a
  // peer that sends half a record would hold the receive past its timeout.
  const int handle = Socket().Socket();
  const int flags = fcntl(handle, F_GETFL, 0);
  fcntl(handle, F_SETFL, flags | O_NONBLOCK);
  const int rc = SSL_read(connection_, buffer, length);
  const int error = rc > 0 ? SSL_ERROR_NONE : SSL_get_error(connection_, rc);
  fcntl(handle, F_SETFL, flags);
  if (error == SSL_ERROR_NONE) return rc;
  // The 0 returned below is the same as for no data yet; PeerClosed is what tells the two apart.
  if (error == SSL_ERROR_ZERO_RETURN) peer_closed_ = true;
  // Nothing to hand out yet, or the peer closed TLS: no data, no error.
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ||
      error == SSL_ERROR_ZERO_RETURN)
    return 0;
  RecordLibraryError();
  if (TlsError() == 0)
    SetTlsError(error, "TLS read failed (SSL error " + std::to_string(error) + ")");
  return -1;
}

// SSL_pending counts decrypted bytes already buffered in the library.
int TTlsOpenSsl::WaitingData() { return connection_ != nullptr ? SSL_pending(connection_) : 0; }

bool TTlsOpenSsl::Shutdown() {
  // Sends this side's close notice once, without waiting for the peer's, and ignores its outcome;
  // Shutdown always reports success.
  if (connection_ != nullptr) SSL_shutdown(connection_);
  FreeObjects();
  ERR_clear_error();
  tls_enabled_ = false;
  return true;
}

namespace {
std::unique_ptr<TTlsPlugin> CreateTlsOpenSsl(TTcpBlockingSocket& socket) {
  return std::make_unique<TTlsOpenSsl>(socket);
}
}  // namespace

void UseOpenSslTls() { SetTlsPluginClass(&CreateTlsOpenSsl); }

void InitOpenSslLibrary() {
  // A function-local static is initialised once, and C++ makes that initialisation thread-safe, so
  // later calls do nothing.
  static const bool initialised = OPENSSL_init_ssl(0, nullptr) == 1;
  // Silences the unused-variable warning.
  static_cast<void>(initialised);
}

}  // namespace zel
