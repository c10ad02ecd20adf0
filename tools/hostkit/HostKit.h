#pragma once

// Loads the built Morvalent.vst3 through JUCE's VST3 hosting, as a DAW does, for the
// host-path tests and the offline tools.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace HostKit
{

// The bundle the build made, from the MORVALENT_VST3 environment variable or the given path.
juce::File bundlePath (const juce::String& fallback = {});

// Scans the bundle and returns the descriptions of the classes it offers.
juce::OwnedArray<juce::PluginDescription> scanBundle (const juce::File& bundle);

// Creates a plug-in instance from the bundle and prepares it with the given layout.
// On failure returns null and fills errorMessage.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& errorMessage);

// The host-side parameter for one of the plug-in's own parameter ids ("delay1"), or null.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id);
// The host-side parameter with this name ("Bypass", "Program"), or null.
juce::AudioProcessorParameter* findParameterByName (juce::AudioPluginInstance& instance, const juce::String& name);

// Sets a parameter from a plain value in its own range ("delay1" = 250 ms), as a host
// automating it would; returns false for an unknown id.
bool setPlainValue (juce::AudioPluginInstance& instance, const juce::String& id, float plainValue);

// Reads and writes mono or stereo WAV files (32-bit float when writing).
bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

} // namespace HostKit
