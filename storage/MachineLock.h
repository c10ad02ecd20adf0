#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A machine-wide lock: a record lock on a lock file in a folder that every user shares
// (/var/tmp, or /tmp when /var/tmp is no folder).
//
// Nobody waits for it for long: whoever holds it (another user's host, or one of our own
// stopped in a debugger) may keep it as long as they like, and the plug-in takes it on the
// thread that builds it and on the message thread. Every wait ends after waitLimitMs, and the
// callers then go on without it in a way that loses nothing.
//
// The folder is writable by every local user, so the lock file is opened without following a
// symbolic link and never created through one, and it is used only when it is a regular file
// with a single name that is ours, or one shared with every user (writable by all: this class
// makes every lock file of its own so, so that two users on one machine share one lock). Anything
// else another user may have put there is refused. Then, and when the file cannot be created,
// a lock file of this user's own in a private folder is used instead, when one is given: the
// user's own hosts still exclude each other through it (they are the only ones who write the
// user's files), only not other users' hosts. Without one, enter() fails as for a lock that
// cannot be obtained.
//
// Record locks belong to the process, so closing any descriptor of the file releases every
// hold the process has on it. All MachineLock objects of one name in a process therefore share
// one holder: the file is locked while any of them holds the lock and released by the last
// exit, and threads of the process exclude each other through it as other processes do. One
// thread may enter again while it holds the lock, through the same object or another one.
class MachineLock
{
public:
    // The longest the plug-in waits for the lock at one time. A registry step, a settings save
    // or a scan of the presets holds it for milliseconds, so a wait this long normally succeeds;
    // a construction takes the lock at most four times (the registry's purge and registration,
    // the settings' reload, the presets' scan), so it still ends within about a fifth of a second when
    // someone holds the lock for good.
    static constexpr int waitLimitMs = 50;

    explicit MachineLock (const juce::String& name, const juce::File& folder = defaultFolder(),
                          const juce::File& fallbackFolder = {});

    // Releases the holds this object still has.
    ~MachineLock();

    // Waits up to the time-out (-1: as long as it takes; 0: not at all). False when the time
    // ran out or no lock file can be used.
    bool enter (int timeOutMs = waitLimitMs);

    // Releases one hold of this object's (one per successful enter()).
    void exit();

    const juce::File& getLockFile() const noexcept { return lockFile; }

    static juce::File defaultFolder();

    // This user's own folder for the fallback: the session's runtime folder ($XDG_RUNTIME_DIR,
    // when it is a private folder of ours), else the settings folder.
    static juce::File privateFolder();

    // Enters for its lifetime, waiting up to the limit; exits only a lock it obtained.
    class ScopedLockType
    {
    public:
        explicit ScopedLockType (MachineLock& l, int timeOutMs = waitLimitMs) : lock (l), locked (l.enter (timeOutMs)) {}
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
    const juce::File fallbackFile; // none: no fallback
    std::shared_ptr<Holder> holder;
    int holds = 0; // guarded by the holder's mutex

    JUCE_DECLARE_NON_COPYABLE (MachineLock)
    JUCE_DECLARE_NON_MOVEABLE (MachineLock)
};
