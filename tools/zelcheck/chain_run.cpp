/*
 * Worker threads pull store indices from one shared atomic counter, and each writes only its
 * store's slot of the preallocated reports, so no lock is needed.
 */
#include "chain_run.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace zelcheck {

std::vector<ChainStoreReport> ReadChain(const std::vector<ChainStore>& stores,
                                        const ChainReadSettings& settings, int parallel) {
  std::vector<ChainStoreReport> reports(stores.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < stores.size(); i = next++)
      reports[i] = ReadChainStore(stores[i], settings);
  };
  // A parallel of 0 gives one worker; no stores gives no threads and an empty result.
  const std::size_t workers =
      std::min<std::size_t>(stores.size(), static_cast<std::size_t>(std::max(1, parallel)));
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();
  return reports;
}

}  // namespace zelcheck
