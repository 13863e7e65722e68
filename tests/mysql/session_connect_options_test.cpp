// What Connect hands to the facade for clients and servers that cannot be installed here (a 3.23
// client library, a 4.1.0 one, a 4.0 server): a scripted facade records the calls. Options 11 and
// 12 (read and write timeouts) carry "no timeout" as the design has it, one year: a frozen server
// is found out by the liveness check of transport/reply_limit.h instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mysql/facade/api_client.h"
#include "mysql/session/connection.h"
#include "mysql/wire/server_version.h"

namespace zel {
namespace {

// Stands in for the client library: it answers each facade call with a fixed success value and
// records the calls that matter for the option tests as text in `calls`, so a test can compare the
// whole sequence that Connect produced.
class RecordingFacade : public TMySQLAPIClient {
 public:
  RecordingFacade(std::string client_version, std::string server_version)
      : client_version_(std::move(client_version)), server_version_(std::move(server_version)) {}

  // The versions come from the constructor, so the connection sees the client version the test
  // names and picks its options for that version.
  void Initialize() override {
    ClientVersion = client_version_;
    ClientStructVersion = ClientStructureVersion(client_version_, false);
  }
  // The address of `session_` is returned as the handle, so the connection gets a non-null handle
  // that needs no allocation and no freeing.
  PMYSQL mysql_init(PMYSQL) override { return &session_; }
  int mysql_options(PMYSQL, int option, const void* value) override {
    std::string text = "option " + std::to_string(option);
    // Only these option numbers are read as unsigned values, so the record shows, for example,
    // "option 11=31536000", which is 365 × 86400 seconds. Every other option is recorded by number
    // alone, without reading its value.
    if (option == 0 || option == 9 || option == 11 || option == 12)
      text += "=" + std::to_string(*static_cast<const unsigned*>(value));
    // These two options carry a bool rather than an unsigned value, so they are rendered as "=1"
    // or "=0".
    if (option == MYSQL_SECURE_AUTH || option == MYSQL_OPT_SSL_VERIFY_SERVER_CERT)
      text += *static_cast<const bool*>(value) ? "=1" : "=0";
    calls.push_back(text);
    return 0;
  }
  int mysql_ssl_set(PMYSQL, const std::string& key, const std::string& cert, const std::string& ca,
                    const std::string& ca_path, const std::string& cipher) override {
    calls.push_back("ssl " + key + "|" + cert + "|" + ca + "|" + ca_path + "|" + cipher);
    return 0;
  }
  PMYSQL mysql_real_connect(PMYSQL mysql, const std::string& host, const std::string& user,
                            const std::string&, const std::string& database, unsigned port,
                            const std::string&, unsigned long flags) override {
    calls.push_back("connect " + host + " " + user + " " + database + " " + std::to_string(port) +
                    " flags=" + std::to_string(flags));
    // Returning the same handle tells the connection that the connect succeeded.
    return mysql;
  }
  // The connection decides from this text whether the server accepts SET NAMES; "4.0.27-standard"
  // makes it switch Unicode off.
  std::string mysql_get_server_info(PMYSQL) override { return server_version_; }
  int mysql_real_query(PMYSQL, std::string_view sql) override {
    calls.push_back("query " + std::string(sql));
    return 0;
  }
  // No result set, no fields and no further results, so a statement such as "SET NAMES utf8"
  // finishes after its single recorded query.
  PMYSQL_RES mysql_use_result(PMYSQL) override { return nullptr; }
  unsigned mysql_field_count(PMYSQL) override { return 0; }
  bool mysql_more_results(PMYSQL) override { return false; }
  void mysql_close(PMYSQL) override { calls.push_back("close"); }

  std::vector<std::string> calls;

