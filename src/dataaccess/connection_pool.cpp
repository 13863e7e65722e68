/*
 * Implements the process-wide pool manager, its pools and the return of sessions. A get goes from
 * TMyConnectionPoolManager::GetConnection, which creates the manager, to InternalGet, which finds
 * or adds the pool whose parameters compare equal and calls that pool's GetConnection; the pool
 * reserves a slot, then reuses a session from its ring if it passes the version and validation
 * tests, or connects a new one. ReturnToPool passes a session through PutHook to PutConnection,
 * which resets and rings it or frees it, and starts the validation thread, whose MaintenancePass
 * runs each pool's Maintain and removes empty pools. The pools' invalidate and clear versions,
 * compared with each session's PoolStamp, mark sessions stale without touching the ring.
 */
#include "dataaccess/connection_pool.h"

#include <chrono>

#include "dataaccess/wait_hooks.h"
#include "mysql/facade/api_client.h"
#include "platform/ascii_case.h"
#include "platform/tick_count.h"

namespace zel {
namespace {

// Raised both when the slot wait times out and when the pool is still full after it.
constexpr const char* kMaxConnectionsText = "Maximum connections reached in pool";
// Number of Maintain passes a pool remembers; the same size as history_.
constexpr int kHistoryLength = 8;

// Raises instead of aborting: callers see an Exception with this text, or with a property code's
// decimal text from SetProp.
[[noreturn]] void AssertionFailure(const std::string& message = "Assertion failure") {
  throw Exception(message);
}

// Built on first use; guards creating, reading and freeing the manager slot.
std::mutex& ManagerLock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<TMyConnectionPoolManager>& ManagerSlot() {
  // The facades must outlive the manager, which closes its idle sessions at program end.
  MySqlDirectFacade();
  MySqlClientAPI();
  static std::unique_ptr<TMyConnectionPoolManager> manager;
  // Destroyed before `manager`: program end frees the manager with the bounded shutdown wait.
  static const struct AtProgramEnd {
    // Statics are destroyed in reverse order of construction; this one is built after `manager`,
    // so it runs FreeInstance while the slot still exists.
    ~AtProgramEnd() { TMyConnectionPoolManager::FreeInstance(); }
  } at_program_end;
  return manager;
}

}  // namespace

// ---- returning a session ----

void ReturnToPool(std::unique_ptr<TPooledSession> session) {
  // Only a session handed out by a pool (Pool set) can be returned.
  if (!session || session->Pool == nullptr) AssertionFailure();
  // Cleared so an idle pooled session, or one about to be freed, holds no callback.
  session->ErrorLoop = nullptr;
  session->ErrorHook = nullptr;
  // The pool is read before the session is moved into PutHook; the session the hook returns must
  // still name this pool, or PutConnection asserts.
  TConnectionPool* pool = session->Pool;
  session = pool->Manager().PutHook(std::move(session));
  pool->PutConnection(std::move(session));
  // Only the first return starts the thread; afterwards the thread is joinable and the call
  // returns at once.
  pool->Manager().StartValidation();
}

// ---- parameter records ----

void TConnectionParameters::AssignTo(TConnectionParameters& dest) const {
  // Copies only the base fields; the MySQL record overrides this to copy its own as well.
  dest.MinPoolSize = MinPoolSize;
  dest.MaxPoolSize = MaxPoolSize;
  dest.Username = Username;
  dest.Server = Server;
  dest.Password = Password;
  dest.ConnectionLifetime = ConnectionLifetime;
  dest.Validate = Validate;
}

std::unique_ptr<TConnectionParameters> TConnectionParameters::Clone() const {
  auto copy = std::make_unique<TConnectionParameters>();
  AssignTo(*copy);
  return copy;
}

bool TConnectionParameters::Equals(const TConnectionParameters* other) const {
  // Username and Server compare ignoring case and Password exactly, so "Root" on "DB1" and "root"
  // on "db1" share a pool while two passwords do not.
  return other != nullptr && MinPoolSize == other->MinPoolSize &&
         MaxPoolSize == other->MaxPoolSize && ConnectionLifetime == other->ConnectionLifetime &&
         Validate == other->Validate && SameTextIgnoreCase(Username, other->Username) &&
         SameTextIgnoreCase(Server, other->Server) && Password == other->Password;
}

void TConnectionParameters::SetProp(int code, const TVariant&) {
  // The base record has nothing settable by code: code 12 fails with "12".
  AssertionFailure(std::to_string(code));
}

void TMyConnectionParameters::AssignTo(TConnectionParameters& dest) const {
  // A MySQL destination gets every field, settings and I/O handler included, by copy assignment;
  // any other gets the base fields only.
  if (auto* my = dynamic_cast<TMyConnectionParameters*>(&dest))
    *my = *this;
  else
    TConnectionParameters::AssignTo(dest);
}

std::unique_ptr<TConnectionParameters> TMyConnectionParameters::Clone() const {
  return std::make_unique<TMyConnectionParameters>(*this);
}

bool TMyConnectionParameters::Equals(const TConnectionParameters* other) const {
  if (!TConnectionParameters::Equals(other)) return false;
  const auto* my = dynamic_cast<const TMyConnectionParameters*>(other);
  // A record that is not a MySQL record counts as equal once the base fields match.
  if (my == nullptr) return true;
  // The I/O handler compares by identity, then each setting in the table through SamePoolKey.
  if (IOHandler != my->IOHandler) return false;
  for (const TSessionSetting& setting : SessionSettingTable())
    if (!SamePoolKey(*this, *my, setting)) return false;
  return true;
}

void TMyConnectionParameters::SetProp(int code, const TVariant& value) {
  const TSessionSetting* setting = FindSessionSetting(code);
  // Only settings the table marks as pool keys are stored; unknown codes and other settings fail
  // as in the base.
  if (setting == nullptr || setting->Pool == TPoolCompare::Not)
    TConnectionParameters::SetProp(code, value);
  else
    SetSettingValue(*this, *setting, value);
}

void TMyConnectionParameters::ApplyTo(TMySQLConnection& session) const {
  // The handler is set first, then each setting marked AtConnect is handed over with its value
  // from this record.
  session.IOHandler = IOHandler;
  for (const TSessionSetting& setting : SessionSettingTable())
    if (setting.AtConnect) session.SetProp(setting.Code, SettingValue(*this, setting));
}

// ---- event ----

void TPoolEvent::Set() {
  // Wakes every waiter; the event stays signalled until Reset.
  std::lock_guard lock(lock_);
  signalled_ = true;
  changed_.notify_all();
}

void TPoolEvent::Reset() {
  std::lock_guard lock(lock_);
  signalled_ = false;
}

bool TPoolEvent::WaitFor(int64_t timeout_ms) {
  std::unique_lock lock(lock_);
  // A zero or negative timeout only reads the state, as when the slot wait has already been used
  // up.
  if (timeout_ms <= 0) return signalled_;
  // The predicate form rides out spurious wakeups and returns the flag as it stands at the end.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return signalled_; });
}

// ---- pools ----

TConnectionPool::TConnectionPool(TConnectionPoolManager& manager,
                                 const TConnectionParameters& parameters)
    : parameters_(parameters.Clone()), manager_(manager) {}

TConnectionPool::~TConnectionPool() = default;

int TConnectionPool::TotalConnections() {
  std::lock_guard lock(taken_lock_);
  return taken_count_;
}

TLocalConnectionPool::TLocalConnectionPool(TConnectionPoolManager& manager,
                                           const TConnectionParameters& parameters)
    : TConnectionPool(manager, parameters) {
  // One slot per session the pool may hand out, so the ring can hold all of them at once:
  // MaxPoolSize 10 gives 10 slots.
  const size_t slots =
      parameters_->MaxPoolSize > 0 ? static_cast<size_t>(parameters_->MaxPoolSize) : 0;
  ring_.resize(slots);
  stamps_.resize(slots);
}

// Frees every idle session; handed-out sessions are not in the ring.
TLocalConnectionPool::~TLocalConnectionPool() { Clear(); }

int TLocalConnectionPool::TotalConnections() {
  // Taken first, then pooled: a session moving into the ring is counted in the ring before it
  // leaves the taken count, so it is never missed.
  const int taken = TConnectionPool::TotalConnections();
  std::lock_guard lock(pooled_lock_);
  return taken + pooled_count_;
}

int TLocalConnectionPool::PooledCount() {
  std::lock_guard lock(pooled_lock_);
  return pooled_count_;
}

int TLocalConnectionPool::TakenCount() { return TConnectionPool::TotalConnections(); }

void TLocalConnectionPool::ReserveSlotLocked() {
  ++taken_count_;
  // Called with the taken lock held; with MaxPoolSize 2 the second reservation brings the count to
  // 2 and resets the event, so later getters wait.
  if (taken_count_ >= parameters_->MaxPoolSize) busy_event_.Reset();
}

void TLocalConnectionPool::GiveBackSlot() {
  std::lock_guard lock(taken_lock_);
  --taken_count_;
  // Each freed slot signals the event and wakes a waiting getter.
  busy_event_.Set();
}

bool TLocalConnectionPool::LifetimeOver(const TPooledSession& session) const {
  const int lifetime = parameters_->ConnectionLifetime;
  // Milliseconds since connect: lifetime 60000, connected at tick 1000, now 62000 gives 61000 >
  // 60000, so it is over; 0 never expires.
  return lifetime != 0 && TickCountMs() - session.ConnectTime() > lifetime;
}

void TLocalConnectionPool::BoundBySessionTimeout(TPooledSession& session) {
  // No handle means no server to wait on, so nothing to bound.
  if (session.Handle() == nullptr) return;
  TVariant timeout;
  session.GetProp(prConnectionTimeout, timeout);
  // A connect timeout of 3 s gives 3 s; 0 or 10 s gives kCheckSeconds (5 s).
  const int64_t seconds = timeout.AsInt64();
  // A ping or a reset is answered at once by a live server, busy or not; one that has not answered
  // within a few seconds is discarded rather than waited for.
  session.API().SetTimeout(
      session.Handle(),
      static_cast<int>(seconds >= 1 && seconds < kCheckSeconds ? seconds : kCheckSeconds));
}

bool TLocalConnectionPool::CheckSession(TPooledSession& session) {
  // The check never waits longer than one connect timeout for a server that has gone quiet.
  BoundBySessionTimeout(session);
  const bool ok = session.Connected() && session.CheckIsValid();
  // Stamped whether or not the check passed, so a session is not checked again for the same
  // invalidate version.
  session.PoolStamp = invalidate_version_;
  return ok;
}

bool TLocalConnectionPool::TakeFromRing(bool reserve, TTaken& taken) {
  std::unique_lock<std::mutex> get_lock, taken_lock;
  // With reserve, the get and taken locks are held across the take so the slot is reserved in the
  // same step; a full pool yields false, so maintenance never pushes the taken count past
  // MaxPoolSize.
  if (reserve) {
    get_lock = std::unique_lock(get_lock_);
    taken_lock = std::unique_lock(taken_lock_);
    if (taken_count_ >= parameters_->MaxPoolSize) return false;
  }
  {
    std::lock_guard pooled(pooled_lock_);
    // An empty ring yields false and reserves nothing.
    if (pooled_count_ < 1) return false;
    taken.Session = std::move(ring_[static_cast<size_t>(head_)]);
    taken.Stamp = stamps_[static_cast<size_t>(head_)];
    head_ = (head_ + 1) % static_cast<int>(ring_.size());
    --pooled_count_;
  }
  // Without reserve the caller has already reserved its slot.
  if (reserve) ReserveSlotLocked();
  return true;
}

// The session is counted in the ring before its slot is given back, which is the order
// TotalConnections relies on.
void TLocalConnectionPool::PutToRing(std::unique_ptr<TPooledSession> session, int64_t stamp) {
  {
    std::lock_guard pooled(pooled_lock_);
    ring_[static_cast<size_t>(tail_)] = std::move(session);
    stamps_[static_cast<size_t>(tail_)] = stamp;
    tail_ = (tail_ + 1) % static_cast<int>(ring_.size());
    ++pooled_count_;
  }
  GiveBackSlot();
}

// Errors while freeing the session are swallowed; keep_reservation lets GetConnection keep its
// slot for the new session it connects next.
void TLocalConnectionPool::Release(std::unique_ptr<TPooledSession> session, bool keep_reservation) {
  try {
    session.reset();
  } catch (...) {
  }
  if (!keep_reservation) GiveBackSlot();
}

std::unique_ptr<TPooledSession> TLocalConnectionPool::GetConnection() {
  const int64_t start = TickCountMs();
  {
    // The get lock lets one getter at a time wait for the event; time spent waiting for the lock
    // itself is deducted: 30000 - 1200 leaves 28800 ms.
    std::lock_guard get(get_lock_);
    const int64_t remaining =
        TConnectionPoolManager::Timings().SlotWaitMs - (TickCountMs() - start);
    if (!busy_event_.WaitFor(remaining)) throw Exception(kMaxConnectionsText);
    std::lock_guard taken(taken_lock_);
    // The count is read again under the taken lock before reserving; a full pool raises the same
    // error.
    if (taken_count_ >= parameters_->MaxPoolSize) throw Exception(kMaxConnectionsText);
    ReserveSlotLocked();
  }
  std::unique_ptr<TPooledSession> session;
  TTaken idle;
  // No second reservation: the slot was reserved above.
  if (TakeFromRing(false, idle)) {
    session = std::move(idle.Session);
    // A session idle for a while may have lost its server (restart, idle timeout): checked too.
    const bool idle_long =
        TickCountMs() - session->ReturnedAt > TConnectionPoolManager::Timings().IdleCheckMs;
    // A session stamped before the last AsyncClear is dropped unchecked; otherwise it is pinged
    // when Validate is on, when it was returned more than IdleCheckMs ago (8000 ms against 5000),
    // or when it was stamped before the last Invalidate, and dropped if the ping fails.
    const bool discard =
        session->PoolStamp < clear_version_ ||
        ((parameters_->Validate || idle_long || session->PoolStamp < invalidate_version_) &&
         !CheckSession(*session));
    // The reservation is kept for the session connected below.
    if (discard) Release(std::move(session), true);
  }
  if (!session) {
    try {
      session = CreateNewConnection();
    } catch (...) {
      // A session that never connected gives its slot back, so failed connects cannot use up
      // the pool.
      GiveBackSlot();
      throw;
    }
  }
  // The pool link lets ReturnToPool find this pool; the stamp spares a fresh session a check on
  // return unless Invalidate runs in between.
  session->Pool = this;
  session->PoolStamp = invalidate_version_;
  return session;
}

void TLocalConnectionPool::PutConnection(std::unique_ptr<TPooledSession> session) {
  if (!session || session->Pool != this) AssertionFailure();
  // A session whose last call lost its connection is closed as it is: a reset or a check would
  // first wait on the server that has just failed (a frozen one answers neither).
  const bool keep = !session->LastCallLostConnection() && !LifetimeOver(*session) &&
                    session->Valid() && session->Connected() && StillMatches(*session) &&
                    session->PoolStamp >= clear_version_ &&
                    (session->PoolStamp >= invalidate_version_ || CheckSession(*session)) &&
                    ResetSession(*session);
  if (!keep) {
    Release(std::move(session), false);
    return;
  }
  // Read by GetConnection to decide whether the session needs a check.
  session->ReturnedAt = TickCountMs();
  int64_t stamp;
  {
    std::lock_guard lock(version_lock_);
    // A per-pool return counter: Maintain compares ring stamps with the counter values it
    // remembered at earlier passes to tell how long a session has been idle.
    stamp = ++version_;
  }
  // No pool link while idle; GetConnection sets it again.
  session->Pool = nullptr;
  PutToRing(std::move(session), stamp);
}

bool TLocalConnectionPool::ResetSession(TPooledSession& session) {
  // Bounded like a check, so a reset on a silent server gives up after at most 5 s.
  BoundBySessionTimeout(session);
  return session.ResetSession();
}

void TLocalConnectionPool::Maintain() {
  int64_t current;
  {
    std::lock_guard lock(version_lock_);
    current = version_;
  }
  // previous is the counter at the last pass and oldest the one eight passes back: a ring stamp
  // not above oldest was returned before then and not taken since, and one not above previous has
  // been idle a whole pass.
  const int64_t previous = history_[0];
  const int64_t oldest = history_[kHistoryLength - 1];
  for (int i = kHistoryLength - 1; i > 0; --i) history_[i] = history_[i - 1];
  history_[0] = current;

  int visit;
  {
    std::lock_guard lock(pooled_lock_);
    visit = pooled_count_;
  }
  // An eighth of the last pass's surplus: 20 gives 3, 2 gives 1, 1 gives 0.
  const int quota = (doomed_count_ + 6) / 8;
  // The surplus for the next pass: 30 idle, MinPoolSize 5, quota 3 gives 22.
  doomed_count_ = visit - parameters_->MinPoolSize - quota;

  // Each session idle at the start of the pass is visited once (retained ones go to the tail).
  int closed = 0;
  for (int i = 0; i < visit; ++i) {
    TTaken taken;
    // Taken with a reservation, so a session in transit still counts; when every slot is taken the
    // visit stops.
    if (!TakeFromRing(true, taken)) break;
    TPooledSession& session = *taken.Session;
    const int64_t s = taken.Stamp;
    // Kept when returned within the last eight passes, within its lifetime and not cleared, and
    // either returned since the last pass with no Invalidate since its stamp or passing a check.
    const bool retain =
        s > oldest && !LifetimeOver(session) && session.PoolStamp >= clear_version_ &&
        ((s > previous && session.PoolStamp >= invalidate_version_) || CheckSession(session));
    if (retain) {
      PutToRing(std::move(taken.Session), s);
    } else {
      Release(std::move(taken.Session), false);
      ++closed;
    }
  }
  // Closes sessions from the ring's head until the quota is met, counting those the visit already
  // closed: quota 3 with 1 closed closes 2 more.
  while (closed < quota) {
    TTaken taken;
    if (!TakeFromRing(true, taken)) break;
    Release(std::move(taken.Session), false);
    ++closed;
  }
}

void TLocalConnectionPool::Clear() {
  TTaken taken;
  while (TakeFromRing(true, taken)) Release(std::move(taken.Session), false);
}

void TLocalConnectionPool::AsyncClear() {
  // The ring is not touched: every session stamped before this fails the clear test at its next
  // get, return or maintenance pass. Invalidate only bumps the invalidate version, so such
  // sessions are checked rather than dropped.
  ++invalidate_version_;
  ++clear_version_;
}

void TLocalConnectionPool::Invalidate() { ++invalidate_version_; }

std::unique_ptr<TPooledSession> TMyLocalConnectionPool::CreateNewConnection() {
  // Relies on the pool having been created from a MySQL record, whose Clone keeps its class.
  const auto& p = static_cast<const TMyConnectionParameters&>(*parameters_);
  auto session = std::make_unique<TPooledSession>();
  p.ApplyTo(*session);
  // StopWait is called on both paths, so a connect that raises still ends the wait before its
  // error propagates.
  StartWait();
  try {
    session->Username = p.Username;
    session->Password = p.Password;
    session->Server = p.Server;
    session->Connect();
  } catch (...) {
    StopWait();
    throw;
  }
  StopWait();
  return session;
}

bool TMyLocalConnectionPool::StillMatches(TPooledSession& session) {
  const auto& p = static_cast<const TMyConnectionParameters&>(*parameters_);
  TVariant database;
  // The database compares ignoring case; a failed read counts as a mismatch, so PutConnection
  // frees the session.
  return session.GetProp(prDatabase, database) &&
         SameTextIgnoreCase(database.AsString(), p.Database);
}

// ---- manager ----

TPoolTimings& TConnectionPoolManager::Timings() {
  // One set of timings for every manager and pool.
  static TPoolTimings timings;
  return timings;
}

TConnectionPoolManager::TConnectionPoolManager() = default;

void TConnectionPoolManager::StartValidation() {
  std::lock_guard lock(thread_lock_);
  // Under the thread lock: once stop_ is set no thread starts, and a started thread, even one that
  // has ended, is not started again.
  if (stop_ || validate_thread_.joinable()) return;
  validate_thread_ = std::thread([this] { ValidateThread(); });
}

bool TConnectionPoolManager::ValidationStarted() {
  std::lock_guard lock(thread_lock_);
  return validate_thread_.joinable();
}

bool TConnectionPoolManager::StopValidation(int64_t wait_ms) {
  {
    std::lock_guard lock(thread_lock_);
    stop_ = true;
    // Set under the thread lock, so a concurrent StartValidation either sees stop_ or has already
    // created the thread.
    wake_event_.Set();
    if (!validate_thread_.joinable()) return true;
  }
  // The wait is on the event rather than the join, so a thread stuck in a check is not waited on
  // beyond wait_ms; on false the thread stays unjoined.
  if (!finished_event_.WaitFor(wait_ms)) return false;
  validate_thread_.join();
  return true;
}

TConnectionPoolManager::~TConnectionPoolManager() {
  // The thread stops at its next pool; a check in progress ends within its connect timeout.
  {
    std::lock_guard lock(thread_lock_);
    stop_ = true;
    wake_event_.Set();
  }
  // The destructor joins with no bound.
  if (validate_thread_.joinable()) validate_thread_.join();
  // Maintenance and list locks are taken in the documented order before the pools, and their
  // rings, are freed.
  std::lock_guard maintenance(maintenance_lock_);
  std::lock_guard list(list_lock_);
  pools_.clear();
}

void TConnectionPoolManager::ValidateThread() {
  int64_t spent = 0;
  while (!stop_) {
    // The last pass's duration comes off the next wait, so passes start about every period: a 4000
    // ms pass leaves 26000 ms; a pass longer than the period leaves no wait.
    const int64_t wait = Timings().ValidatePeriodMs - spent;
    // The wake event is set only by the stop paths, so a signalled wait means stop.
    if (wait > 0 && wake_event_.WaitFor(wait)) break;
    if (stop_) break;
    const int64_t start = TickCountMs();
    try {
      MaintenancePass();
    } catch (const std::exception&) {
      // A failed pass leaves the pools as they are; the next one tries again.
    }
    spent = TickCountMs() - start;
  }
  // Lets StopValidation see the thread has ended without joining it first.
  finished_event_.Set();
}

void TConnectionPoolManager::MaintenancePass() {
  std::lock_guard maintenance(maintenance_lock_);
  size_t count;
  {
    std::lock_guard list(list_lock_);
    count = pools_.size();
  }
  // Only this pass removes pools; new ones are appended, so indices below `count` stay put.
  for (size_t i = count; i-- > 0;) {
    if (stop_) break;
    TConnectionPool* pool;
    {
      std::lock_guard list(list_lock_);
      pool = pools_[i].get();
    }
    // Maintain runs without the list lock, so gets can find and add pools meanwhile.
    pool->Maintain();
    std::unique_ptr<TConnectionPool> removed;
    {
      std::lock_guard list(list_lock_);
      // Checked under the list lock, which InternalGet holds while counting its get, so a get
      // never finds a pool and then sees it removed.
      if (pool->TotalConnections() == 0 && pool->gets_in_progress_ == 0) {
        removed = std::move(pools_[i]);
        pools_.erase(pools_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    // The removed pool is freed with no list lock held.
    removed.reset();
  }
}

int TConnectionPoolManager::PoolCount() {
  std::lock_guard list(list_lock_);
  return static_cast<int>(pools_.size());
}

TConnectionPool* TConnectionPoolManager::FindPool(const TConnectionParameters& parameters) {
  std::lock_guard list(list_lock_);
  for (auto& pool : pools_)
    if (pool->Parameters().Equals(&parameters)) return pool.get();
  return nullptr;
}

std::unique_ptr<TPooledSession> TConnectionPoolManager::InternalGet(
    const TConnectionParameters& parameters) {
  TConnectionPool* found = nullptr;
  {
    // The list lock covers finding the pool and counting this get in it, never the wait for a slot
    // or the connect: one pool's slow server blocks neither the other pools nor maintenance. A
    // counted get keeps the pool from being removed until it has its session (or has failed).
    std::lock_guard list(list_lock_);
    for (auto& pool : pools_) {
      if (pool->Parameters().Equals(&parameters)) {
        found = pool.get();
        break;
      }
    }
    if (found == nullptr) {
      // Appended, so indices a running maintenance pass holds stay valid.
      pools_.push_back(CreatePool(parameters));
      found = pools_.back().get();
    }
    ++found->gets_in_progress_;
  }
  // Uncounts the get on both return and exception, once GetConnection has finished.
  struct TGetDone {
    std::atomic<int>& Count;
    ~TGetDone() { --Count; }
  } done{found->gets_in_progress_};
  try {
    return found->GetConnection();
  } catch (...) {
    // The pool may be left empty: maintenance removes it.
    StartValidation();
    throw;
  }
}

std::unique_ptr<TConnectionPool> TMyConnectionPoolManager::CreatePool(
    const TConnectionParameters& parameters) {
  return std::make_unique<TMyLocalConnectionPool>(*this, parameters);
}

std::unique_ptr<TPooledSession> TMyConnectionPoolManager::GetConnection(
    const TMyConnectionParameters& parameters) {
  TMyConnectionPoolManager* manager;
  {
    std::lock_guard lock(ManagerLock());
    auto& slot = ManagerSlot();
    // Created under the process-wide lock; InternalGet runs outside it, so a slow get blocks
    // neither Instance nor FreeInstance.
    if (!slot) slot = std::make_unique<TMyConnectionPoolManager>();
    manager = slot.get();
  }
  return manager->InternalGet(parameters);
}

TMyConnectionPoolManager* TMyConnectionPoolManager::Instance() {
  std::lock_guard lock(ManagerLock());
  return ManagerSlot().get();
}

void TMyConnectionPoolManager::FreeInstance() {
  std::unique_ptr<TMyConnectionPoolManager> manager;
  {
    std::lock_guard lock(ManagerLock());
    // Moved out under the lock: Instance then returns nullptr, and the next GetConnection creates
    // a fresh manager.
    manager = std::move(ManagerSlot());
  }
  if (manager && !manager->StopValidation(Timings().ShutdownWaitMs)) {
    // Still inside a pass: the thread keeps using the manager until the process ends.
    static_cast<void>(manager.release());
  }
}

}  // namespace zel
