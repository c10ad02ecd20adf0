#pragma once

#include "engine/MultiPitchShifterAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>

// Shared set-up of the fuzz targets: JUCE initialised once, and HOME moved to a
// temporary folder so that nothing is written into the real user's documents.
namespace FuzzSupport
{

inline juce::File fuzzHome()
{
    static const juce::File home = []
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("morvalent-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                         + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        return folder;
    }();
    return home;
}

inline void initialise()
{
    // Never destroyed: libFuzzer ends the process with exit(), and objects made after this
    // one would otherwise outlive JUCE.
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);
    fuzzHome();
}

// Every parameter is a number inside its range, and the state written next is JSON again.
inline void checkProcessor (MultiPitchShifterAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        if (! (std::isfinite (value) && value >= 0.0f && value <= 1.0f))
            std::abort();
    }
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    if (! juce::JSON::parse (block.toString()).isObject())
        std::abort();
}

} // namespace FuzzSupport
