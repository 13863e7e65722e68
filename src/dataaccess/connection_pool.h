// Connection pooling: a process-wide manager keeps one pool per distinct parameter set; a pool
// hands out an idle, still-connected session or opens a new one, and takes sessions back still
// connected. A validation thread visits every pool every 30 s: sessions idle for 8 passes are
// closed, sessions idle for a whole pass (or after Invalidate) are pinged, the surplus above
// MinPoolSize shrinks by about an eighth per pass, and empty pools are removed. The thread starts
// when a pool first has something to maintain: a session given back, or a get that failed (which
// may leave an empty pool). Until then every session is handed out and a pass would find nothing,
// so a program that keeps its pooled sessions until its end runs no thread for the pool at all.
//
// Clean sessions: a session given back after use is reset (the server's reset-connection command,
// then its character set and database again) before it goes to the ring, so the next connection
// never finds an open transaction, another database or changed session settings; a session that
// cannot be reset (a server or client library without the command) is discarded instead, and so
// is one whose last call lost its connection, at once, without a reset or a check (a server that
// has frozen would keep the caller waiting on either). A
// session idle for more than IdleCheckMs (5 s) is checked before it is handed out.
//
// Bounds and errors: at most MaxPoolSize sessions per pool are handed out or reserved; a getter
// waits up to 30 s for a slot and then raises "Maximum connections reached in pool". A new session
// that fails to connect is freed, gives its slot back, and its error propagates. Returning a
// session to a pool that does not own it raises "Assertion failure". Errors while freeing a
// session are swallowed.
//
// Lock order (never acquired in the other direction):
//   manager maintenance lock -> manager list lock -> pool get lock -> pool taken lock
//   -> pool pooled lock; the pool's version lock and the busy event's own lock are leaves. A get
// holds the list lock only to find (or add) its pool, never while it waits for a slot or connects:
// a slow server stalls only the gets of its own pool.
// The validation thread holds the maintenance lock and, one at a time, pool locks; it takes the
// list lock only after letting go of every pool lock. The pooled lock is never held while the
// taken lock is acquired. A session check or reset runs with no pool lock held and is bounded by
// the session's connect timeout, at most 5 s (its read and write timeouts are set to it first): a
// frozen server costs the program's end no more than that.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datacore/variant.h"
#include "mysql/session/connection.h"

namespace zel {

class TConnectionPool;
class TConnectionPoolManager;
class TMyIOHandler;

// A server session that can live in a pool: its pool link (set while handed out), its pool stamp
// (the invalidate version seen when last handed out or checked), the tick count at which it was
// last given back; valid flag and connect time are the session's own.
class TPooledSession : public TMySQLConnection {
 public:
  TConnectionPool* Pool = nullptr;
  int64_t PoolStamp = 0;
  int64_t ReturnedAt = 0;
};

// Gives a handed-out session back to its pool ("Assertion failure" without a pool): clears its
// error callbacks, passes it through the manager's put-hook and PutConnection of its pool.
void ReturnToPool(std::unique_ptr<TPooledSession> session);

class TConnectionParameters {
 public:
  TConnectionParameters() = default;
  virtual ~TConnectionParameters() = default;
  TConnectionParameters(const TConnectionParameters&) = default;
  TConnectionParameters& operator=(const TConnectionParameters&) = default;

  // copy-to: every field into `dest` (of the same class).
  virtual void AssignTo(TConnectionParameters& dest) const;
  // create: a new record of the same class, filled by AssignTo.
  virtual std::unique_ptr<TConnectionParameters> Clone() const;
  virtual bool Equals(const TConnectionParameters* other) const;
  // Sets a field by session property code; an unknown code fails with an assertion whose message
  // is the code's decimal text.
  virtual void SetProp(int code, const TVariant& value);

