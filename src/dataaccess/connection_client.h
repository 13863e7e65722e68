// TConnectionClient: what a dataset or a command implements to use a connection. It registers
// itself with the connection (TCustomConnection::RegisterClient) on first use and unregisters when
// it is destroyed or changes connection; the connection then
//   - calls ConnectChange(false) before it closes (a dataset closes itself and drops its prepared
//     state, a command drops its prepared state) and ConnectChange(true) after it has connected;
//   - hands it the server session whenever a session is attached (SessionChanged(nullptr) when it
//     is detached) — commands and record sets run on that session;
//   - asks it, when a lost connection could be re-established silently, whether it holds state that
//     a reconnect would break (the three queries below).
// A client that is destroyed must unregister first; the connection never owns its clients.
#pragma once

#include <atomic>

namespace zel {

class TComponent;
class TCustomConnection;
class TMySQLConnection;

class TConnectionClient {
 public:
  virtual ~TConnectionClient() = default;

  // The component behind the client (errors name it; HandleError compares it by identity).
  virtual TComponent& ClientComponent() = 0;
  // True for a dataset, false for a command.
  virtual bool IsDataset() const = 0;

  // The connect-change callback.
  virtual void ConnectChange(TCustomConnection& connection, bool connected) = 0;
  // The connection's current session (nullptr when detached).
  virtual void SessionChanged(TMySQLConnection* /*session*/) {}
  // The connection is being destroyed: the client loses its connection (and must not unregister).
  virtual void ConnectionDestroyed(TCustomConnection& /*connection*/) {}

  // Prepared on the server (a reconnect would lose the prepared statement).
  virtual bool ClientPrepared() const { return false; }
  // A dataset that is open with FetchAll off and whose cursor is neither fully fetched nor
  // inactive (its remaining rows would be lost).
  virtual bool ClientHasPendingRows() const { return false; }
  // A command whose statement is running right now.
  virtual bool ClientExecuting() const { return false; }
  // The client's statement returns no rows (every command; a dataset over a non-SELECT).
  virtual bool ClientReturnsNoRows() const { return !IsDataset(); }

 private:
  friend class TCustomConnection;
  // The connection this client last registered with, set and cleared under that connection's
  // lock (cleared when the client unregisters there or the connection goes): a client registers
  // before every statement it runs, and once it is in, registering again takes no lock.
  std::atomic<const TCustomConnection*> registered_with_{nullptr};
};

}  // namespace zel
