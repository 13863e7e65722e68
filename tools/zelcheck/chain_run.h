// Reading every store of the chain at once, at most `parallel` at a time: each worker thread
// takes the next store not yet read, with a session of its own, so a store that is off or frozen
// holds only its own worker for its bounds (tools/zelcheck/chain_read.h) and never the others'
// results. Returns one report per store, in the stores' order. `parallel` is
// 1 to kChainMaxParallel; never raises for a store's failure.
#pragma once

#include <vector>

#include "chain_read.h"

namespace zelcheck {

inline constexpr int kChainDefaultParallel = 16;
inline constexpr int kChainMaxParallel = 256;

std::vector<ChainStoreReport> ReadChain(const std::vector<ChainStore>& stores,
                                        const ChainReadSettings& settings, int parallel);

}  // namespace zelcheck
