#pragma once

// The module's JSON state as a host holds it: JUCE's XML with the module's component state in
// base64, whose first part is our JSON text, followed by the VST3 client's own block.

#include <juce_audio_processors/juce_audio_processors.h>

// The component state inside a host's state.
inline juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

// Our JSON text: everything before the client's block.
inline juce::String jsonPart (const juce::MemoryBlock& component)
{
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (component.getData()), (int) component.getSize());
    const auto end = text.indexOf ("\r\n}");
    return end < 0 ? juce::String() : text.substring (0, end + 3);
}

// The module's state as parsed JSON.
inline juce::var pluginJson (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return juce::JSON::parse (jsonPart (componentState (state)));
}
