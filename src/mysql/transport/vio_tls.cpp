#include "mysql/transport/vio_tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>

#include "mysql/wire/exception.h"
#include "platform/exceptions.h"
#include "platform/socket_errors.h"

namespace zel {
namespace {

// The reason of the last OpenSSL error, as OpenSSL names it ("certificate verify failed"), or
// `fallback` when OpenSSL recorded none. Clears OpenSSL's error queue.
std::string TlsFailureReason(const std::string& fallback) {
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  const char* reason = ERR_reason_error_string(code);
  return reason != nullptr ? reason : fallback;
}

// A socket BIO that sends with MSG_NOSIGNAL, so a peer that went away yields an error and not
// SIGPIPE.
int BioWrite(BIO* bio, const char* data, int size) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
  BIO_clear_retry_flags(bio);
  ssize_t n;
  do {
    n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}

int BioRead(BIO* bio, char* data, int size) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
  BIO_clear_retry_flags(bio);
  ssize_t n;
  do {
    n = ::recv(fd, data, static_cast<size_t>(size), 0);
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}

long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zel mysql socket");
    BIO_meth_set_write(m, BioWrite);
    BIO_meth_set_read(m, BioRead);
    BIO_meth_set_ctrl(m, BioControl);
    BIO_meth_set_create(m, [](BIO* b) {
      BIO_set_init(b, 1);
      return 1;
    });
    return m;
  }();
  return method;
}

}  // namespace

TMySqlVioTcpSSL::TMySqlVioTcpSSL(std::string host, std::string key_file, std::string cert_file,
                                 std::string ca_file, std::string ca_path, std::string cipher,
                                 int port)
    : TMySqlVioTcp(std::move(host), port),
      key_file_(std::move(key_file)),
      cert_file_(std::move(cert_file)),
      ca_file_(std::move(ca_file)),
      ca_path_(std::move(ca_path)),
      cipher_(std::move(cipher)) {}

TMySqlVioTcpSSL::~TMySqlVioTcpSSL() { FreeTls(); }

void TMySqlVioTcpSSL::FreeTls() {
  tls_active_ = false;
  if (ssl_ != nullptr) SSL_free(ssl_);
  ssl_ = nullptr;
  if (context_ != nullptr) SSL_CTX_free(context_);
  context_ = nullptr;
}

void TMySqlVioTcpSSL::BuildContext() {
  if (context_ != nullptr) SSL_CTX_free(context_);
  context_ = SSL_CTX_new(TLS_client_method());
  if (context_ == nullptr)
    throw EMySqlException(CR_SSL_CONNECTION_ERROR,
                          TlsFailureReason("cannot create the TLS context"));
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  auto trim = [](const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  if (!trim(cipher_).empty()) SSL_CTX_set_cipher_list(context_, trim(cipher_).c_str());
  SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
  if (!cert_file_.empty()) {
    SSL_CTX_use_certificate_file(context_, cert_file_.c_str(), SSL_FILETYPE_PEM);
    const std::string& key = key_file_.empty() ? cert_file_ : key_file_;
    SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_check_private_key(context_);
  }
  const char* ca_file = ca_file_.empty() ? nullptr : ca_file_.c_str();
  const char* ca_path = ca_path_.empty() ? nullptr : ca_path_.c_str();
  bool loaded = (ca_file != nullptr || ca_path != nullptr) &&
                SSL_CTX_load_verify_locations(context_, ca_file, ca_path) == 1;
  if (!loaded && SSL_CTX_set_default_verify_paths(context_) != 1) {
    FreeTls();
    throw EMySqlException(CR_SSL_CONNECTION_ERROR, "no CA locations could be loaded");
  }
  ERR_clear_error();
}

void TMySqlVioTcpSSL::StartTLS() {
  BuildContext();
  ssl_ = SSL_new(context_);
  if (ssl_ == nullptr) {
    FreeTls();
    throw EMySqlException(CR_SSL_CONNECTION_ERROR,
                          TlsFailureReason("cannot create the TLS session"));
  }
  SSL_clear(ssl_);
  BIO* bio = BIO_new(SocketBioMethod());
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(Socket())));
  SSL_set_bio(ssl_, bio, bio);
  SSL_set_connect_state(ssl_);
  int result = SSL_do_handshake(ssl_);
  if (result != 1) {
    const int reason = SSL_get_error(ssl_, result);
    std::string detail = TlsFailureReason({});
    if (detail.empty())
      detail = reason == SSL_ERROR_SYSCALL || reason == SSL_ERROR_ZERO_RETURN
                   ? "the connection closed during the TLS handshake"
                   : "the TLS handshake failed";
    FreeTls();
    throw EMySqlException(CR_SSL_CONNECTION_ERROR, detail);
  }
  if (SSL_SESSION* session = SSL_get_session(ssl_)) SSL_SESSION_set_timeout(session, GetTimeout());
  tls_active_ = true;
}

size_t TMySqlVioTcpSSL::ReadRaw(uint8_t* buffer, size_t count) {
  if (!tls_active_) return TMySqlVioTcp::ReadRaw(buffer, count);
  last_error_.clear();
  // Bytes already decrypted need no wait; otherwise the socket is waited on as a plain read is.
  if (SSL_pending(ssl_) == 0 && !WaitReady(false)) return 0;
  errno = 0;
  int n = SSL_read(ssl_, buffer, static_cast<int>(std::min<size_t>(count, 1 << 30)));
  if (n <= 0) {
    int saved = errno;
    int reason = SSL_get_error(ssl_, n);
    ERR_clear_error();
    if (reason == SSL_ERROR_SYSCALL && saved != 0) NoteSocketError("read", saved);
    return 0;
  }
  return static_cast<size_t>(n);
}

size_t TMySqlVioTcpSSL::WriteRaw(const uint8_t* buffer, size_t count) {
  if (!tls_active_) return TMySqlVioTcp::WriteRaw(buffer, count);
  last_error_.clear();
  if (!WaitReady(true)) return 0;
  errno = 0;
  int n = SSL_write(ssl_, buffer, static_cast<int>(std::min<size_t>(count, 1 << 30)));
  if (n <= 0) {
    int saved = errno;
    int reason = SSL_get_error(ssl_, n);
    ERR_clear_error();
    if (reason == SSL_ERROR_SYSCALL && saved != 0) NoteSocketError("write", saved);
    return 0;
  }
  return static_cast<size_t>(n);
}

void TMySqlVioTcpSSL::Close() {
  tls_active_ = false;
  TMySqlVioTcp::Close();
}

}  // namespace zel