  int MinPoolSize = 0;
  int MaxPoolSize = 100;
  std::string Username;
  std::string Server;
  std::string Password;
  int ConnectionLifetime = 0;  // milliseconds; 0 = unlimited
  bool Validate = false;
};

// The MySQL record: the session settings (session_settings.h) and the I/O handler. The settings the
// table marks as pool keys make the pool (compared as the table says), and those it marks as
// applied at connect are handed to a new pooled session; the I/O handler counts by identity.
class TMyConnectionParameters : public TConnectionParameters, public TSessionSettings {
 public:
  void AssignTo(TConnectionParameters& dest) const override;
  std::unique_ptr<TConnectionParameters> Clone() const override;
  bool Equals(const TConnectionParameters* other) const override;
  // Sets a pool key by its property code; any other code fails as in the base.
  void SetProp(int code, const TVariant& value) override;
  // Hands the settings applied at connect, and the I/O handler, to a session about to connect (a
  // new pooled one, or the connection component's own).
  void ApplyTo(TMySQLConnection& session) const;

  TMyIOHandler* IOHandler = nullptr;
};

// The fixed waits of the pool. The product always uses the defaults; tests shorten them.
// IdleCheckMs: a session idle for longer is checked (pinged) before it is handed out again.
struct TPoolTimings {
  int SlotWaitMs = 30000;
  int ValidatePeriodMs = 30000;
  int ShutdownWaitMs = 5000;
  int IdleCheckMs = 5000;
};

// Manual-reset event.
class TPoolEvent {
 public:
  explicit TPoolEvent(bool signalled) : signalled_(signalled) {}
  void Set();
  void Reset();
  // True when signalled within `timeout_ms` (0 or less: just a look).
  bool WaitFor(int64_t timeout_ms);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool signalled_;
};

class TConnectionPool {
 public:
  TConnectionPool(TConnectionPoolManager& manager, const TConnectionParameters& parameters);
  virtual ~TConnectionPool();
  TConnectionPool(const TConnectionPool&) = delete;
  TConnectionPool& operator=(const TConnectionPool&) = delete;

  virtual void Maintain() {}
  virtual void Clear() {}
  virtual void AsyncClear() {}
  // Sessions handed out or reserved (the local pool adds the idle ones).
  virtual int TotalConnections();
  virtual void PutConnection(std::unique_ptr<TPooledSession> session) = 0;
  virtual std::unique_ptr<TPooledSession> GetConnection() = 0;
  virtual void Invalidate() {}

  const TConnectionParameters& Parameters() const { return *parameters_; }
  TConnectionPoolManager& Manager() const { return manager_; }

 protected:
  virtual std::unique_ptr<TPooledSession> CreateNewConnection() = 0;

  std::unique_ptr<TConnectionParameters> parameters_;
  TConnectionPoolManager& manager_;
  // Gets of the manager between finding this pool and having a session from it: a pool with any is
  // not removed (the manager's list lock is not held while they wait or connect).
  friend class TConnectionPoolManager;
  std::atomic<int> gets_in_progress_{0};
  std::mutex taken_lock_;
  int taken_count_ = 0;
  TPoolEvent busy_event_{true};
};

class TLocalConnectionPool : public TConnectionPool {
 public:
  TLocalConnectionPool(TConnectionPoolManager& manager, const TConnectionParameters& parameters);
  ~TLocalConnectionPool() override;

  void Maintain() override;
  void Clear() override;
  void AsyncClear() override;
  int TotalConnections() override;
  void PutConnection(std::unique_ptr<TPooledSession> session) override;
  std::unique_ptr<TPooledSession> GetConnection() override;
  void Invalidate() override;

  // For tests and diagnostics.
  int PooledCount();
  int TakenCount();

 private:
  struct TTaken {
    std::unique_ptr<TPooledSession> Session;
    int64_t Stamp = 0;
  };
  bool TakeFromRing(bool reserve, TTaken& taken);
  void PutToRing(std::unique_ptr<TPooledSession> session, int64_t stamp);
  void Release(std::unique_ptr<TPooledSession> session, bool keep_reservation);
  void ReserveSlotLocked();  // taken lock held
  void GiveBackSlot();
  // The read and write timeouts of a check or a reset: the session's connect timeout, at most
  // kCheckSeconds.
  static void BoundBySessionTimeout(TPooledSession& session);
  static constexpr int kCheckSeconds = 5;
  bool CheckSession(TPooledSession& session);
  // Resets a returned session for its next user (bounded like a check); false: discard it.
  bool ResetSession(TPooledSession& session);

