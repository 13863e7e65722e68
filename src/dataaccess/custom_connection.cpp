/*
 * Implements the connection components: the base class keeps the list of clients, defers a connect
 * requested during loading, and tells clients of connect changes. The database class owns a
 * session, connects it and disconnects it, and keeps a stack of running operations. It also
 * decides whether a fatal error reconnects. An explicit connect runs SetConnected, DoConnect and
 * ConnectSession. The session reports errors to ErrorLoop, which calls HandleError,
 * DetectConnLostCause and ClientsAllowReconnect. ErrorLoop may then reconnect and throw EFailOver.
 * connect_count_, the operation stack, transaction_at_start_ and session_processing_error_ are
 * shared by these paths.
 */
#include "dataaccess/custom_connection.h"

#include <algorithm>

#include "dataaccess/connection_pool.h"
#include "mysql/session/connection.h"

namespace zel {

// Throws an EDbError that carries the component's name and points FailedComponent at the
// component, so it never returns.
void RaiseComponentError(TComponent& component, const std::string& message, int error_code) {
  EDbError error(error_code, message, component.Name);
  error.FailedComponent = &component;
  throw error;
}

// ---- TCustomConnection ----

TCustomConnection::TCustomConnection(std::string name) : TComponent(std::move(name)) {}

TCustomConnection::~TCustomConnection() {
  // A connection made later at this address must not look like one the clients are in already.
  std::lock_guard lock(clients_lock_);
  // The compare-exchange clears a client's back-pointer only while it still points here, so a
  // client already registered with another connection keeps that link.
  for (TConnectionClient* client : clients_) {
    const TCustomConnection* self = this;
    client->registered_with_.compare_exchange_strong(self, nullptr);
  }
}

// While loading, the requested state is only stored; Loaded applies it later.
void TCustomConnection::SetConnected(bool value) {
  if (loading_) {
    streamed_connected_ = value;
    return;
  }
  // A request that matches the current state does nothing, so DoConnect and DoDisconnect run only
  // on a real change.
  if (value == GetConnected()) return;
  if (value)
    DoConnect();
  else
    DoDisconnect();
}

void TCustomConnection::Loaded() {
  // loading_ is cleared before SetConnected, which would otherwise only store the flag again.
  loading_ = false;
  if (streamed_connected_) {
    streamed_connected_ = false;
    SetConnected(true);
  }
}

void TCustomConnection::RegisterClient(TConnectionClient& client) {
  // This lock-free check pairs with the release store below. Registering twice keeps one entry
  // because of the find under the lock.
  if (client.registered_with_.load(std::memory_order_acquire) == this) return;
  std::lock_guard lock(clients_lock_);
  if (std::find(clients_.begin(), clients_.end(), &client) == clients_.end())
    clients_.push_back(&client);
  client.registered_with_.store(this, std::memory_order_release);
}

void TCustomConnection::UnregisterClient(TConnectionClient& client) {
  std::lock_guard lock(clients_lock_);
  // Removes every entry for the client. The back-pointer is then cleared only if it still names
  // this connection.
  clients_.erase(std::remove(clients_.begin(), clients_.end(), &client), clients_.end());
  const TCustomConnection* self = this;
  client.registered_with_.compare_exchange_strong(self, nullptr);
}

bool TCustomConnection::IsClientRegistered(const TConnectionClient& client) const {
  std::lock_guard lock(clients_lock_);
  return std::find(clients_.begin(), clients_.end(), &client) != clients_.end();
}

std::vector<TConnectionClient*> TCustomConnection::Clients() const {
  std::lock_guard lock(clients_lock_);
  // Returns a copy, so callers iterate without the lock and callbacks may register or unregister
  // clients.
  return clients_;
}

void TCustomConnection::SendConnectEvent(bool connected) {
  std::vector<TConnectionClient*> pending = Clients();
  // A client that fails with a lost connection while closing is skipped and the notification goes
  // on with the others (each client is told once).
  while (!pending.empty()) {
    TConnectionClient* client = pending.front();
    pending.erase(pending.begin());
    // The client may have been unregistered by an earlier client's callback; a removed client is
    // not called.
    if (!IsClientRegistered(*client)) continue;
    try {
      client->ConnectChange(*this, connected);
    } catch (const EDbError& e) {
      // Errors raised while connecting, and non-fatal errors while disconnecting, propagate and
      // stop the loop.
      if (connected || !e.IsFatalError()) throw;
    }
  }
}

// ---- TCustomDbConnection ----

TCustomDbConnection::TCustomDbConnection(std::string name) : TCustomConnection(std::move(name)) {}

TCustomDbConnection::~TCustomDbConnection() {
  try {
    Disconnect();
  } catch (const Exception&) {
    // A destructor cannot raise; the session is dropped below all the same.
  }
  // After the disconnect, each client is detached from the session and told the connection is
  // going, before the session is released.
  for (TConnectionClient* client : Clients()) {
    client->SessionChanged(nullptr);
    client->ConnectionDestroyed(*this);
  }
  ReleaseSession();
}

void TCustomDbConnection::Loaded() {
  // A streamed connect is dropped unless KeepDesignConnected is set or the component is designing;
  // the base Loaded then applies whatever remains.
  if (!options_.KeepDesignConnected() && !Designing) streamed_connected_ = false;
  TCustomConnection::Loaded();
}

void TCustomDbConnection::SetServer(const std::string& value) {
  if (value == server_) return;
  // The new value is used on the next ConnectSession, which copies server, username and password
  // into the session just before connecting.
  Disconnect();
  server_ = value;
}

void TCustomDbConnection::SetUsername(const std::string& value) {
  if (value == username_) return;
  Disconnect();
  username_ = value;
}

void TCustomDbConnection::SetPassword(const std::string& value) {
  if (value == password_) return;
  Disconnect();
  password_ = value;
}

void TCustomDbConnection::SetPooling(bool value) {
  if (value == pooling_) return;
  Disconnect();
  // The session is also dropped, so the next connect gets one through CreateSession under the new
  // pooling mode.
  ReleaseSession();
  pooling_ = value;
}

TMySQLConnection* TCustomDbConnection::Session() const { return session_.get(); }

bool TCustomDbConnection::GetConnected() const { return session_ && session_->Connected(); }

void TCustomDbConnection::OptionChanging(TMyOption option) {
  // For these options an open connection closes when designing and raises otherwise. A
  // DisconnectedMode change always disconnects; other options pass.
  switch (option) {
    case TMyOption::Compress:
    case TMyOption::Protocol:
    case TMyOption::Direct:
    case TMyOption::Embedded:
    case TMyOption::UseUnicode:
    case TMyOption::Charset:
    case TMyOption::OptimizedBigInt:
      if (Connected()) {
        if (Designing)
          Disconnect();
        else
          RaiseComponentError(*this, kOpenConnectionText);
      }
      break;
    case TMyOption::DisconnectedMode: Disconnect(); break;
    default: break;
  }
}

void TCustomDbConnection::OptionChanged(TMyOption) {}

void TCustomDbConnection::AttachSession(TPooledSession* session) {
  if (session != nullptr) {
    // The callbacks capture this; ReleaseSession clears them before the session leaves, so a
    // pooled session never calls back into this connection.
    session->ErrorLoop = [this](TMySQLConnection& s, EMyError& e, bool& fail) {
      ErrorLoop(s, e, fail);
    };
    // An additional session of a record set only reports its errors; it never reconnects.
    session->ErrorHook = [this](EMyError& e, bool& fail) {
      // reconnect starts false and the attempt is 0, so this path only classifies and reports the
      // error.
      bool reconnect = false, reexecute = false;
      TConnLostCause cause = clUnknown;
      HandleError(e, fail, reconnect, reexecute, 0, cause);
    };
  }
  // Each client receives the new session, or nullptr when ReleaseSession detaches it.
  for (TConnectionClient* client : Clients()) client->SessionChanged(session);
}

void TCustomDbConnection::ReleaseSession() {
  if (!session_) return;
  AttachSession(nullptr);
  // session_ is empty from here on. A session without a pool is destroyed when this local goes out
  // of scope; a pooled one is handed to ReturnToPool, whose errors are ignored.
  std::unique_ptr<TPooledSession> session = std::move(session_);
  session->ErrorLoop = nullptr;
  session->ErrorHook = nullptr;
  if (session->Pool != nullptr) {
    // The pool frees a session it does not keep and gives its slot back.
    try {
      ReturnToPool(std::move(session));
    } catch (const Exception&) {
    }
  }
}

void TCustomDbConnection::ConnectSession() {
  if (BeforeConnect) BeforeConnect(*this);
  // A pooled session kept after a failure belongs to the parameters it was taken with; it goes
  // back (its pool frees it) and a session for the current parameters is taken instead.
  if (session_ && session_->Pool != nullptr) ReleaseSession();
  // A kept non-pooled session is reused; otherwise CreateSession supplies one.
  if (!session_) session_ = CreateSession();
  AttachSession(session_.get());
  {
    // The connect runs as a clConnect operation that allows a reconnect. StopWait runs on both the
    // failing and the succeeding path.
    TConnectionOperation operation(*this, clConnect, true, this);
    StartWait();
    try {
      session_->Username = username_;
      session_->Password = password_;
      session_->Server = server_;
      session_->Connect();
    } catch (...) {
      StopWait();
      throw;
    }
    StopWait();
  }
  // Clients and AfterConnect hear of the connect only after the session connected; a throw above
  // skips both.
  SendConnectEvent(true);
  if (AfterConnect) AfterConnect(*this);
}

void TCustomDbConnection::DoConnect() {
  // The counter is restored on failure. For example, 0 goes to 1 during the attempt and back to 0
  // if the session's Connect throws.
  const int saved = connect_count_;
  ++connect_count_;
  try {
    ConnectSession();
  } catch (...) {
    connect_count_ = saved;
    throw;
  }
}

void TCustomDbConnection::DoDisconnect() {
  // An explicit disconnect resets the counter whatever InternalConnect calls are outstanding, and
  // re-arms the prompt flag.
  connect_count_ = 0;
  should_show_prompt_ = true;
  if (BeforeDisconnect) BeforeDisconnect(*this);
  SendConnectEvent(false);
  ResetTransactions();
  if (session_) {
    // Only a valid pooled session is returned to its pool, and never while ErrorLoop is handling
    // an error. HandleError's own Disconnect takes the keep path because of this.
    if (session_->Pool != nullptr && session_->Valid() && !session_processing_error_) {
      ReleaseSession();
    } else {
      // Kept for the next connect. A pooled session that failed stays with this connection
      // (still counted by its pool) until it is reconnected or released. While the session is
      // still inside its own error handling it must not be freed either.
      try {
        session_->Disconnect();
      } catch (const Exception&) {
      }
    }
  }
  if (AfterDisconnect) AfterDisconnect(*this);
}

void TCustomDbConnection::InternalConnect() {
  // The counter rises even when already connected, so each call needs a matching
  // InternalDisconnect. Two datasets opening give 2; both closing give 0 and, with
  // DisconnectedMode and no transaction, a disconnect.
  ++connect_count_;
  should_show_prompt_ = false;
  if (Connected()) return;
  try {
    ConnectSession();
  } catch (...) {
    --connect_count_;
    throw;
  }
}

void TCustomDbConnection::InternalDisconnect() {
  if (connect_count_ > 0) --connect_count_;
  should_show_prompt_ = false;
  if (connect_count_ == 0 && options_.DisconnectedMode() && !InTransaction()) Disconnect();
}

bool TCustomDbConnection::SessionInTransaction() const {
  // The server says so in the status of every reply (SERVER_STATUS_IN_TRANS).
  constexpr unsigned kServerStatusInTransaction = 0x0001;
  // Without a session or a handle, the answer is false.
  return session_ && session_->Handle() != nullptr &&
         (session_->ServerStatus() & kServerStatusInTransaction) != 0;
}

void TCustomDbConnection::ResetTransactions() {
  // The rollback is sent only on a connected, valid session whose last reply reported a
  // transaction.
  if (!session_ || !session_->Connected() || !session_->Valid() || !SessionInTransaction()) return;
  // Straight through the facade: a failure here must not start the error handling again.
  try {
    static_cast<void>(session_->API().mysql_real_query(session_->Handle(), "ROLLBACK"));
  } catch (...) {
  }
}

void TCustomDbConnection::NoteTransactionState() { transaction_at_start_ = SessionInTransaction(); }

bool TCustomDbConnection::InTransaction() const {
  // While an error is handled the failed reply may have hidden the status: what held when the
  // operation started counts too.
  if (session_processing_error_ && transaction_at_start_) return true;
  return SessionInTransaction();
}

void TCustomDbConnection::PushOperation(TConnLostCause cause, bool allow_reconnect,
                                        TComponent* component) {
  PushEntry(cause, allow_reconnect, SessionInTransaction(), component);
}

void TCustomDbConnection::PushOperationOutsideTransaction(TConnLostCause cause,
                                                          TComponent* component) {
  const bool session_in_transaction = SessionInTransaction();
  // InTransaction(), from the status just read.
  const bool in_transaction =
      session_in_transaction || (session_processing_error_ && transaction_at_start_);
  PushEntry(cause, !in_transaction, session_in_transaction, component);
}

void TCustomDbConnection::PushEntry(TConnLostCause cause, bool allow_reconnect,
                                    bool session_in_transaction, TComponent* component) {
  // Capacity grows in steps of 50 entries. The cause stack and the component stack are pushed
  // together and popped together.
  if (operations_.size() == operations_.capacity()) operations_.reserve(operations_.size() + 50);
  operations_.push_back({static_cast<uint8_t>(cause), static_cast<uint8_t>(allow_reconnect)});
  transaction_at_start_ = session_in_transaction;  // NoteTransactionState
  operation_components_.push_back(component);
}

void TCustomDbConnection::PopOperation() {
  // Each pop is guarded, so an unmatched pop leaves both stacks unchanged.
  if (!operations_.empty()) operations_.pop_back();
  if (!operation_components_.empty()) operation_components_.pop_back();
}

TConnLostCause TCustomDbConnection::DetectConnLostCause(TComponent* component) {
  // The stack is kept for the failed component only; its causes count with LocalFailover.
  if (!options_.LocalFailover() || operations_.empty()) return clUnknown;
  // The last registered client whose component is the failed one decides the no-rows check.
  const TConnectionClient* client_of_component = nullptr;
  for (TConnectionClient* client : Clients())
    if (&client->ClientComponent() == component) client_of_component = client;
  const bool no_rows = client_of_component != nullptr && client_of_component->ClientReturnsNoRows();

  int kept = clUnknown;
  bool allow = true;
  // Walks from the newest operation down, keeping the largest cause value seen and the
  // AllowReconnect flag of the entry that set it. It stops at the first clConnect.
  for (size_t i = operations_.size(); i-- > 0;) {
    const TOperationEntry& entry = operations_[i];
    if (entry.Cause > kept) {
      kept = entry.Cause;
      allow = entry.AllowReconnect != 0;
    }
    if ((kept == clExecute || kept == clOpen) && no_rows) ++connect_count_;
    if (kept == clConnect) {
      // A failed connect of the connection itself, while the prompt is still due, is reported as
      // clUnknown.
      if (component == this && should_show_prompt_) kept = clUnknown;
      break;
    }
  }
  if (!allow) return clUnknown;
  // Inside a transaction, statements, opens, service queries and transaction starts are not
  // repeated after a reconnect.
  if (InTransaction() &&
      (kept == clExecute || kept == clOpen || kept == clServiceQuery || kept == clTransStart))
    return clUnknown;
  return static_cast<TConnLostCause>(kept);
}

bool TCustomDbConnection::ClientsAllowReconnect(const EDbError& e, TConnLostCause cause) const {
  for (TConnectionClient* client : Clients()) {
    // Any prepared dataset blocks a reconnect. So does a dataset with pending rows, unless it is
    // the component whose refresh failed. A prepared non-dataset client blocks only when it is not
    // executing.
    if (client->IsDataset()) {
      if (client->ClientPrepared()) return false;
      if (client->ClientHasPendingRows() &&
          !(cause == clRefresh && &client->ClientComponent() == e.FailedComponent))
        return false;
    } else if (client->ClientPrepared() && !client->ClientExecuting()) {
      return false;
    }
  }
  return true;
}

void TCustomDbConnection::HandleError(EDbError& e, bool& fail, bool& reconnect, bool& reexecute,
                                      int reconnect_attempt, TConnLostCause& cause) {
  cause = clUnknown;
  // For a non-fatal error, reconnect keeps the value the caller passed in; ErrorLoop passes true
  // on retries.
  const bool fatal = e.IsFatalError();
  const bool local_failover = options_.LocalFailover();
  if (fatal) {
    cause = DetectConnLostCause(e.FailedComponent);
    // A fatal error reconnects when connected, when retrying with LocalFailover, or when a connect
    // failed in DisconnectedMode. Inside a transaction it reconnects only for clConnectionApply.
    reconnect = (Connected() || (reconnect_attempt > 0 && local_failover) ||
                 (cause == clConnect && options_.DisconnectedMode())) &&
                (!InTransaction() || cause == clConnectionApply);
  }
  if (reconnect && !ClientsAllowReconnect(e, cause)) reconnect = false;

  if (reconnect && local_failover) {
    // The default is rmRaise for an unknown or execute cause; the handler may change it. fail is
    // cleared when the failed operation is to run again.
    TRetryMode retry_mode =
        (cause == clUnknown || cause == clExecute) ? rmRaise : rmReconnectExecute;
    if (OnConnectionLost) OnConnectionLost(*this, e.FailedComponent, cause, retry_mode);
    reconnect = retry_mode > rmRaise;
    reexecute = (retry_mode == rmReconnectExecute && cause != clUnknown) ||
                (cause == clConnect && retry_mode >= rmReconnect);
    fail = !reexecute;
  }
  // OnError is skipped only when LocalFailover is on and a reconnect is going ahead.
  if (!local_failover || !reconnect) {
    if (OnError) OnError(*this, e, fail);
  }
  if (fatal) {
    if (session_) {
      // A fatal error marks the session invalid and invalidates its pool. The open transaction is
      // rolled back only on the first attempt.
      session_->SetValid(false);
      if (session_->Pool != nullptr) session_->Pool->Invalidate();
    }
    if (reconnect_attempt == 0) ResetTransactions();
  }
  // in_process_error_ keeps a nested HandleError from starting a second Disconnect while this one
  // runs.
  if (fatal && reconnect_attempt == 0 && !reconnect && !in_process_error_) {
    in_process_error_ = true;
    try {
      Disconnect();
    } catch (const Exception&) {
    }
    in_process_error_ = false;
  }
}

void TCustomDbConnection::ErrorLoop(TMySQLConnection& session, EMyError& error, bool& fail) {
  // The error is tagged with the component on top of the operation stack and with this connection,
  // even when it is handled no further.
  if (error.FailedComponent == nullptr && !operation_components_.empty())
    error.FailedComponent = operation_components_.back();
  if (error.FailedConnection == nullptr) error.FailedConnection = this;
  // An error raised while an earlier one is being handled only gets these tags.
  if (session_processing_error_) return;
  int attempt = 0;
  // Attempt 0 disconnects the session and then tries Connect. On success, AfterConnect runs and
  // EFailOver is thrown when reexecute is set. On failure the loop repeats with reconnect starting
  // true, until HandleError answers false.
  for (;;) {
    bool reconnect = attempt > 0;
    bool reexecute = false;
    bool reconnected = false;
    TConnLostCause cause = clUnknown;
    session_processing_error_ = true;
    try {
      HandleError(error, fail, reconnect, reexecute, attempt, cause);
    } catch (...) {
      session_processing_error_ = false;
      throw;
    }
    if (reconnect) {
      if (attempt == 0) {
        try {
          session.Disconnect();
        } catch (const Exception&) {
        }
      }
      try {
        session.Connect();
        reconnected = true;
      } catch (const Exception&) {
      }
      session_processing_error_ = false;
      if (reconnected) {
        try {
          if (AfterConnect) AfterConnect(*this);
        } catch (const Exception&) {
        }
        if (reexecute) throw EFailOver(cause);
      }
      ++attempt;
    } else {
      session_processing_error_ = false;
      // A false answer after failed attempts closes the connection through DoDisconnect.
      // SetConnected would see the session as already disconnected and do nothing.
      if (attempt > 0) {
        // The reconnection failed for good: the connection closes (its session is no longer
        // connected, so the disconnect is run directly).
        try {
          DoDisconnect();
        } catch (const Exception&) {
        }
      }
    }
    if (!reconnect || reconnected) break;
  }
}

}  // namespace zel
