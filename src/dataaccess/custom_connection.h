// The database-independent part of a connection component.
//
// TCustomConnection: the registered clients (datasets and commands, each with its connect-change
// callback, guarded by a lock), `Connected`/`Open`/`Close`, `LoginPrompt` and the four connect and
// disconnect events. TCustomDbConnection adds the server session (owned, or borrowed from the pool
// and given back on disconnect), `Server`, `Username`, `Password`, `Pooling` with its options,
// `Options`, the connect counter, the operation stack, the error hook (`HandleError`,
// `DetectConnLostCause`, `OnError`, `OnConnectionLost`) and `ExecSQL`.
//
// Connecting fires BeforeConnect, creates and attaches the session, connects it, notifies every
// client and fires AfterConnect; a failed connect leaves the connect counter as it was and raises.
// Disconnecting fires BeforeDisconnect, notifies every client (datasets close), gives a valid
// pooled session back to its pool (any other session is closed and kept) and fires AfterDisconnect.
//
// A lost connection (a fatal EDbError) is reconnected silently once when no client holds state a
// reconnect would break; with Options.LocalFailover the OnConnectionLost handler decides and the
// failed operation may run again (EFailOver). See HandleError.
//
// One thread uses a connection; only client registration is guarded for other threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dataaccess/connection_client.h"
#include "dataaccess/connection_options.h"
#include "dataaccess/db_errors.h"
#include "dataaccess/wait_hooks.h"
#include "datacore/component.h"
#include "datacore/variant.h"

namespace zel {

class TMySQLConnection;
class TMySQLCommand;
class TPooledSession;

using TNotifyEvent = std::function<void(TComponent& sender)>;
using TLoginEvent =
    std::function<void(TComponent& sender, std::string& username, std::string& password)>;
using TDbConnectionErrorEvent = std::function<void(TComponent& sender, EDbError& e, bool& fail)>;
using TConnectionLostEvent = std::function<void(TComponent& sender, TComponent* component,
                                                TConnLostCause cause, TRetryMode& retry_mode)>;

class TCustomConnection : public TComponent {
 public:
  explicit TCustomConnection(std::string name = {});
  ~TCustomConnection() override;

  bool Connected() const { return GetConnected(); }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  bool LoginPrompt = true;
  TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
  TLoginEvent OnLogin;

  // Client registration (thread-safe). Registering twice keeps one entry.
  void RegisterClient(TConnectionClient& client);
  void UnregisterClient(TConnectionClient& client);
  bool IsClientRegistered(const TConnectionClient& client) const;
  // A snapshot of the registered clients in registration order.
  std::vector<TConnectionClient*> Clients() const;

  // Form loading: while loading, `SetConnected(true)` is only remembered; `Loaded` applies it (when
  // the options allow, see TCustomDbConnection).
  void BeginLoading() { loading_ = true; }
  virtual void Loaded();
  bool Loading() const { return loading_; }
  // Design or update mode: an option change on an open connection closes it instead of failing.
  bool Designing = false;

 protected:
  virtual bool GetConnected() const = 0;
  virtual void DoConnect() = 0;
  virtual void DoDisconnect() = 0;
  // Tells every client of the connect change; a fatal EDbError while closing a client is
  // swallowed and the notification repeated for the remaining clients.
  void SendConnectEvent(bool connected);

  bool streamed_connected_ = false;

 private:
  mutable std::mutex clients_lock_;
  std::vector<TConnectionClient*> clients_;
  bool loading_ = false;
};

class TCustomDbConnection : public TCustomConnection {
 public:
  explicit TCustomDbConnection(std::string name = {});
  ~TCustomDbConnection() override;

  // --- properties
  const std::string& Server() const { return server_; }
  void SetServer(const std::string& value);  // a different value disconnects first
  const std::string& Username() const { return username_; }
  void SetUsername(const std::string& value);
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& value);
  bool Pooling() const { return pooling_; }
  void SetPooling(bool value);  // a different value disconnects and drops the session
  TPoolingOptions PoolingOptions;
  TMyConnectionOptions& Options() { return options_; }
  const TMyConnectionOptions& Options() const { return options_; }
  void SetOptions(const TMyConnectionOptions& value) { options_ = value; }

  TDbConnectionErrorEvent OnError;
  TConnectionLostEvent OnConnectionLost;

