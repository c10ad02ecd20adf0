#pragma once

// Gives one test folders of its own. JUCE finds the documents and application-data
// folders through HOME (~/Documents, ~/.config); every test process already runs with a
// temporary HOME (TestMain.cpp), and this moves it again for the lifetime of one test.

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

} // namespace TestHome
