// A scripted MySQL 8 peer for the SHA-256 login methods, which no server installable here has: it
// greets naming caching_sha2_password, checks the fast-path scramble against its cache or asks for
// the full path, serves its RSA public key when asked, decrypts what comes (RSA-OAEP), takes the
// password in clear inside TLS only, and answers OK or the server's access-denied error 1045.
// With `Sha256` it switches the client to sha256_password instead.
//
// It speaks TLS itself (a self-signed certificate for 127.0.0.1 made once per test process), so
// the client library and our own client can both be played against it; the tests first log in
// through the client library to show that the peer behaves as a MySQL 8 server does.
#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>

#include "mysql/wire/auth.h"
#include "mysql/wire/auth_sha256.h"
#include "wire_test_support.h"

namespace zel::test {

// One RSA key (the peer's public key for the password and its TLS key) and a self-signed
// certificate for 127.0.0.1, written to a PEM file the clients may be given as their CA.
struct PeerKeys {
  EVP_PKEY* Key = nullptr;
  X509* Certificate = nullptr;
  std::string PublicKeyPem;
  std::string PublicKeyFile;
  std::string CertificateFile;

  static const PeerKeys& Get() {
    static const PeerKeys keys;
    return keys;
  }
  PeerKeys(const PeerKeys&) = delete;
  PeerKeys& operator=(const PeerKeys&) = delete;
  ~PeerKeys() {
    std::remove(PublicKeyFile.c_str());
    std::remove(CertificateFile.c_str());
    X509_free(Certificate);
    EVP_PKEY_free(Key);
  }

