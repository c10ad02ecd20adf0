#pragma once

// Counts heap allocations and releases made on a thread while it is marked as processing.
namespace CountingAllocator
{
// Marks the calling thread as inside (or outside) the plug-in's processBlock.
void setInProcess (bool on) noexcept;

// Totals over all threads since the program started.
long long allocationCount() noexcept;
long long releaseCount() noexcept;

// Marks the calling thread for the lifetime of the object.
struct ScopedInProcess
{
    ScopedInProcess() noexcept { setInProcess (true); }
    ~ScopedInProcess() { setInProcess (false); }
    ScopedInProcess (const ScopedInProcess&) = delete;
    ScopedInProcess& operator= (const ScopedInProcess&) = delete;
};
} // namespace CountingAllocator
