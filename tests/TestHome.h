#pragma once

// Keeps tests away from the real user's folders. The framework finds the documents and
// application-data folders through HOME (~/Documents, ~/.config), so pointing HOME at a
// fresh temporary folder gives each test process, or each test, folders of its own.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace TestHome
{

inline juce::File makeFreshFolder (const char* prefix)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (juce::String (prefix) + "-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                     + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    folder.createDirectory();
    return folder;
}

// Points HOME at a new empty folder for the lifetime of the object, then restores it and
// removes the folder.
class Scoped
{
public:
    Scoped() : folder (makeFreshFolder ("morvalent-home"))
    {
        if (const char* previous = std::getenv ("HOME"))
            oldHome = previous;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~Scoped()
    {
        ::setenv ("HOME", oldHome.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& home() const noexcept { return folder; }
    juce::File presetsFolder() const { return folder.getChildFile ("Documents/Quillbeck/Morvalent/Presets"); }

private:
    juce::File folder;
    juce::String oldHome;
};

// For a test binary: HOME is moved to a temporary folder before main runs, so that even
// tests that just construct a processor never create folders in the real home.
inline bool isolateProcess()
{
    static Scoped* process = nullptr;
    if (process == nullptr)
    {
        process = new Scoped();
        std::atexit ([] { delete process; process = nullptr; });
    }
    return true;
}

} // namespace TestHome
