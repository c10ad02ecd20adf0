#pragma once

// Another process that takes a lock file's record lock and keeps it until the test ends, as a
// host stopped in a debugger (or another user who can read the file) would.

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class HeldLock
{
public:
    // A read lock: read access to the file is all it takes to keep every writer out.
    explicit HeldLock (const juce::File& lockFile)
    {
        const auto path = lockFile.getFullPathName().toStdString();
        int ready[2];
        if (::pipe (ready) != 0)
            return;

        pid = ::fork();
        if (pid == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGKILL); // never outlives a test that crashed
            ::close (ready[0]);
            const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW);
            struct flock fl {};
            fl.l_type = F_RDLCK;
            fl.l_whence = SEEK_SET;
            const char ok = fd >= 0 && ::fcntl (fd, F_SETLK, &fl) == 0 ? 1 : 0;
            (void) ::write (ready[1], &ok, 1);
            for (;;)
                ::pause();
        }

        ::close (ready[1]);
        char ok = 0;
        locked = pid > 0 && ::read (ready[0], &ok, 1) == 1 && ok == 1;
        ::close (ready[0]);
    }

    ~HeldLock() { release(); }

    bool isHolding() const noexcept { return locked; }

    void release()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
        pid = -1;
        locked = false;
    }

private:
    pid_t pid = -1;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (HeldLock)
};
