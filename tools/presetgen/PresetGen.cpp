// Turns the factory presets' text source into the binary value trees the module embeds.
//
//   MorvalentPresetGen <factory-presets.json> <output folder>
//
// Each entry of "presets" becomes <output folder>/<file>: a "STATE" tree with one "PARAM"
// child per listed id, in the listed order. A quoted value is stored as a string, a number
// as a double and null as an id without value, exactly as the preset library will read them.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << message << std::endl;
    return 1;
}

bool writePreset (const juce::var& preset, const juce::File& folder, juce::String& error)
{
    const auto fileName = preset["file"].toString();
    const auto* params = preset["params"].getDynamicObject();
    if (fileName.isEmpty() || preset["name"].toString().isEmpty() || params == nullptr)
    {
        error = "preset " + preset["id"].toString() + " needs a name, a file and params";
        return false;
    }

    juce::ValueTree state ("STATE");
    for (const auto& param : params->getProperties())
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", param.name.toString(), nullptr);
        if (param.value.isString())
            child.setProperty ("value", param.value.toString(), nullptr);
        else if (param.value.isDouble() || param.value.isInt() || param.value.isInt64())
            child.setProperty ("value", static_cast<double> (param.value), nullptr);
        else if (! param.value.isVoid())
        {
            error = fileName + ": " + param.name.toString() + " is neither text, number nor null";
            return false;
        }
        state.appendChild (child, nullptr);
    }

    const auto file = folder.getChildFile (fileName);
    juce::MemoryOutputStream bytes;
    state.writeToStream (bytes);
    if (! file.replaceWithData (bytes.getData(), bytes.getDataSize()))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return fail ("usage: MorvalentPresetGen <factory-presets.json> <output folder>");

    const juce::File source (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    juce::var root;
    const auto parsed = juce::JSON::parse (source.loadFileAsString(), root);
    if (parsed.failed())
        return fail (source.getFullPathName() + ": " + parsed.getErrorMessage());

    const auto* presets = root["presets"].getArray();
    if (presets == nullptr || presets->isEmpty())
        return fail (source.getFullPathName() + ": no \"presets\" list");

    for (const auto& preset : *presets)
    {
        juce::String error;
        if (! writePreset (preset, folder, error))
            return fail (error);
    }

    std::cout << "wrote " << presets->size() << " presets to " << folder.getFullPathName() << std::endl;
    return 0;
}