  // --- for datasets and commands
  // The server session (nullptr before the first connect and while a pooled session is given
  // back). Valid until the next connect, disconnect or option change.
  TMySQLConnection* Session() const;
  // internal-connect: counter + 1, connects when needed; internal-disconnect: counter - 1 (never
  // below 0) and, with DisconnectedMode on, no active transaction and the counter at 0,
  // disconnects.
  virtual void InternalConnect();
  virtual void InternalDisconnect();
  int ConnectCount() const { return connect_count_; }
  // Whether a transaction is active on the session, as the server's last reply said (the reconnect
  // decision reads it: a reconnect would silently lose the transaction).
  virtual bool InTransaction() const;
  // Remembers whether a transaction is active before an operation runs (PushOperation does it).
  void NoteTransactionState();
  // The operation stack: every dataset and command operation that talks to the server runs
  // between a push and a pop (use TConnectionOperation). Causes are kept only with LocalFailover.
  virtual void PushOperation(TConnLostCause cause, bool allow_reconnect, TComponent* component);
  // PushOperation for an operation that may reconnect only outside a transaction (a dataset's):
  // the server status is read once for both the decision and NoteTransactionState.
  void PushOperationOutsideTransaction(TConnLostCause cause, TComponent* component);
  virtual void PopOperation();
  // Called by an operation that caught EFailOver, before it runs again.
  virtual void RestoreAfterFailover() {}

  // --- statements
  // Runs one statement; the result is always Null. Without values the text goes to the server
  // unchanged (no parameter scanning); with values its ":name" parameters are bound in order,
  // missing ones Null. The read and write timeouts are ConnectionTimeout (0 = one year).
  virtual TVariant ExecSQL(const std::string& text, const std::vector<TVariant>& params = {}) = 0;

  // --- error hook (called by the session's error loop)
  virtual void HandleError(EDbError& e, bool& fail, bool& reconnect, bool& reexecute,
                           int reconnect_attempt, TConnLostCause& cause);
  virtual TConnLostCause DetectConnLostCause(TComponent* component);
  // The session's error loop (see the top comment of session/connection.h).
  void ErrorLoop(TMySQLConnection& session, EMyError& error, bool& fail);

  // A streamed Connected = True is applied when Options.KeepDesignConnected is on or designing.
  void Loaded() override;

  // Internal explicit connect/disconnect.
  void Connect() { SetConnected(true); }
  void Disconnect() { SetConnected(false); }

 protected:
  friend class TMyConnectionOptions;
  // Option change rules (see connection_options.h); Changing may raise.
  virtual void OptionChanging(TMyOption option);
  virtual void OptionChanged(TMyOption option);

  bool GetConnected() const override;
  void DoConnect() override;
  void DoDisconnect() override;

  // create-session: a new session (not pooled) or one from the pool; attach-session hooks its
  // callbacks and hands it to every client.
  virtual std::unique_ptr<TPooledSession> CreateSession() = 0;
  virtual void AttachSession(TPooledSession* session);
  // Settings that both a new and a pooled session receive before connecting.
  virtual void AssignSessionProperties(TMySQLConnection& session) = 0;
  // Drops the session: a valid pooled one goes back to its pool, any other is freed.
  void ReleaseSession();
  // Ends the transaction still open on a live session (begun by a statement such as START
  // TRANSACTION): rolled back, as closing the session would do, so that nothing of it reaches
  // whoever uses the session next. Errors are ignored (a dead session is discarded anyway).
  void ResetTransactions();
  bool IsNoActiveTransaction() const { return !InTransaction(); }

  std::unique_ptr<TPooledSession> session_;
  TMyConnectionOptions options_{this};
  int connect_count_ = 0;
  bool should_show_prompt_ = true;
  bool in_process_error_ = false;
  bool session_processing_error_ = false;
  bool transaction_at_start_ = false;

 private:
  // Connects the session (the body of an explicit connect, without the counter).
  void ConnectSession();
  bool ClientsAllowReconnect(const EDbError& e, TConnLostCause cause) const;
  bool SessionInTransaction() const;
  // The push itself, with the transaction state the session showed as it started.
  void PushEntry(TConnLostCause cause, bool allow_reconnect, bool session_in_transaction,
                 TComponent* component);

  std::string server_, username_, password_;
  bool pooling_ = false;
  struct TOperationEntry {
    uint8_t Cause;
    uint8_t AllowReconnect;
  };
  std::vector<TOperationEntry> operations_;
  std::vector<TComponent*> operation_components_;
};

// Pushes an operation for its lifetime.
class TConnectionOperation {
 public:
  TConnectionOperation(TCustomDbConnection& connection, TConnLostCause cause, bool allow_reconnect,
                       TComponent* component)
      : connection_(connection) {
    connection_.PushOperation(cause, allow_reconnect, component);
  }
  ~TConnectionOperation() { connection_.PopOperation(); }
  TConnectionOperation(const TConnectionOperation&) = delete;
  TConnectionOperation& operator=(const TConnectionOperation&) = delete;

 private:
  TCustomDbConnection& connection_;
};

}  // namespace zel