 private:
  std::string client_version_, server_version_;
  int session_ = 0;
};

// SSL settings are set on every call, but only the mpSSL case shows an "ssl" call. No host or port
// is set, so the records show the defaults "localhost" and 3306.
std::vector<std::string> ConnectWith(RecordingFacade& facade, int protocol, bool unicode,
                                     bool compress = false) {
  TMySQLConnection c;
  c.UseFacade(facade);
  c.Username = "u";
  c.SetProp(prDatabase, "db");
  c.SetProp(prProtocol, protocol);
  c.SetProp(prUseUnicode, unicode);
  c.SetProp(prCompress, compress);
  c.SetProp(prSSLKey, "C:\\certs\\key.pem");
  c.SetProp(prSSLCert, "C:\\certs\\cert.pem");
  c.SetProp(prSSLCA, "ca\\x.pem");
  c.SetProp(prSSLCipher, "AES256-SHA");
  c.Connect();
  // The facade never sees a Unicode refusal, so the test reads the setting back after Connect and
  // records the connection's own decision.
  if (unicode) {
    TVariant v;
    c.GetProp(prUseUnicode, v);
    if (!v.AsBoolean()) facade.calls.push_back("unicode off");
  }
  return facade.calls;
}

TEST(SessionConnectOptions, A323ClientGetsNoMultiStatementsAndANamedPipeOption) {
  RecordingFacade old_client("3.23.58", "5.0.51a-log");
  // Pipe and TCP differ by "option 2" alone. Compression adds the 32 bit to the flags: 2 becomes
  // 34.
  EXPECT_EQ(ConnectWith(old_client, mpPipe, false),
            (std::vector<std::string>{"option 0=15", "option 7", "option 18=1", "option 2",
                                      "option 11=31536000", "option 12=31536000",
                                      "connect localhost u db 3306 flags=2"}));
  RecordingFacade tcp_old("3.23.58", "5.0.51a-log");
  EXPECT_EQ(
      ConnectWith(tcp_old, mpTCP, false, true),
      (std::vector<std::string>{"option 0=15", "option 7", "option 18=1", "option 11=31536000",
                                "option 12=31536000", "connect localhost u db 3306 flags=34"}));
}

TEST(SessionConnectOptions, A410ClientIs41CapableAndSetsTheProtocol) {
  RecordingFacade client("4.1.0", "5.0.51a-log");
  // Compared with the 3.23 client, the 4.1.0 client gets the 65536 bit added to the flags (65538 =
  // 65536 + 2) and "option 9=3" for the pipe protocol. Unicode is set with a SET NAMES query after
  // connecting.
  EXPECT_EQ(
      ConnectWith(client, mpPipe, true),
      (std::vector<std::string>{"option 0=15", "option 18=1", "option 9=3", "option 11=31536000",
                                "option 12=31536000", "connect localhost u db 3306 flags=65538",
                                "query SET NAMES utf8"}));
}

TEST(SessionConnectOptions, TlsFilesUseForwardSlashes) {
  RecordingFacade client("5.0.51", "5.0.51a-log");
  const auto calls = ConnectWith(client, mpSSL, false);
  // Guards the indexing below, so a short record fails the test instead of reading past the end.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[2], "option 18=1");  // the pre-4.1 method refused
  // Every backslash becomes a forward slash, and the CA path, which was never set, goes through as
  // an empty field.
  EXPECT_EQ(calls[3], "ssl C:/certs/key.pem|C:/certs/cert.pem|ca/x.pem||AES256-SHA");
  EXPECT_EQ(calls[4], "option 21=1");  // the server's certificate verified
}

// Each value here is the opposite of the defaults seen in TlsFilesUseForwardSlashes: verification
// off, a fingerprint set, and the pre-4.1 method allowed. The settings reach Connect only through
// Assign.
TEST(SessionConnectOptions, TlsVerificationPinAndPreFourOneMethodFollowTheSettings) {
  RecordingFacade client("5.0.51", "5.0.51a-log");
  TMySQLConnection c;
  c.UseFacade(client);
  c.SetProp(prProtocol, static_cast<int>(mpSSL));
  c.SetProp(prSSLVerifyServerCert, false);
  c.SetProp(prSSLFingerprint, "ab:cd");
  c.SetProp(prAllowOldPassword, true);
  TMySQLConnection copy;
  copy.UseFacade(client);
  copy.Assign(c);
  // Set again after Assign, so the copy connects through the recording facade whatever Assign
  // carries over.
  copy.UseFacade(client);
  copy.Connect();
  // The first two calls come before the slice. With no key or certificate files set, the "ssl"
  // call has only empty fields, and option 7006 is recorded without a value.
  EXPECT_EQ(std::vector<std::string>(client.calls.begin() + 2, client.calls.begin() + 6),
            (std::vector<std::string>{"option 18=0", "ssl ||||", "option 21=0", "option 7006"}));
}

TEST(SessionConnectOptions, A40ServerGetsNoSetNamesAndUnicodeIsSwitchedOff) {
  RecordingFacade client("5.0.51", "4.0.27-standard");
  // mpDefault sets no protocol option, and the 4.0 server gets no SET NAMES, so the only trace of
  // Unicode is the "unicode off" read back afterwards.
  const auto calls = ConnectWith(client, mpDefault, true);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "option 0=15", "option 18=1", "option 11=31536000", "option 12=31536000",
                       "connect localhost u db 3306 flags=65538", "unicode off"}));
}

}  // namespace
}  // namespace zel
