#include <gtest/gtest.h>

#include "KeepRequestsLocal.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

#if MORVALENT_TESTS_WITH_DISPLAY
 #include <X11/Xlib.h>
#endif

namespace
{
// Every test process gets its own home and temporary folder, so that the settings file, the
// user presets and the instance registry never touch the real user's files or the shared
// temporary folder, and test processes can run side by side.
class Sandbox
{
public:
    Sandbox()
    {
        const char* base = std::getenv ("TMPDIR");
        std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/morvalent-test-XXXXXX";
        if (::mkdtemp (pattern.data()) == nullptr)
            return;

        root = juce::File (pattern);
        root.getChildFile ("home").createDirectory();
        root.getChildFile ("tmp").createDirectory();
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("TMPDIR", root.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        ::unsetenv ("XDG_DOCUMENTS_DIR");

        // No test reaches the internet; loopback test servers are reached as ever.
        keepRequestsLocal();
    }

    ~Sandbox()
    {
        if (root != juce::File())
            root.deleteRecursively (false);
    }

private:
    juce::File root;
};
} // namespace

#if MORVALENT_TESTS_WITH_DISPLAY
// JUCE installs its own X error handler only inside a JUCE application: a harmless error from
// a bare X server (a BadAtom, a BadWindow after a window went away) would otherwise end the
// whole test process through Xlib's default handler.
static int ignoreXError (Display*, XErrorEvent*) { return 0; }
#endif

// JUCE's message manager lives on the test thread, as on a host's message thread.
int main (int argc, char** argv)
{
#if MORVALENT_TESTS_WITH_DISPLAY
    ::XInitThreads();
    ::XSetErrorHandler (ignoreXError);
#endif
    const Sandbox sandbox;
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
