// The idle sweep shared by the audio chain's per-key workers (importers,
// spatializers, finishers): after each use every worker's idle count rises
// by one, and one reaching the limit is destroyed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace audio_chain {

// Raises the idle count of every worker whose key is not in `keep` (null:
// every worker) and destroys those that reach `limit`, in key order.
template <typename Key, typename Worker>
void SweepIdleWorkers(std::map<Key, std::unique_ptr<Worker>>& workers, uint64_t limit,
                      const std::set<Key>* keep = nullptr) {
    for (auto it = workers.begin(); it != workers.end();) {
        if (keep && keep->count(it->first) != 0) {
            ++it;
            continue;
        }
        if (++it->second->idleCount >= limit)
            it = workers.erase(it);
        else
            ++it;
    }
}

}  // namespace audio_chain
