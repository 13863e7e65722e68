// The settings of a server session, declared once. `TSessionSettings` holds their values;
// `SessionSettingTable()` lists each with its property code, where the record keeps it (and so its
// type), how the connection pool compares it and whether it is handed to a session before it
// connects. Setting and reading by code (TMySQLConnection), copying (the record is copied whole),
// the pool's comparison of parameter records and the hand-over of a record to a session all walk
// this table, and so does its test: a setting added here is set, read, copied, compared and handed
// on everywhere at once.
//
// Adding a setting: a member of `TSessionSettings` with its default, a property code in
// `TMyConnectionProp`, one row in the table (session_settings.cpp), and, in the connection
// component, the line of `SessionSettings()` that says where its value comes from. The session
// reads the member where it uses it (usually in `Connect`).
#pragma once

#include <span>
#include <string>
#include <variant>

#include "datacore/variant.h"
#include "mysql/protocol/session.h"  // TMyProtocol

namespace zel {

// Property codes of the session settings; the last three are read-only.
enum TMyConnectionProp : int {
  prAutoCommit = 5,
  prConvertEOL = 28,
  prDisconnectedMode = 31,
  prDatabase = 38,
  prPort = 39,
  prEnableBCD = 41,
  prEnableFMTBCD = 42,
  prDefaultSortType = 48,
  prConnectionTimeout = 1001,
  prCompress = 1007,
  prCharset = 1009,
  prProtocol = 1011,
  prUseUnicode = 1018,
  prSSLCipher = 1020,
  prSSLCA = 1021,
  prSSLKey = 1022,
  prSSLCert = 1023,
  prEmbedded = 1030,
  prDirect = 1031,
  prOptimizedBigInt = 1033,
  // TLS authenticates the server (on by default); a SHA-256 certificate fingerprint to pin in place
  // of the CA and name check; the pre-4.1 password method allowed (off by default).
  prSSLVerifyServerCert = 1034,
  prSSLFingerprint = 1035,
  prAllowOldPassword = 1036,
  // Read-only: the user name, and the last insert id of the session.
  prUsername = 1,
  prLastInsertId = 49,
};

struct TSessionSettings {
  bool AutoCommit = true;
  bool ConvertEOL = false;
  bool DisconnectedMode = false;
  std::string Database;
  int Port = 3306;
  bool EnableBCD = false;
  bool EnableFMTBCD = false;
  int DefaultSortType = 0;
  int ConnectionTimeout = 15;  // seconds
  bool Compress = false;
  std::string Charset;
  int Protocol = mpDefault;  // TMyProtocol
  bool UseUnicode = false;
  std::string SSLCipher, SSLCA, SSLKey, SSLCert;
  bool SSLVerifyServerCert = true;
  std::string SSLFingerprint;
  bool AllowOldPassword = false;
  bool Embedded = false;
  bool Direct = true;
  bool OptimizedBigInt = false;

  bool operator==(const TSessionSettings&) const = default;
};

// How two pool parameter records compare on a setting; any setting but `Not` is part of what makes
// a pool (a session opened with another value is never handed out for it).
enum class TPoolCompare {
  Not,         // not part of the pool's key
  Exact,       // equal values
  IgnoreCase,  // a name the server compares without regard to case
  WhenTls,     // equal values, counted only when the protocol is TLS
};

struct TSessionSetting {
  int Code;
  std::variant<std::string TSessionSettings::*, int TSessionSettings::*, bool TSessionSettings::*>
      Member;
  TPoolCompare Pool;
  // Handed to a new session before it connects (by the pool or the connection component); the
  // others reach the session when the connection component takes it, new or pooled.
  bool AtConnect;
};

// Every setting, in the order a new session receives them.
std::span<const TSessionSetting> SessionSettingTable();
// The row of `code`, or nullptr for a code that is no setting.
const TSessionSetting* FindSessionSetting(int code);

TVariant SettingValue(const TSessionSettings& settings, const TSessionSetting& setting);
// Stores `value` converted to the setting's type; true when the stored value changed.
bool SetSettingValue(TSessionSettings& settings, const TSessionSetting& setting,
                     const TVariant& value);
bool SameSettingValue(const TSessionSettings& a, const TSessionSettings& b,
                      const TSessionSetting& setting);
// Whether two records are the same on a setting as the pool compares it (`Not`: always).
bool SamePoolKey(const TSessionSettings& a, const TSessionSettings& b,
                 const TSessionSetting& setting);

}  // namespace zel
