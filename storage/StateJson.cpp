/*
 * Turns parameter state trees into JSON objects and back, writes JSON text in one shared format,
 * and parses text only after size and nesting checks. applyState is the path by which a tree
 * becomes the live parameter state. It voids non-finite values, installs the tree, sets each
 * ranged parameter from the installed children, then copies the state back.
 */
#include "StateJson.h"

#include "JsonGuard.h"

#include <cmath>
#include <map>

namespace StateJson
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier presetNameKey ("presetName");

namespace
{
// Built once and shared by every write, so state and preset texts differ only in content.
const auto textFormat = juce::JSON::FormatOptions {}
                            .withSpacing (juce::JSON::Spacing::multiLine)
                            .withEncoding (juce::JSON::Encoding::utf8)
                            .withMaxDecimalPlaces (15)
                            .withIndentLevel (0);

// A string is judged by the double it converts to; ints, bools, objects and void never count as
// non-finite here.
bool isNonFinite (const juce::var& value)
{
    if (value.isDouble() || value.isString())
        return ! std::isfinite ((double) value);
    return false;
}
} // namespace

void writeText (juce::DynamicObject& object, juce::OutputStream& out)
{
    object.writeAsJSON (out, textFormat);
}

juce::String toText (juce::DynamicObject& object)
{
    juce::MemoryOutputStream out (256);
    writeText (object, out);
    return out.toUTF8();
}

juce::var parse (const juce::String& text)
{
    // The byte count is checked first, so the guard never scans an oversized text.
    if (text.getNumBytesAsUTF8() > (size_t) maxTextBytes || ! JsonGuard::isSafeToParse (text, maxNestingDepth))
        return {};
    return juce::JSON::parse (text);
}

juce::var parse (const void* data, size_t size)
{
    // Null, empty or oversized input gives a void var before any conversion, which also keeps the
    // int cast below in range.
    if (data == nullptr || size == 0 || size > (size_t) maxTextBytes)
        return {};
    // As JUCE reads a stream as text: UTF-8 (or UTF-16 with a byte-order mark),
    // falling back to a single-byte code page when the bytes are not valid UTF-8.
    return parse (juce::String::createStringFromData (data, (int) size));
}

void paramsToJson (juce::DynamicObject& object, const juce::ValueTree& tree)
{
    for (const auto& child : tree)
    {
        if (! child.hasType (paramType))
            continue;
        const auto id = child.getProperty (idProperty).toString();
        // An empty key would make the whole document unreadable to the parser.
        if (id.isEmpty())
            continue;
        object.setProperty (id, child.getProperty (valueProperty));
    }
}

void jsonToParams (juce::ValueTree& tree, const juce::DynamicObject* object)
{
    if (object == nullptr)
        return;

    const auto& properties = object->getProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        const auto name = properties.getName (i);
        // That key carries the preset's name, not a parameter, so it must not become a PARAM
        // child.
        if (name == presetNameKey)
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, name.toString(), nullptr);
        child.setProperty (valueProperty, properties.getValueAt (i), nullptr);
        tree.appendChild (child, nullptr);
    }
}

void dropNonFiniteValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        if (! child.hasType (paramType))
            continue;
        const auto* value = child.getPropertyPointer (valueProperty);
        if (value == nullptr || ! isNonFinite (*value))
            continue;
        // A child whose id names no parameter keeps its value untouched.
        if (parameters.getParameter (child.getProperty (idProperty).toString()) != nullptr)
            child.setProperty (valueProperty, juce::var(), nullptr);
    }
}

void applyState (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree)
{
    dropNonFiniteValues (tree, parameters);
    parameters.replaceState (tree);

    // Built after replaceState, so lookups see the installed tree; for a repeated id the later
    // child overwrites the earlier one.
    std::map<juce::String, juce::ValueTree> children;
    for (const auto& child : parameters.state)
        if (child.hasType (paramType))
            children[child.getProperty (idProperty).toString()] = child;

    for (auto* parameter : parameters.processor.getParameters())
    {
        // Only ranged parameters have an id and range to convert through.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto child = children.find (ranged->paramID);
        const auto* value = child != children.end() ? child->second.getPropertyPointer (valueProperty) : nullptr;
        // E.g. a stored 5 on a 0..10 range gives 0.5; a void value converts as 0, giving 0.0 on
        // that range.
        const float normalised = value != nullptr ? ranged->convertTo0to1 ((float) *value) : ranged->getDefaultValue();
        // Equal values are skipped, so the host is not told of a change that did not happen.
        if (ranged->getValue() != normalised)
            ranged->setValueNotifyingHost (normalised);
    }

    // copyState writes every parameter that moved into the tree before it copies.
    parameters.copyState();
}

} // namespace StateJson
