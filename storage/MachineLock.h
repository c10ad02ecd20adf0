#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A machine-wide lock: a record lock on a lock file in a folder that every user shares
// (/var/tmp, or /tmp when /var/tmp is no folder).
//
// The folder is writable by every local user, so the lock file is opened without following a
// symbolic link and never created through one, and it is used only when it is a regular file
// with a single name that is ours, or one shared with every user (writable by all: this class
// makes every lock file of its own so, so that two users on one machine share one lock). Anything
// else another user may have put there is refused: enter() then fails, as a lock that cannot
// be obtained.
//
// Record locks belong to the process, so closing any descriptor of the file releases every
// hold the process has on it. All MachineLock objects of one name in a process therefore share
// one holder: the file is locked while any of them holds the lock and released by the last
// exit, and threads of the process exclude each other through it as other processes do. One
// thread may enter again while it holds the lock, through the same object or another one.
class MachineLock
{
public:
    explicit MachineLock (const juce::String& name, const juce::File& folder = defaultFolder());

    // Releases the holds this object still has.
    ~MachineLock();

    // Waits up to the time-out (-1: as long as it takes; 0: not at all). False when the time
    // ran out or the lock file cannot be used.
    bool enter (int timeOutMs = -1);

    // Releases one hold of this object's (one per successful enter()).
    void exit();

    const juce::File& getLockFile() const noexcept { return lockFile; }

    static juce::File defaultFolder();

    // Enters for its lifetime, waiting as long as it takes; exits only a lock it obtained.
    class ScopedLockType
    {
    public:
        explicit ScopedLockType (MachineLock& l) : lock (l), locked (l.enter()) {}
        ~ScopedLockType()
        {
            if (locked)
                lock.exit();
        }
        bool isLocked() const noexcept { return locked; }

    private:
        MachineLock& lock;
        const bool locked;
        JUCE_DECLARE_NON_COPYABLE (ScopedLockType)
    };

    struct Holder;

private:
    const juce::File lockFile;
    std::shared_ptr<Holder> holder;
    int holds = 0; // guarded by the holder's mutex

    JUCE_DECLARE_NON_COPYABLE (MachineLock)
    JUCE_DECLARE_NON_MOVEABLE (MachineLock)
};
