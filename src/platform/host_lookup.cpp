/*
 * Resolves a name with getaddrinfo on a detached thread while the caller waits on a condition
 * variable until a deadline. Literal addresses skip the thread. The heap record PendingLookup is
 * shared under its own mutex. Its Finished and Abandoned flags decide whether the waiter or the
 * thread deletes it, and frees the address list.
 */
#include "platform/host_lookup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace zel {
namespace {

// One lookup, run by a thread of its own. The waiter and that thread share it: whoever is last to
// need it frees it (the thread, when the waiter gave up first).
struct PendingLookup {
  std::string Host, Service;
  addrinfo Hints{};
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  bool Abandoned = false;
  int Error = 0;
  addrinfo* Result = nullptr;
};

void RunLookup(PendingLookup* pending) {
  addrinfo* found = nullptr;
  const int error = getaddrinfo(pending->Host.c_str(),
                                pending->Service.empty() ? nullptr : pending->Service.c_str(),
                                &pending->Hints, &found);
  std::unique_lock<std::mutex> lock(pending->Lock);
  pending->Finished = true;
  // The waiter has gone and will never read the result, so this thread owns the record. It unlocks
  // first because the mutex lives inside the record it deletes.
  if (pending->Abandoned) {
    lock.unlock();
    if (found != nullptr) freeaddrinfo(found);
    delete pending;
    return;
  }
  pending->Error = error;
  pending->Result = found;
  pending->Done.notify_all();
}

bool IsLiteralAddress(const std::string& host, const std::string& service, const addrinfo& hints,
                      HostLookup& out) {
  addrinfo numeric = hints;
  // With AI_NUMERICHOST, getaddrinfo fails instead of asking a resolver when host is not a literal
  // address.
  numeric.ai_flags |= AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), service.empty() ? nullptr : service.c_str(), &numeric, &found) !=
          0 ||
      found == nullptr)
    return false;
  out.Addresses.reset(found);
  return true;
}

}  // namespace

HostLookup LookUpHost(const std::string& host, const std::string& service, const addrinfo& hints,
                      int wait_ms) {
  HostLookup out;
  if (IsLiteralAddress(host, service, hints, out)) return out;
  auto* pending = new PendingLookup;
  pending->Host = host;
  pending->Service = service;
  pending->Hints = hints;
  try {
    std::thread(RunLookup, pending).detach();
  } catch (const std::system_error&) {
    delete pending;
    out.Error = EAI_SYSTEM;
    return out;
  }
  std::unique_lock<std::mutex> lock(pending->Lock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  // The predicate catches a notify sent before the wait. Abandoned is set while the lock is still
  // held, so the thread, which has not finished, is sure to see it.
  if (!pending->Done.wait_until(lock, deadline, [pending] { return pending->Finished; })) {
    // The lookup's thread frees it when it ends.
    pending->Abandoned = true;
    out.Error = EAI_AGAIN;
    out.TimedOut = true;
    return out;
  }
  lock.unlock();
  out.Error = pending->Error;
  // Success with no list is reported as EAI_NONAME, so Addresses is never empty on success.
  if (out.Error == 0 && pending->Result == nullptr) out.Error = EAI_NONAME;
  out.Addresses.reset(pending->Result);
  delete pending;
  return out;
}

}  // namespace zel
