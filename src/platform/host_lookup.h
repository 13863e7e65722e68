// Name lookup with a bound: the system resolver (hosts file, DNS and whatever else the machine's
// name service switch lists) asked on a thread of its own, so that a resolver that does not answer
// costs the caller at most the given wait instead of its own retries (which reach minutes).
//
// A literal address (dotted IPv4, IPv6) is converted at once without asking any resolver. A lookup
// still running when the wait ends is left to finish on its own; its memory is freed when it does.
// Errors are the resolver's EAI_* codes; a lookup that did not end in time reports EAI_AGAIN with
// `TimedOut` set.
#pragma once

#include <netdb.h>

#include <memory>
#include <string>

namespace zel {

struct AddressListDeleter {
  void operator()(addrinfo* list) const {
    if (list != nullptr) freeaddrinfo(list);
  }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

struct HostLookup {
  int Error = 0;          // 0 or an EAI_* code
  bool TimedOut = false;  // the resolver did not answer within the wait
  AddressList Addresses;  // on success: at least one address
};

// Looks up `host` (and `service`, may be empty) with `hints`, waiting at most `wait_ms`
// milliseconds (at least 1).
HostLookup LookUpHost(const std::string& host, const std::string& service, const addrinfo& hints,
                      int wait_ms);

}  // namespace zel
