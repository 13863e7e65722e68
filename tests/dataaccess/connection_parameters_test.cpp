// The session settings, walked from their one table: every setting is set and read by its code on a
// session, copied with it, handed from a pool record to a new session when the table says so, and
// tells two pool records apart exactly when the table makes it a pool key (a setting left out of
// the comparison would hand a pooled session opened with other settings to the next caller).
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "dataaccess/connection_pool.h"
#include "dataaccess/my_connection.h"
#include "mysql/session/connection.h"
#include "mysql/session/session_settings.h"

namespace zel {
namespace {

// A value of the setting's type that differs from its default.
TVariant OtherValue(const TSessionSetting& setting) {
  const TSessionSettings defaults;
  return std::visit(
      [&](auto member) -> TVariant {
        using T = std::remove_cvref_t<decltype(defaults.*member)>;
        if constexpr (std::is_same_v<T, std::string>)
          return TVariant(defaults.*member + "x.pem");
        else if constexpr (std::is_same_v<T, bool>)
          return TVariant(!(defaults.*member));
        else
          return TVariant(defaults.*member + 1);
      },
      setting.Member);
}

TEST(SessionSettings, EverySettingIsSetReadCopiedComparedAndHandedOn) {
  ASSERT_FALSE(SessionSettingTable().empty());
  for (const TSessionSetting& setting : SessionSettingTable()) {
    SCOPED_TRACE(setting.Code);
    const TVariant value = OtherValue(setting);
    EXPECT_EQ(FindSessionSetting(setting.Code), &setting);

    // The session: set, read, copied.
    TMySQLConnection session, copy;
    ASSERT_TRUE(session.SetProp(setting.Code, value));
    TVariant read;
    ASSERT_TRUE(session.GetProp(setting.Code, read));
    EXPECT_EQ(read.AsString(), value.AsString());
    copy.Assign(session);
    ASSERT_TRUE(copy.GetProp(setting.Code, read));
    EXPECT_EQ(read.AsString(), value.AsString());

    // The pool record: only pool keys are set by code and tell records apart.
    TMyConnectionParameters plain, changed;
    plain.Protocol = changed.Protocol = mpSSL;  // the TLS files count only with TLS
    if (setting.Pool == TPoolCompare::Not) {
      EXPECT_THROW(changed.SetProp(setting.Code, value), Exception);
      SetSettingValue(changed, setting, value);
      EXPECT_TRUE(plain.Equals(&changed));
    } else {
      changed.SetProp(setting.Code, value);
      EXPECT_FALSE(plain.Equals(&changed));
    }
    EXPECT_TRUE(changed.Clone()->Equals(&changed));
    TMyConnectionParameters assigned;
    changed.AssignTo(assigned);
    EXPECT_TRUE(SameSettingValue(assigned, changed, setting));

    // Hand-over: the record's settings applied at connect reach a new session.
    TMySQLConnection fresh;
    changed.ApplyTo(fresh);
    EXPECT_EQ(SameSettingValue(fresh.Settings(), changed, setting), setting.AtConnect);
  }
  // Outside TLS the TLS files do not tell two records apart.
  TMyConnectionParameters a, b;
  b.SetProp(prSSLCA, TVariant("ca.pem"));
  EXPECT_TRUE(a.Equals(&b));
  // The IO handler counts by identity (any other address).
  b = a;
  b.IOHandler = reinterpret_cast<TMyIOHandler*>(&b);
  EXPECT_FALSE(a.Equals(&b));
  // Codes that are no setting (1019 and 1032 belonged to settings nothing could set).
  TMySQLConnection session;
  for (const int code : {0, 1019, 1032, 9999}) {
    EXPECT_FALSE(session.SetProp(code, TVariant(true))) << code;
    EXPECT_THROW(a.SetProp(code, TVariant(true)), Exception) << code;
  }
}

// The connection component hands every setting it holds to its session, also when an option
// changes while the session exists, and fills the pool record with the same values.
TEST(SessionSettings, TheConnectionHandsItsSettingsToTheSession) {
  TMyConnection c("MyLoja");
  c.SetDatabase("loja");
  c.SetPort(3307);
  c.Options().SetCompress(true);
  c.Options().SetNumericType(ntBCD);
  TMyConnectionParameters p;
  c.FillPoolParameters(p);
  EXPECT_TRUE(static_cast<const TSessionSettings&>(p) == c.SessionSettings());
  EXPECT_EQ(p.Database, "loja");
  EXPECT_EQ(p.Port, 3307);
  EXPECT_TRUE(p.Compress);
  EXPECT_TRUE(p.EnableBCD);
}

TEST(PoolParameters, TheConnectionFillsTheTlsFilesAndTheHandler) {
  TMyConnection c("MyQuorvan");
  c.SSLOptions.ChipherList = "AES128-SHA";
  c.SSLOptions.CACert = "ca.pem";
  c.SSLOptions.Key = "key.pem";
  c.SSLOptions.Cert = "cert.pem";
  c.Options().SetProtocol(mpSSL);
  TMyConnectionParameters p;
  c.FillPoolParameters(p);
  EXPECT_EQ(p.SSLCipher, "AES128-SHA");
  EXPECT_EQ(p.SSLCA, "ca.pem");
  EXPECT_EQ(p.SSLKey, "key.pem");
  EXPECT_EQ(p.SSLCert, "cert.pem");
  EXPECT_EQ(p.Protocol, mpSSL);
  EXPECT_EQ(p.IOHandler, c.IOHandler());
}

}  // namespace
}  // namespace zel
