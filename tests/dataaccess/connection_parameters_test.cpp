// The pool's parameter record: every setting is copied, compared, set by its property code and
// handed to a session, and the connection component fills all of them (a setting left out of the
// comparison would hand a pooled session opened with other settings to the next caller).
#include <gtest/gtest.h>

#include <string>

#include "dataaccess/connection_pool.h"
#include "dataaccess/my_connection.h"
#include "mysql/session/connection.h"

namespace zel {
namespace {

TEST(PoolParameters, EverySettingIsComparedSetAndHandedOn) {
  const struct {
    int code;
    TVariant value;  // differs from the default
  } cases[] = {
      {prDatabase, TVariant("loja")},     {prConnectionTimeout, TVariant(40)},
      {prUseUnicode, TVariant(true)},     {prCharset, TVariant("latin1")},
      {prPort, TVariant(3307)},           {prEmbedded, TVariant(true)},
      {prDirect, TVariant(false)},        {prCompress, TVariant(true)},
      {prProtocol, TVariant(int(mpTCP))}, {prSSLCipher, TVariant("AES128-SHA")},
      {prSSLCA, TVariant("ca.pem")},      {prSSLKey, TVariant("key.pem")},
      {prSSLCert, TVariant("cert.pem")},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.code);
    TMyConnectionParameters plain, changed;
    plain.Protocol = changed.Protocol = mpSSL;  // the TLS files count only with TLS
    changed.SetProp(item.code, item.value);
    EXPECT_FALSE(plain.Equals(&changed));
    EXPECT_TRUE(changed.Clone()->Equals(&changed));
    TMyConnectionParameters copy;
    changed.AssignTo(copy);
    EXPECT_TRUE(copy.Equals(&changed));

    TMySQLConnection session;
    changed.ApplyTo(session);
    TVariant read;
    if (session.GetProp(item.code, read)) {
      EXPECT_EQ(read.AsString(), item.value.AsString());
    }
  }
  // Outside TLS the TLS files do not tell two records apart.
  TMyConnectionParameters a, b;
  b.SetProp(prSSLCA, TVariant("ca.pem"));
  EXPECT_TRUE(a.Equals(&b));
  // The IO handler counts by identity (any other address).
  b = a;
  b.IOHandler = reinterpret_cast<TMyIOHandler*>(&b);
  EXPECT_FALSE(a.Equals(&b));
  EXPECT_THROW(a.SetProp(prAutoCommit, TVariant(false)), Exception);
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
