// An application transport that does nothing (a connect gives the invalid handle -1): tests derive
// from it and override only what they watch.
#pragma once

#include <cstdint>
#include <string>

#include "mysql/transport/vio.h"

namespace zel::test {

class NullIOHandler : public TMyIOHandler {
 public:
  intptr_t Connect(const std::string&, int, const std::string&, const std::string&,
                   const std::string&) override {
    return -1;
  }
  void Disconnect(intptr_t) override {}
  size_t Read(intptr_t, uint8_t*, size_t) override { return 0; }
  size_t Write(intptr_t, const uint8_t*, size_t) override { return 0; }
  int GetTimeout(intptr_t) override { return 0; }
  void SetTimeout(intptr_t, int) override {}
  void StartTLS(intptr_t) override {}
};

}  // namespace zel::test
