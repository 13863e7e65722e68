// Helpers of the connection and pool tests: a TMyConnection pointed at the test server, an observer
// session that runs statements beside it (KILL, status counters), and a stand-in dataset that
// registers with a connection the way the real datasets do.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <memory>
#include <string>

#include "dataaccess/connection_pool.h"
#include "dataaccess/my_connection.h"
#include "mysql/session/connection.h"
#include "support/test_services.h"

namespace zel::test {

inline void PointAtTestServer(TMyConnection& connection) {
  const auto& db = MySqlServer();
  connection.SetServer(db.Host);
  connection.SetPort(db.Port);
  connection.SetUsername(db.User);
  connection.SetPassword(db.Password);
  connection.SetDatabase(db.Database);
}

inline std::unique_ptr<TMyConnection> NewMyConnection(const std::string& name = "MyConnection1") {
  auto connection = std::make_unique<TMyConnection>(name);
  PointAtTestServer(*connection);
  return connection;
}

// The first column of the first row `sql` returns on `session` (empty when no row).
inline std::string Scalar(TMySQLConnection& session, const std::string& sql) {
  TMySQLAPI& api = session.API();
  session.Check(api.mysql_real_query(session.Handle(), sql));
  PMYSQL_RES result = api.mysql_use_result(session.Handle());
  session.CheckNull(result);
  std::string value;
  bool first = true;
  while (PMYSQL_ROW row = api.mysql_fetch_row(result)) {
    if (first) value = std::string(api.ValuePointer(result, row, 0));
    first = false;
  }
  api.mysql_free_result(result);
  return value;
}

// A session of its own beside the connections under test.
class Observer {
 public:
  Observer() {
    const auto& db = MySqlServer();
    session_.Server = db.Host;
    session_.Username = db.User;
    session_.Password = db.Password;
    session_.SetProp(prPort, db.Port);
    session_.SetProp(prDatabase, db.Database);
    session_.Connect();
  }
  std::string Scalar(const std::string& sql) { return test::Scalar(session_, sql); }
  void Exec(const std::string& sql) { session_.ExecuteInternal(sql); }
  void Kill(unsigned long thread_id) { Exec("KILL " + std::to_string(thread_id)); }
  // The server's count of logins so far.
  long Logins() {
    TMySQLAPI& api = session_.API();
    session_.Check(
        api.mysql_real_query(session_.Handle(), "SHOW GLOBAL STATUS LIKE 'Connections'"));
    PMYSQL_RES result = api.mysql_use_result(session_.Handle());
    long value = -1;
    while (PMYSQL_ROW row = api.mysql_fetch_row(result))
      value = std::stol(std::string(api.ValuePointer(result, row, 1)));
    api.mysql_free_result(result);
    return value;
  }

 private:
  TMySQLConnection session_;
};

inline unsigned long ThreadId(const TCustomDbConnection& connection) {
  TMySQLConnection* session = connection.Session();
  if (session == nullptr || session->Handle() == nullptr) return 0;
  return session->API().mysql_thread_id(session->Handle());
}

inline std::string UniqueTable(const std::string& stem) {
  static std::atomic<int> counter{0};
  return "t_" + stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// Stands in for a dataset: registers with the connection, runs a statement as a dataset open does
// (cause clOpen, run again after EFailOver) and counts what the connection tells it.
class FakeDataset : public TComponent, public TConnectionClient {
 public:
  FakeDataset(TCustomDbConnection& connection, std::string name)
      : TComponent(std::move(name)), connection_(&connection) {
    connection.RegisterClient(*this);
  }
  ~FakeDataset() override {
    if (connection_ != nullptr) connection_->UnregisterClient(*this);
  }

  TComponent& ClientComponent() override { return *this; }
  bool IsDataset() const override { return true; }
  void ConnectChange(TCustomConnection&, bool connected) override {
    if (connected) {
      ++Connects;
    } else {
      ++Disconnects;
      Active = false;
    }
  }
  void SessionChanged(TMySQLConnection* session) override { Session = session; }
  void ConnectionDestroyed(TCustomConnection&) override { connection_ = nullptr; }
  bool ClientHasPendingRows() const override { return Active && PendingRows; }

  void Open(const std::string& sql) {
    for (;;) {
      TConnectionOperation operation(*connection_, clOpen, !connection_->InTransaction(), this);
      connection_->InternalConnect();
      try {
        Scalar(*connection_->Session(), sql);
        connection_->InternalDisconnect();
        Active = true;
        return;
      } catch (const EFailOver&) {
        connection_->InternalDisconnect();
        connection_->RestoreAfterFailover();
        ++Reexecutions;
      } catch (...) {
        connection_->InternalDisconnect();
        throw;
      }
    }
  }

  bool Active = false;
  bool PendingRows = false;
  int Connects = 0, Disconnects = 0, Reexecutions = 0;
  TMySQLConnection* Session = nullptr;

 private:
  TCustomDbConnection* connection_;
};

}  // namespace zel::test
