/*
 * Locates the built plug-in bundle, then scans and instantiates it through JUCE's VST3 hosting. It
 * finds the instance's parameters and drives them as a host would, and it reads and writes WAV
 * files for offline runs. loadPlugin relies on scanBundle and takes the first class the bundle
 * offers. setPlainValue relies on findParameter to turn a text id into the published parameter.
 * Each function builds its own VST3PluginFormat, so calls share no state. Failures come back as
 * null or false; loadPlugin also fills errorMessage.
 */
#include "HostKit.h"

namespace HostKit
{

juce::File bundlePath (const juce::String& fallback)
{
    // A non-empty environment variable always wins over the fallback; an unset or empty one gives
    // the fallback path.
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable ("MORVALENT_VST3", {});
    if (fromEnv.isNotEmpty())
        return juce::File (fromEnv);
    return juce::File (fallback);
}

juce::OwnedArray<juce::PluginDescription> scanBundle (const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat format;
    // Appends one description per class found in the bundle; a bundle that cannot be scanned
    // leaves the array empty, which loadPlugin reports.
    format.findAllTypesForFile (found, bundle.getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& errorMessage)
{
    if (! bundle.exists())
    {
        errorMessage = "no plug-in bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    // Only the first class is used, and indexing types[0] below relies on the emptiness check that
    // follows.
    auto types = scanBundle (bundle);
    if (types.isEmpty())
    {
        errorMessage = "the bundle offers no VST3 class";
        return nullptr;
    }

    juce::VST3PluginFormat format;
    // The sample rate and block size are handed to creation; errorMessage is filled by the format
    // when it has a reason.
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, errorMessage);
    // Creation can fail without a message, so one is supplied and callers can always print
    // something after a null result.
    if (instance == nullptr && errorMessage.isEmpty())
        errorMessage = "the plug-in could not be created";
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    // The module publishes each parameter under the 31-bit hash of its text id.
    const auto wanted = juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);

    // Only hosted parameters carry an id; any other entry is skipped, and the first whose id text
    // equals the masked hash is returned.
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == wanted)
                return parameter;
    return nullptr;
}

juce::AudioProcessorParameter* findParameterByName (juce::AudioPluginInstance& instance, const juce::String& name)
{
    // Exact, case-sensitive comparison of names cut to 1024 characters; the first match wins.
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;
    return nullptr;
}

bool setPlainValue (juce::AudioPluginInstance& instance, const juce::String& id, float plainValue)
{
    auto* parameter = findParameter (instance, id);
    if (parameter == nullptr)
        return false;

    // The hosted parameter knows only normalised values: find the one whose text matches
    // best by asking the plug-in for the value of a typed text.
    const float normalised = parameter->getValueForText (juce::String (plainValue));
    // The value is bracketed by a gesture so the plug-in sees a complete edit, as it would from
    // host automation.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
    return true;
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    juce::WavAudioFormat wav;
    // The reader takes the stream; the true flag has the stream deleted if the WAV header cannot
    // be opened.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return false;

    // The buffer is resized to the file's channel count and full length, so the whole file is read
    // in one call.
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // The two true flags take the reader's left and right channels, so mono and stereo files both
    // land in their own buffer channels.
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // The existing file is removed first, because an output stream on an existing file appends to
    // its end instead of replacing it.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    // 32 bits per sample makes the WAV writer store floats.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    // Ownership moves only once the writer exists; if creation fails, the unique_ptr still deletes
    // the stream on return.
    stream.release(); // now owned by the writer
    // The result reports the sample write; the WAV header is completed when the writer is
    // destroyed at the end of this scope.
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

} // namespace HostKit
