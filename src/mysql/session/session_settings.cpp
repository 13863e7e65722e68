/*
 * Keeps one table of session settings and reads, sets and compares a settings record through it,
 * with no code written for any single setting. Each row pairs a property code with a pointer to a
 * member of TSessionSettings, held in a variant over the three member types. Each function
 * dispatches with std::visit on that pointer, so the member's type picks the conversion or
 * comparison. Pool comparison applies the row's TPoolCompare rule before falling back to plain
 * equality.
 */
#include "mysql/session/session_settings.h"

#include <type_traits>

#include "platform/ascii_case.h"

namespace zel {
namespace {

using S = TSessionSettings;
using enum TPoolCompare;

// Every row with AtConnect true comes before the rows with AtConnect false. Each pool-compared row
// is an AtConnect row, and each `Not` row is not.
const TSessionSetting kSettings[] = {
    // code                 member                 pool        at connect
    {prDatabase, &S::Database, IgnoreCase, true},
    {prConnectionTimeout, &S::ConnectionTimeout, Exact, true},
    {prPort, &S::Port, Exact, true},
    {prEmbedded, &S::Embedded, Exact, true},
    {prDirect, &S::Direct, Exact, true},
    {prCompress, &S::Compress, Exact, true},
    {prUseUnicode, &S::UseUnicode, Exact, true},
    {prCharset, &S::Charset, Exact, true},
    {prProtocol, &S::Protocol, Exact, true},
    {prSSLCipher, &S::SSLCipher, WhenTls, true},
    {prSSLCA, &S::SSLCA, WhenTls, true},
    {prSSLKey, &S::SSLKey, WhenTls, true},
    {prSSLCert, &S::SSLCert, WhenTls, true},
    {prSSLVerifyServerCert, &S::SSLVerifyServerCert, WhenTls, true},
    {prSSLFingerprint, &S::SSLFingerprint, WhenTls, true},
    {prAllowOldPassword, &S::AllowOldPassword, Exact, true},
    {prEnableBCD, &S::EnableBCD, Not, false},
    {prEnableFMTBCD, &S::EnableFMTBCD, Not, false},
    {prAutoCommit, &S::AutoCommit, Not, false},
    {prConvertEOL, &S::ConvertEOL, Not, false},
    {prOptimizedBigInt, &S::OptimizedBigInt, Not, false},
    {prDisconnectedMode, &S::DisconnectedMode, Not, false},
    {prDefaultSortType, &S::DefaultSortType, Not, false},
};

}  // namespace

// The span views the static array itself, so callers walk the rows in the order they are listed.
std::span<const TSessionSetting> SessionSettingTable() { return kSettings; }

const TSessionSetting* FindSessionSetting(int code) {
  // This is a linear scan that returns the first row carrying the code.
  for (const TSessionSetting& setting : kSettings)
    if (setting.Code == code) return &setting;
  return nullptr;
}

TVariant SettingValue(const TSessionSettings& settings, const TSessionSetting& setting) {
  return std::visit([&](auto member) { return TVariant(settings.*member); }, setting.Member);
}

bool SetSettingValue(TSessionSettings& settings, const TSessionSetting& setting,
                     const TVariant& value) {
  return std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(settings.*member)>;
        // Strings convert through AsString and bools through AsBoolean. Ints go through AsInt64
        // and are then narrowed to int by static_cast.
        T converted;
        if constexpr (std::is_same_v<T, std::string>)
          converted = value.AsString();
        else if constexpr (std::is_same_v<T, bool>)
          converted = value.AsBoolean();
        else
          converted = static_cast<int>(value.AsInt64());
        // An equal value is not stored and gives false, so callers can tell a real change. For
        // example, setting Port to 3306 on a default record returns false.
        if (settings.*member == converted) return false;
        settings.*member = std::move(converted);
        return true;
      },
      setting.Member);
}

bool SameSettingValue(const TSessionSettings& a, const TSessionSettings& b,
                      const TSessionSetting& setting) {
  return std::visit([&](auto member) { return a.*member == b.*member; }, setting.Member);
}

bool SamePoolKey(const TSessionSettings& a, const TSessionSettings& b,
                 const TSessionSetting& setting) {
  switch (setting.Pool) {
    case Not: return true;
    case WhenTls:
      // A TLS setting counts only when `a` uses mpSSL. A difference in Protocol itself is caught
      // by Protocol's own Exact row.
      if (a.Protocol != mpSSL) return true;
      break;
    case IgnoreCase:
      // The case-insensitive rule applies only to string members; any other type falls through to
      // exact comparison.
      if (const auto* text = std::get_if<std::string S::*>(&setting.Member))
        return SameTextIgnoreCase(a.**text, b.**text);
      break;
    case Exact: break;
  }
  return SameSettingValue(a, b, setting);
}

}  // namespace zel
