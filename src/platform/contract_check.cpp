/*
 * Reports a broken contract on stderr and flushes it before aborting, so the line is not lost.
 */
#include "platform/contract_check.h"

#include <cstdio>
#include <cstdlib>

namespace zel {

void ContractBroken(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "contract broken: %s (%s:%d)\n", condition, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace zel
