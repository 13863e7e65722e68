#include "platform/host_lookup.h"

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zel {
namespace {

// One asynchronous request. The waiter and the resolver's completion share it: whoever is last to
// need it frees it (the completion, when the waiter gave up first).
struct PendingLookup {
  std::string Host, Service;
  addrinfo Hints{};
  gaicb Request{};
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  bool Abandoned = false;
};

void OnLookupFinished(sigval value) {
  auto* pending = static_cast<PendingLookup*>(value.sival_ptr);
  std::unique_lock<std::mutex> lock(pending->Lock);
  pending->Finished = true;
  if (pending->Abandoned) {
    lock.unlock();
    if (pending->Request.ar_result != nullptr) freeaddrinfo(pending->Request.ar_result);
    delete pending;
    return;
  }
  pending->Done.notify_all();
}

bool IsLiteralAddress(const std::string& host, const std::string& service, const addrinfo& hints,
                      HostLookup& out) {
  addrinfo numeric = hints;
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
  pending->Request.ar_name = pending->Host.c_str();
  pending->Request.ar_service = service.empty() ? nullptr : pending->Service.c_str();
  pending->Request.ar_request = &pending->Hints;
  sigevent notify{};
  notify.sigev_notify = SIGEV_THREAD;
  notify.sigev_notify_function = &OnLookupFinished;
  notify.sigev_value.sival_ptr = pending;
  gaicb* list[] = {&pending->Request};
  const int started = getaddrinfo_a(GAI_NOWAIT, list, 1, &notify);
  if (started != 0) {
    delete pending;
    out.Error = started;
    return out;
  }
  std::unique_lock<std::mutex> lock(pending->Lock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  if (!pending->Done.wait_until(lock, deadline, [pending] { return pending->Finished; })) {
    // The completion frees the request when it comes.
    pending->Abandoned = true;
    out.Error = EAI_AGAIN;
    out.TimedOut = true;
    return out;
  }
  lock.unlock();
  out.Error = gai_error(&pending->Request);
  if (out.Error == 0 && pending->Request.ar_result == nullptr) out.Error = EAI_NONAME;
  out.Addresses.reset(pending->Request.ar_result);
  delete pending;
  return out;
}

}  // namespace zel
