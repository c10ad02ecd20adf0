#pragma once

#include "TestHome.h"
#include "engine/MultiPitchShifterAudioProcessor.h"

#include <memory>

// Small helpers shared by the preset, state and fuzz tests.
namespace PresetTestSupport
{

inline juce::String stateText (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
}

inline void setState (juce::AudioProcessor& processor, const juce::String& text)
{
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

inline float plain (MultiPitchShifterAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState()->getRawParameterValue (id)->load();
}

inline float defaultOf (MultiPitchShifterAudioProcessor& processor, const char* id)
{
    auto* parameter = processor.getValueTreeState()->getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

// Writes a value into the live parameter tree, as a knob or host automation ends up doing.
inline void touchParameter (MultiPitchShifterAudioProcessor& processor, const char* id, double value)
{
    processor.getValueTreeState()->state.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
}

inline void writePresetFile (const juce::File& folder, const juce::String& fileName, const juce::String& text)
{
    folder.createDirectory();
    folder.getChildFile (fileName).replaceWithText (text);
}

} // namespace PresetTestSupport
