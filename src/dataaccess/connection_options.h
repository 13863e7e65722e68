// The option objects of a connection: TPoolingOptions (pool sizes, lifetime, validation),
// TMyConnectionSSLOptions (TLS files and ciphers) and TMyConnectionOptions (transport, character
// set, numeric mapping, failover). Plain values with their defaults, except that every setter of
// TMyConnectionOptions tells its connection first: a connection refuses a change of Compress,
// Protocol, Direct, Embedded, UseUnicode, Charset or OptimizedBigInt while it is open with
// EDbError "Cannot perform this operation on an open connection", disconnects for a change of
// DisconnectedMode, and passes each accepted change on to a live session.
#pragma once

#include <string>

#include "datacore/sort_columns.h"   // TSortType
#include "mysql/protocol/session.h"  // TMyProtocol

namespace zel {

class TCustomDbConnection;

struct TPoolingOptions {
  int MaxPoolSize = 100;
  int MinPoolSize = 0;
  int ConnectionLifetime = 0;  // milliseconds; 0 = unlimited
  bool Validate = false;
  bool operator==(const TPoolingOptions&) const = default;
};

struct TMyConnectionSSLOptions {
  std::string ChipherList;
  std::string CACert;
  std::string Key;
  std::string Cert;
  bool VerifyServerCert = true;  // the certificate against CACert (or the system's) and the name
  std::string Fingerprint;       // a SHA-256 pin in place of that check, for self-signed servers
  bool operator==(const TMyConnectionSSLOptions&) const = default;
};

enum TDbNumericType : int { ntFloat = 0, ntBCD = 1, ntFmtBCD = 2 };

// Which option changed (the connection's rule depends on it).
enum class TMyOption {
  Direct,
  Compress,
  Protocol,
  UseUnicode,
  Charset,
  Embedded,
  OptimizedBigInt,
  NumericType,
  DisconnectedMode,
  LocalFailover,
  DefaultSortType,
  KeepDesignConnected,
};

class TMyConnectionOptions {
 public:
  // `owner` may be null (a free-standing copy); it must outlive the options.
  explicit TMyConnectionOptions(TCustomDbConnection* owner = nullptr) : owner_(owner) {}
  // Copies the values (not the owner), each through its setter.
  TMyConnectionOptions& operator=(const TMyConnectionOptions& source);
  TMyConnectionOptions(const TMyConnectionOptions& source) : owner_(nullptr) { *this = source; }

  bool Direct() const { return direct_; }
  bool Compress() const { return compress_; }
  TMyProtocol Protocol() const { return protocol_; }
  bool UseUnicode() const { return use_unicode_; }
  const std::string& Charset() const { return charset_; }
  bool Embedded() const { return embedded_; }
  bool OptimizedBigInt() const { return optimized_big_int_; }
  // ntFmtBCD when that flag is set, else ntBCD when that flag is set, else ntFloat.
  TDbNumericType NumericType() const;
  bool EnableBCD() const { return enable_bcd_; }
  bool EnableFMTBCD() const { return enable_fmtbcd_; }
  bool DisconnectedMode() const { return disconnected_mode_; }
  bool LocalFailover() const { return local_failover_; }
  TSortType DefaultSortType() const { return default_sort_type_; }
  bool KeepDesignConnected() const { return keep_design_connected_; }

  void SetDirect(bool value);
  void SetCompress(bool value);
  void SetProtocol(TMyProtocol value);
  void SetUseUnicode(bool value);
  void SetCharset(const std::string& value);
  void SetEmbedded(bool value);
  void SetOptimizedBigInt(bool value);
  void SetNumericType(TDbNumericType value);
  void SetDisconnectedMode(bool value);
  void SetLocalFailover(bool value);
  void SetDefaultSortType(TSortType value);
  void SetKeepDesignConnected(bool value);

 private:
  // Asks the owner before a change (may raise); returns false when nothing changes.
  template <typename T>
  bool Change(TMyOption option, T& field, const T& value);

  TCustomDbConnection* owner_;
  bool direct_ = true;
  bool compress_ = false;
  TMyProtocol protocol_ = mpDefault;
  bool use_unicode_ = false;
  std::string charset_;
  bool embedded_ = false;
  bool optimized_big_int_ = false;
  bool enable_bcd_ = false;
  bool enable_fmtbcd_ = false;
  bool disconnected_mode_ = false;
  bool local_failover_ = false;
  TSortType default_sort_type_ = stCaseSensitive;
  bool keep_design_connected_ = true;
};

}  // namespace zel