 private:
  static std::string WriteFile(const std::string& stem, const std::string& text) {
    const std::string path = "/tmp/zel-sha256-peer-" + std::to_string(::getpid()) + "-" + stem;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  }
  static std::string Pem(int (*write)(BIO*, const void*), const void* object) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio, object);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<size_t>(size));
    BIO_free(bio);
    return text;
  }
  PeerKeys() {
    PeerKeys& k = *this;
    k.Key = EVP_RSA_gen(2048);
    k.Certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(k.Certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(k.Certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(k.Certificate), 3600);
    X509_set_pubkey(k.Certificate, k.Key);
    X509_NAME* name = X509_get_subject_name(k.Certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(k.Certificate, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, k.Certificate, k.Certificate, nullptr, nullptr, 0);
    if (X509_EXTENSION* san =
            X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
      X509_add_ext(k.Certificate, san, -1);
      X509_EXTENSION_free(san);
    }
    X509_sign(k.Certificate, k.Key, EVP_sha256());
    k.PublicKeyPem = Pem(
        [](BIO* b, const void* o) {
          return PEM_write_bio_PUBKEY(b, static_cast<EVP_PKEY*>(const_cast<void*>(o)));
        },
        k.Key);
    k.PublicKeyFile = WriteFile("key.pem", k.PublicKeyPem);
    k.CertificateFile = WriteFile(
        "cert.pem", Pem(
                        [](BIO* b, const void* o) {
                          return PEM_write_bio_X509(b, static_cast<X509*>(const_cast<void*>(o)));
                        },
                        k.Certificate));
  }
};

struct Sha256PeerScript {
  std::string Password;
  bool FastPath = false;  // the cache holds the account: the scramble alone decides
  bool OfferTls = false;
  bool Sha256 = false;  // switch the client to sha256_password
  // Switch the client to mysql_clear_password instead (a hostile server fishing for the password).
  bool AskClearPassword = false;
};

// What the peer saw.
struct Sha256PeerLog {
  bool Tls = false;
  bool KeyRequested = false;
  bool PasswordInClear = false;
  bool Accepted = false;
};

class Sha256Peer {
 public:
  explicit Sha256Peer(Sha256PeerScript script)
      : script_(std::move(script)), server_([this](FakeServer&, int fd) { Run(fd); }) {}
  int Port() const { return server_.Port(); }
  const Sha256PeerLog& Log() {
    server_.Join();
    return log_;
  }

 private:
  static constexpr uint32_t kCapabilities =
      CLIENT_LONG_PASSWORD | CLIENT_FOUND_ROWS | CLIENT_LONG_FLAG | CLIENT_CONNECT_WITH_DB |
      CLIENT_PROTOCOL_41 | CLIENT_TRANSACTIONS | CLIENT_SECURE_CONNECTION |
      CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS | CLIENT_PLUGIN_AUTH;

  bool ReadExactly(uint8_t* into, size_t count) {
    if (ssl_ == nullptr) return FakeServer::ReadExactly(fd_, into, count);
    size_t got = 0;
    while (got < count) {
      const int n = SSL_read(ssl_, into + got, static_cast<int>(count - got));
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }
  bool Read(ByteVector& payload) {
    uint8_t h[4];
    if (!ReadExactly(h, 4)) return false;
    sequence_ = static_cast<uint8_t>(h[3] + 1);
    payload.resize(LoadLittleEndian(h, 3));
    return ReadExactly(payload.data(), payload.size());
  }
  void Send(const ByteVector& payload) {
    ByteVector bytes;
    PutInt24(bytes, static_cast<uint32_t>(payload.size()));
    PutByte(bytes, sequence_++);
    PutBytes(bytes, ByteSpan(payload));
    if (ssl_ == nullptr)
      FakeServer::SendRaw(fd_, bytes);
    else
      SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
  }
  void Deny() {
    ByteVector e = {0xFF};
    PutInt16(e, 1045);
    PutBytes(e, std::string_view("#28000Access denied for user 'me'@'localhost'"));
    Send(e);
  }
  void Accept() {
    log_.Accepted = true;
    Send(OkPayload());
  }

  ByteVector Greeting() const {
    return MethodGreeting(kCapabilities | (script_.OfferTls ? CLIENT_SSL : 0u), "8.0.36-fake",
                          "caching_sha2_password");
  }

  // The client's password as sent on the full path: in clear inside TLS, else RSA-encrypted.
  bool FullPasswordMatches(const ByteVector& sent) {
    if (log_.Tls) {
      log_.PasswordInClear = true;
      return AsText(sent) ==
             std::string_view(script_.Password.c_str(), script_.Password.size() + 1);
    }
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(PeerKeys::Get().Key, nullptr);
    size_t size = 0;
    ByteVector plain;
    bool ok = EVP_PKEY_decrypt_init(ctx) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
              EVP_PKEY_decrypt(ctx, nullptr, &size, sent.data(), sent.size()) == 1;
    if (ok) {
      plain.resize(size);
      ok = EVP_PKEY_decrypt(ctx, plain.data(), &size, sent.data(), sent.size()) == 1;
      plain.resize(size);
    }
    EVP_PKEY_CTX_free(ctx);
    if (!ok) return false;
    for (size_t i = 0; i < plain.size(); ++i) plain[i] ^= kFakeScramble[i % 20];
    return AsText(plain) == std::string_view(script_.Password.c_str(), script_.Password.size() + 1);
  }

  // Full path: the password, or first a key request (`request_byte`) answered with the key.
  void FullPath(uint8_t request_byte, ByteVector answer) {
    if (!log_.Tls && answer == ByteVector{request_byte}) {
      log_.KeyRequested = true;
      ByteVector key = {1};
      PutBytes(key, std::string_view(PeerKeys::Get().PublicKeyPem));
      Send(key);
      if (!Read(answer)) return;
    }
    if (FullPasswordMatches(answer))
      Accept();
    else
      Deny();
  }

  void Run(int fd) {
    fd_ = fd;
    Send(Greeting());
    ByteVector response;
    if (!Read(response)) return;
    SSL_CTX* context = nullptr;
    if (response.size() == 32 && (LoadLittleEndian(response.data(), 4) & CLIENT_SSL)) {
      context = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate(context, PeerKeys::Get().Certificate);
      SSL_CTX_use_PrivateKey(context, PeerKeys::Get().Key);
      ssl_ = SSL_new(context);
      SSL_set_fd(ssl_, fd);
      log_.Tls = SSL_accept(ssl_) == 1;
      if (!log_.Tls || !Read(response)) return Finish(context);
    }
    Authenticate(response);
    // After a login the client's quit (or nothing) ends the connection.
    ByteVector quit;
    Read(quit);
    Finish(context);
  }
  void Finish(SSL_CTX* context) {
    if (ssl_ != nullptr) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
      ssl_ = nullptr;
    }
    if (context != nullptr) SSL_CTX_free(context);
  }

  void Authenticate(const ByteVector& response) {
    WireReader r(response);
    const uint32_t flags = r.Int32();
    r.Skip(4 + 1 + 23);
    r.ZeroTerminated();  // user
    std::string_view data;
    if (flags & 0x200000)  // length-encoded answer
      data = r.LengthEncodedString();
    else
      data = r.Bytes(r.Byte());
    ByteVector answer(data.begin(), data.end());
    if (script_.AskClearPassword || script_.Sha256) {
      ByteVector request = {0xFE};
      PutZeroTerminated(request,
                        script_.AskClearPassword ? "mysql_clear_password" : "sha256_password");
      PutBytes(request, ByteSpan(kFakeScramble));
      PutByte(request, 0);
      Send(request);
      if (!Read(answer)) return;
      if (script_.AskClearPassword) {
        log_.PasswordInClear = true;
        return AsText(answer) ==
                       std::string_view(script_.Password.c_str(), script_.Password.size() + 1)
                   ? Accept()
                   : Deny();
      }
      if (script_.Password.empty()) return answer == ByteVector{0} ? Accept() : Deny();
      return FullPath(1, answer);
    }
    if (script_.Password.empty()) return answer.empty() ? Accept() : Deny();
    const auto expected = CachingSha2Scramble(script_.Password, kFakeScramble);
    const bool scramble_matches = answer == ByteVector(expected.begin(), expected.end());
    if (script_.FastPath) {
      if (!scramble_matches) return Deny();
      Send({1, 3});
      return Accept();
    }
    Send({1, 4});
    if (!Read(answer)) return;
    FullPath(2, answer);
  }

  Sha256PeerScript script_;
  Sha256PeerLog log_;
  int fd_ = -1;
  SSL* ssl_ = nullptr;
  uint8_t sequence_ = 0;
  FakeServer server_;
};

}  // namespace zel::test
