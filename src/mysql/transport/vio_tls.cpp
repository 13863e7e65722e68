/*
 * Runs the OpenSSL client side of TLS over a connected TCP transport. StartTLS builds a context
 * from the settings, creates the session, binds it to a BIO whose callbacks use the transport's
 * socket waits, runs the handshake and checks a pinned fingerprint; only then is tls_active_ set,
 * which switches ReadRaw, WriteRaw and WriteGathered from the plain TCP paths to SSL_read and
 * SSL_write. Each failure in that sequence calls FreeTls before raising. Failed transfers return 0
 * and keep their cause in last_error_ through NoteTlsFailure.
 */
#include "mysql/transport/vio_tls.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>

#include <cctype>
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
  // The last queued error is kept and the whole queue cleared, so a later call does not report a
  // stale reason.
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  const char* reason = ERR_reason_error_string(code);
  return reason != nullptr ? reason : fallback;
}

// Only a flush is answered with success, so OpenSSL's flush after writing records works; every
// other control is reported as unsupported.
long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// Never asks for a pass phrase (OpenSSL's default would prompt on the terminal): an encrypted key
// is refused.
int RefusePassPhrase(char*, int, int, void*) { return 0; }

bool IsIpAddress(const std::string& host) {
  in6_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 ||
         inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

BIO_METHOD* SocketBioMethod(int (*write)(BIO*, const char*, int), int (*read)(BIO*, char*, int)) {
  // Built on the first call and kept for the process; later calls get it back whatever callbacks
  // they pass. The create callback marks each BIO initialised, as it has no descriptor of its own
  // to attach.
  static BIO_METHOD* method = [&] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zel mysql socket");
    BIO_meth_set_write(m, write);
    BIO_meth_set_read(m, read);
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

std::string NormalizedFingerprint(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == ':' || c == ' ') continue;
    // Any character other than a hex digit, colon or space rejects the text; 32 colon-separated
    // pairs such as "AB:cd:..." give 64 lower-case digits and pass, while 63 digits give an empty
    // result.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    digits.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return digits.size() == 64 ? digits : std::string();
}

// A socket BIO that waits as every read and write of the transport does (timeout, deadline) and
// sends with MSG_NOSIGNAL, so a peer that went away yields an error and not SIGPIPE.
int TMySqlVioTcpSSL::BioWrite(BIO* bio, const char* data, int size) {
  auto* self = static_cast<TMySqlVioTcpSSL*>(BIO_get_data(bio));
  // Retry flags stay clear, so OpenSSL takes a -1 as a failure and not as a request to try again
  // later.
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t n =
        ::send(self->Socket(), data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
      return static_cast<int>(n);
    // EINTR retries at once; a full buffer waits for writability and then retries. A failed wait
    // leaves its text in last_error_, which StartTLS and NoteTlsFailure read.
    if (errno != EINTR && !self->WaitReady(true)) {
      errno = ETIMEDOUT;
      return -1;
    }
  }
}

int TMySqlVioTcpSSL::BioRead(BIO* bio, char* data, int size) {
  auto* self = static_cast<TMySqlVioTcpSSL*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  if (!self->WaitReady(false)) {
    errno = ETIMEDOUT;
    return -1;
  }
  ssize_t n;
  do {
    // A return of 0 is the peer's close, which OpenSSL sees as the end of the stream.
    n = ::recv(self->Socket(), data, static_cast<size_t>(size), 0);
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}

TMySqlVioTcpSSL::TMySqlVioTcpSSL(std::string host, TTlsSettings settings, int port)
    : TMySqlVioTcp(host, port), host_(std::move(host)), settings_(std::move(settings)) {}

TMySqlVioTcpSSL::~TMySqlVioTcpSSL() { FreeTls(); }

void TMySqlVioTcpSSL::FreeTls() {
  tls_active_ = false;
  // SSL_free also frees the BIO handed over by SSL_set_bio; the socket itself stays open.
  if (ssl_ != nullptr) SSL_free(ssl_);
  ssl_ = nullptr;
  if (context_ != nullptr) SSL_CTX_free(context_);
  context_ = nullptr;
}

void TMySqlVioTcpSSL::BuildContext() {
  if (context_ != nullptr) SSL_CTX_free(context_);
  context_ = SSL_CTX_new(TLS_client_method());
  const auto fail = [this](const std::string& why) {
    FreeTls();
    throw EMySqlException(CR_SSL_CONNECTION_ERROR, why);
  };
  if (context_ == nullptr) fail(TlsFailureReason("cannot create the TLS context"));
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  SSL_CTX_set_default_passwd_cb(context_, &RefusePassPhrase);
  auto trim = [](const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  // A cipher list of only whitespace counts as empty and keeps OpenSSL's default.
  if (!trim(settings_.Cipher).empty() &&
      SSL_CTX_set_cipher_list(context_, trim(settings_.Cipher).c_str()) != 1)
    fail("the cipher list '" + trim(settings_.Cipher) +
         "' was not accepted: " + TlsFailureReason("no cipher of it is known"));
  if (!settings_.CertFile.empty()) {
    // Without a key file the key is read from the certificate file, which then has to hold both in
    // PEM.
    const std::string& key = settings_.KeyFile.empty() ? settings_.CertFile : settings_.KeyFile;
    if (SSL_CTX_use_certificate_file(context_, settings_.CertFile.c_str(), SSL_FILETYPE_PEM) != 1)
      fail("cannot read the client certificate '" + settings_.CertFile +
           "': " + TlsFailureReason("not a PEM certificate"));
    if (SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1)
      fail("cannot read the client key '" + key + "': " + TlsFailureReason("not a PEM key") +
           " (a key protected by a pass phrase is not supported: no pass phrase is asked for)");
    if (SSL_CTX_check_private_key(context_) != 1)
      fail("the client key '" + key + "' does not belong to the certificate '" +
           settings_.CertFile + "'");
  }
  const bool pinned = !settings_.Fingerprint.empty();
  // A malformed pin fails here, before the handshake, which also ensures the pin compared
  // afterwards is never empty.
  if (pinned && NormalizedFingerprint(settings_.Fingerprint).empty())
    fail("the certificate fingerprint '" + settings_.Fingerprint +
         "' is no SHA-256 fingerprint (64 hexadecimal digits, colons allowed)");
  if (settings_.VerifyServer && !pinned) {
    const char* ca_file = settings_.CaFile.empty() ? nullptr : settings_.CaFile.c_str();
    const char* ca_path = settings_.CaPath.empty() ? nullptr : settings_.CaPath.c_str();
    if (ca_file != nullptr || ca_path != nullptr) {
      if (SSL_CTX_load_verify_locations(context_, ca_file, ca_path) != 1)
        fail("cannot read the CA certificates '" + settings_.CaFile + settings_.CaPath +
             "': " + TlsFailureReason("no PEM certificates"));
    } else if (SSL_CTX_set_default_verify_paths(context_) != 1) {
      fail("cannot read the system's CA certificates");
    }
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  } else {
    // A pin is checked after the handshake; without verification nothing is.
    SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
  }
  // Drops errors that succeeding calls may have queued, so a later failure text is not taken from
  // them.
  ERR_clear_error();
}

void TMySqlVioTcpSSL::CheckPinnedFingerprint() {
  // The get1 call adds a reference, released by X509_free; a missing certificate or a failed
  // digest leaves seen empty, which never matches.
  X509* certificate = SSL_get1_peer_certificate(ssl_);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  const bool digested =
      certificate != nullptr && X509_digest(certificate, EVP_sha256(), digest, &size) == 1;
  X509_free(certificate);
  std::string seen;
  static const char kHex[] = "0123456789abcdef";
  for (unsigned i = 0; digested && i < size; ++i) {
    // Each digest byte becomes two lower-case digits, e.g. 0xA7 gives "a7", the form
    // NormalizedFingerprint produces.
    seen.push_back(kHex[digest[i] >> 4]);
    seen.push_back(kHex[digest[i] & 15]);
  }
  if (seen.empty() || seen != NormalizedFingerprint(settings_.Fingerprint)) {
    FreeTls();
    throw EMySqlException(CR_SSL_CONNECTION_ERROR,
                          "the server's certificate does not have the pinned SHA-256 fingerprint "
                          "(it has " +
                              (seen.empty() ? std::string("none") : seen) +
                              "): not the server meant, or its certificate changed");
  }
}

void TMySqlVioTcpSSL::StartTLS() {
  BuildContext();
  ssl_ = SSL_new(context_);
  if (ssl_ == nullptr) {
    FreeTls();
    throw EMySqlException(CR_SSL_CONNECTION_ERROR,
                          TlsFailureReason("cannot create the TLS session"));
  }
  const bool verify_name = settings_.VerifyServer && settings_.Fingerprint.empty();
  // Server name indication carries host names only, so an IP address is not sent.
  if (!IsIpAddress(host_)) SSL_set_tlsext_host_name(ssl_, host_.c_str());
  if (verify_name) {
    const int named = IsIpAddress(host_)
                          ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host_.c_str())
                          : SSL_set1_host(ssl_, host_.c_str());
    if (named != 1) {
      FreeTls();
      throw EMySqlException(CR_SSL_CONNECTION_ERROR,
                            "cannot check the server's certificate for the host '" + host_ + "'");
    }
  }
  BIO* bio = BIO_new(SocketBioMethod(&BioWrite, &BioRead));
  BIO_set_data(bio, this);
  SSL_set_bio(ssl_, bio, bio);
  SSL_set_connect_state(ssl_);
  // Cleared so that any text present after a failed handshake can only come from a failed socket
  // wait inside BioRead or BioWrite.
  last_error_.clear();
  int result = SSL_do_handshake(ssl_);
  if (result != 1) {
    const int reason = SSL_get_error(ssl_, result);
    const long verified = SSL_get_verify_result(ssl_);
    std::string detail = TlsFailureReason({});
    // A verification failure is reported first when name and chain were checked, then a failed
    // wait, then OpenSSL's reason, else a text chosen from the SSL_get_error result.
    if (verify_name && verified != X509_V_OK)
      detail = "the server's certificate was not accepted for '" + host_ +
               "': " + X509_verify_cert_error_string(verified) +
               " (give the CA that signed it, or pin a self-signed certificate's fingerprint)";
    else if (!last_error_.empty())
      detail = "the TLS handshake did not end in time: " + last_error_;
    else if (detail.empty())
      detail = reason == SSL_ERROR_SYSCALL || reason == SSL_ERROR_ZERO_RETURN
                   ? "the connection closed during the TLS handshake"
                   : "the TLS handshake failed";
    FreeTls();
    throw EMySqlException(CR_SSL_CONNECTION_ERROR, detail);
  }
  if (!settings_.Fingerprint.empty()) CheckPinnedFingerprint();
  // Set last, so transfers switch to TLS only once the handshake and any pin check have passed.
  tls_active_ = true;
}

void TMySqlVioTcpSSL::NoteTlsFailure(const char* what, int reason, int saved_errno) {
  // A socket-level failure with an errno, such as the ETIMEDOUT that BioRead and BioWrite set
  // after a failed wait, becomes a socket error text; otherwise a text already left by a wait is
  // kept.
  if (reason == SSL_ERROR_SYSCALL && saved_errno != 0) {
    ERR_clear_error();
    NoteSocketError(what, saved_errno);
  } else if (last_error_.empty()) {
    // A TLS alert, a broken record or the peer's close: OpenSSL's reason, else what happened.
    last_error_ =
        std::string("TLS ") + what + " failed: " +
        TlsFailureReason(reason == SSL_ERROR_ZERO_RETURN ? "the server closed the TLS connection"
                                                         : "the TLS connection broke");
  }
}

size_t TMySqlVioTcpSSL::ReadRaw(uint8_t* buffer, size_t count) {
  if (!tls_active_) return TMySqlVioTcp::ReadRaw(buffer, count);
  last_error_.clear();
  // Bytes already decrypted need no wait; otherwise the socket is waited on as a plain read is.
  if (SSL_pending(ssl_) == 0 && !WaitReady(false)) return 0;
  // Zeroed so NoteTlsFailure does not take a stale errno for the cause.
  errno = 0;
  // The request is capped at 2^30 bytes to fit the int SSL_read takes; a shorter read is returned
  // as it is.
  int n = SSL_read(ssl_, buffer, static_cast<int>(std::min<size_t>(count, 1 << 30)));
  if (n <= 0) {
    NoteTlsFailure("read", SSL_get_error(ssl_, n), errno);
    return 0;
  }
  return static_cast<size_t>(n);
}

size_t TMySqlVioTcpSSL::WriteRaw(const uint8_t* buffer, size_t count) {
  if (!tls_active_) return TMySqlVioTcp::WriteRaw(buffer, count);
  last_error_.clear();
  // A write always waits first; SSL_write then sends through BioWrite, which waits again if the
  // buffer fills.
  if (!WaitReady(true)) return 0;
  errno = 0;
  int n = SSL_write(ssl_, buffer, static_cast<int>(std::min<size_t>(count, 1 << 30)));
  if (n <= 0) {
    NoteTlsFailure("write", SSL_get_error(ssl_, n), errno);
    return 0;
  }
  return static_cast<size_t>(n);
}

size_t TMySqlVioTcpSSL::WriteGathered(const uint8_t* head, size_t head_count, const uint8_t* body,
                                      size_t body_count) {
  if (tls_active_) return TMySqlVio::WriteGathered(head, head_count, body, body_count);
  return TMySqlVioTcp::WriteGathered(head, head_count, body, body_count);
}

void TMySqlVioTcpSSL::Close() {
  // Cleared first, so a later read or write takes the plain path and reports an error on the
  // closed socket; the session objects are freed by the destructor.
  tls_active_ = false;
  TMySqlVioTcp::Close();
}

}  // namespace zel
