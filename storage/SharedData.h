#pragma once

#include <juce_core/juce_core.h>

#include "MachineLock.h"

#include <cstdint>
#include <functional>
#include <memory>

// The registry file's layout: a 16-byte header, then 32 slots of 16 bytes, slot k at byte 16 * k.
// Little-endian throughout; times are milliseconds since 1970 (juce::Time::currentTimeMillis).
struct SharedDataHeader
{
    int32_t liveCount;       // registered instances
    int32_t primarySlot;     // 1..32, or 0 for none
    int64_t lastCheckTimeMs; // last automatic update check allowed, 0 = never (compared unsigned)
};

struct InstanceSlot
{
    int64_t registeredAtMs; // 0 in a free slot (compared unsigned)
    int32_t pid;            // 0 marks the slot free
    int32_t reserved;
};

static_assert (sizeof (SharedDataHeader) == 16 && sizeof (InstanceSlot) == 16, "fixed file layout");

// The machine-wide registry of running instances: one small file in the temporary folder that
// every instance maps shared, guarded by one named inter-process lock. Constructing it registers
// this instance; destroying it unregisters and, for the last instance, deletes the file. It also
// throttles the editors' automatic update checks machine-wide. Every failure leaves it quieter
// (unregistered, checks allowed), never blocked, and nothing is reported.
class SharedData
{
public:
    static constexpr int numSlots = 32;
    static constexpr int fileSize = 16 * (numSlots + 1); // 528

    // Where the registry lives and what it runs on. The plug-in uses standard(); tests give
    // their own file, lock name, clock or lock taking.
    struct Environment
    {
        juce::File file;
        juce::String lockName;
        juce::File lockFolder;                              // where the lock file lies
        juce::File lockFallbackFolder;                      // this user's own, when that one cannot be used
        std::function<juce::int64()> now;                   // milliseconds since 1970
        std::function<bool (MachineLock&)> enterLock;       // waits up to MachineLock::waitLimitMs

        // <temporary folder>/MorvalentShared.dat, "MorvalentSharedDataLock" in the machine-wide
        // lock folder (else in this user's private folder), the system clock.
        static Environment standard();
    };

    SharedData();
    explicit SharedData (Environment);
    ~SharedData();

    // True when the last automatic update check lies more than 6 hours back (and records now),
    // or when the registry cannot answer (no usable file, lock not obtained in time).
    bool mayCheckNow();

    // Clears entries of dead processes and entries older than 24 hours (or in the future), and
    // rebuilds liveCount. Only with a complete file mapped.
    void purgeDeadInstances();
    void purgeIfMapped();

    int registeredSlot() const noexcept { return mySlot; } // 0 = not registered
    bool isMapped() const noexcept { return header != nullptr; }

private:
    class Mapping;
    std::unique_ptr<Mapping> mappedFile;

public:
    // The program's one machine-wide lock; the settings file and the preset library hold its
    // address, so they must be done with it before this object goes.
    MachineLock lock;

private:
    class ScopedProcessLock;

    void registerInstance();
    void unregisterInstance();
    void deleteFileIfEmpty();
    void createFile();
    bool hasAllSlots() const noexcept;
    InstanceSlot& slot (int k) const noexcept;
    juce::int64 now() const;

    SharedDataHeader* header = nullptr;
    juce::int64 staleAfterMs = 86400000;       // 24 h
    juce::int64 minCheckIntervalMs = 21600000; // 6 h
    int mySlot = 0;

    Environment environment;

    JUCE_DECLARE_NON_COPYABLE (SharedData)
    JUCE_DECLARE_NON_MOVEABLE (SharedData)
};

// The registry's small system operations.
bool isProcessAlive (int pid);
int currentProcessId();
juce::String sharedDataFileName(); // "MorvalentShared.dat"
