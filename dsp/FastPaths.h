#pragma once

#include <atomic>

namespace Dsp
{
// Process-wide: whether the engine takes its fast paths (steady runs of reads, voices a block
// at a time, the vectorised splice search and LFO). Each gives exactly the results of the plain
// per-sample arithmetic; tests switch them off to compare the two. The plug-in never does.
extern std::atomic<bool> fastPathsEnabled;

inline bool fastPaths() noexcept
{
    return fastPathsEnabled.load (std::memory_order_relaxed);
}
} // namespace Dsp