 protected:
  // Whether a returned session still suits the pool's parameters (a connection may have switched
  // its database while it held the session).
  virtual bool StillMatches(TPooledSession&) { return true; }

 private:
  bool LifetimeOver(const TPooledSession& session) const;

  std::mutex get_lock_, pooled_lock_, version_lock_;
  std::vector<std::unique_ptr<TPooledSession>> ring_;
  std::vector<int64_t> stamps_;
  int pooled_count_ = 0, head_ = 0, tail_ = 0;
  int64_t version_ = 0;
  int64_t history_[8] = {};
  int doomed_count_ = 0;
  std::atomic<int64_t> invalidate_version_{0}, clear_version_{0};
};

class TMyLocalConnectionPool : public TLocalConnectionPool {
 public:
  using TLocalConnectionPool::TLocalConnectionPool;

 protected:
  std::unique_ptr<TPooledSession> CreateNewConnection() override;
  bool StillMatches(TPooledSession& session) override;
};

class TConnectionPoolManager {
 public:
  TConnectionPoolManager();
  virtual ~TConnectionPoolManager();  // shutdown
  TConnectionPoolManager(const TConnectionPoolManager&) = delete;
  TConnectionPoolManager& operator=(const TConnectionPoolManager&) = delete;

  // put-hook: what a returned session passes through on its way to its pool.
  virtual std::unique_ptr<TPooledSession> PutHook(std::unique_ptr<TPooledSession> session) {
    return session;
  }

  // Asks the validation thread to stop and waits up to `wait_ms` for it; true when it has ended
  // (or never started). No thread starts after this.
  bool StopValidation(int64_t wait_ms);
  // Starts the validation thread unless it runs already or the manager is stopping.
  void StartValidation();
  // Whether the validation thread was started (for tests and diagnostics).
  bool ValidationStarted();

  // One maintenance pass over every pool (what the validation thread runs every period).
  void MaintenancePass();
  int PoolCount();
  // The pool whose parameters equal `parameters`, or nullptr.
  TConnectionPool* FindPool(const TConnectionParameters& parameters);

  // The waits of every pool and of the validation thread (for tests).
  static TPoolTimings& Timings();

 protected:
  virtual std::unique_ptr<TConnectionPool> CreatePool(const TConnectionParameters& parameters) = 0;
  std::unique_ptr<TPooledSession> InternalGet(const TConnectionParameters& parameters);

 private:
  void ValidateThread();

  std::mutex list_lock_, maintenance_lock_;
  // Guards starting the thread against stopping it (a leaf: taken with no other lock held).
  std::mutex thread_lock_;
  std::vector<std::unique_ptr<TConnectionPool>> pools_;
  std::atomic<bool> stop_{false};
  TPoolEvent wake_event_{false};
  TPoolEvent finished_event_{false};
  std::thread validate_thread_;
};

class TMyConnectionPoolManager : public TConnectionPoolManager {
 public:
  // Creates the process's manager on first use (under a process-wide lock) and gets a session.
  static std::unique_ptr<TPooledSession> GetConnection(const TMyConnectionParameters& parameters);
  // The process's manager, or nullptr before the first request.
  static TMyConnectionPoolManager* Instance();
  // Frees the manager (program end; tests use it to start afresh) once its validation thread has
  // ended. A thread still busy after the shutdown wait (a check of a silent server) is left to the
  // end of the process together with the manager, which then stays allocated.
  static void FreeInstance();

 protected:
  std::unique_ptr<TConnectionPool> CreatePool(const TConnectionParameters& parameters) override;
};

}  // namespace zel
