// Checks of stated bounds (a writer within the room it asked for, a read within the bytes read
// ahead, an item within its block). ZEL_CHECK_CONTRACT(condition) is active only in builds
// configured with -DZEL_CHECK_CONTRACTS=ON (the default of Debug builds, and the sanitizer tree of
// scripts/test.sh); everywhere else, the package included, it compiles to nothing and its
// condition is not evaluated, so a condition must have no effect of its own.
//
// A broken contract is a fault of this program, never of its input: it prints
// "contract broken: <condition> (<file>:<line>)" on stderr and aborts at once, before the
// out-of-bounds access happens.
#pragma once

namespace zel {

[[noreturn]] void ContractBroken(const char* condition, const char* file, int line);

}  // namespace zel

#if defined(ZEL_CHECK_CONTRACTS) && ZEL_CHECK_CONTRACTS
#define ZEL_CONTRACTS_CHECKED 1
#define ZEL_CHECK_CONTRACT(condition) \
  ((condition) ? static_cast<void>(0) : ::zel::ContractBroken(#condition, __FILE__, __LINE__))
#else
#define ZEL_CONTRACTS_CHECKED 0
#define ZEL_CHECK_CONTRACT(condition) static_cast<void>(sizeof(!(condition)))
#endif
