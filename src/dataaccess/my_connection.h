// TMyConnection: the connection component for one MySQL server and database.
//
// TCustomMyConnection adds `Database`, `ConnectionTimeout` and `IsolationLevel` to the
// database-independent connection, creates the session (a new one, or from the pool when `Pooling`
// is on) and hands it the settings as numbered session properties. TMyConnection adds `Port`,
// `SSLOptions`, `IOHandler`, `Embedded` and the client version.
//
// Defaults: Port 3306, ConnectionTimeout 15 s, LoginPrompt true, Options.Direct true, pooling off
// with MaxPoolSize 100. A new Server, Username, Password, Port or IOHandler disconnects first.
#pragma once

#include <string>

#include "dataaccess/custom_connection.h"
#include "mysql/session/connection.h"  // TMyIsolationLevel

namespace zel {

class TMyConnectionParameters;
class TMyIOHandler;

class TCustomMyConnection : public TCustomDbConnection {
 public:
  explicit TCustomMyConnection(std::string name = {});
  ~TCustomMyConnection() override;

  const std::string& Database() const { return database_; }
  void SetDatabase(const std::string& value);  // a live session switches database at once
  int ConnectionTimeout() const { return connection_timeout_; }
  void SetConnectionTimeout(int seconds);
  // The component starts no transactions of its own, so only the default level is accepted;
  // another raises (a transaction's level is set with SET TRANSACTION through ExecSQL).
  TMyIsolationLevel IsolationLevel() const { return ilReadCommitted; }
  void SetIsolationLevel(TMyIsolationLevel level);

  int Port() const { return port_; }
  void SetPort(int value);
  TMyConnectionSSLOptions SSLOptions;
  // The pre-4.1 password method may be used (the store's server still has such accounts); off, a
  // login that asks for it is refused.
  bool AllowOldPassword = false;
  TMyIOHandler* IOHandler() const { return io_handler_; }
  // Disconnects, tells the old handler the connection leaves it (UnRegisterClient) and the new one
  // that it uses it (RegisterClient); the connection's destruction unregisters too. Not owned: a
  // handler that goes away first is set to nullptr on the connection before.
  void SetIOHandler(TMyIOHandler* handler);

  TVariant ExecSQL(const std::string& text, const std::vector<TVariant>& params = {}) override;

  // The session settings as this component's properties and options say.
  TSessionSettings SessionSettings() const;
  // The record the pool is asked with (pooling options, credentials, server and settings).
  virtual void FillPoolParameters(TMyConnectionParameters& parameters) const;

 protected:
  std::unique_ptr<TPooledSession> CreateSession() override;
  void AssignSessionProperties(TMySQLConnection& session) override;
  void OptionChanged(TMyOption option) override;

 private:
  // Gives the session every setting in which it differs from SessionSettings().
  void HandOverSettings();
  void ExecFast(const std::string& text);
  void ExecWithParams(const std::string& text, const std::vector<TVariant>& params);

  std::string database_;
  int connection_timeout_ = 15;
  int port_ = 3306;
  TMyIOHandler* io_handler_ = nullptr;
};

class TMyConnection : public TCustomMyConnection {
 public:
  explicit TMyConnection(std::string name = {});
  ~TMyConnection() override;

  bool Embedded() const { return Options().Embedded(); }
  void SetEmbedded(bool value) { Options().SetEmbedded(value); }
  // The version of the client in use (the direct protocol's own, or the client library's).
  std::string ClientVersion();
  // The server's version text ("major.minor.release"), empty while disconnected.
  std::string ServerVersion() const;
};

}  // namespace zel
