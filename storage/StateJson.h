#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The JSON text form shared by the plug-in state and the user-preset files, and the two
// conversions between a parameter state tree and a JSON object.
namespace StateJson
{

// The parameter state tree's names: one "PARAM" child per parameter, holding its "id" and its
// "value"; and the key under which a JSON object keeps the preset's name.
extern const juce::Identifier paramType;
extern const juce::Identifier idProperty;
extern const juce::Identifier valueProperty;
extern const juce::Identifier presetNameKey;

// Texts longer than this are not parsed: a real state or preset is a couple of kilobytes,
// and JUCE's parser would turn a huge document into many times its size in memory.
constexpr int maxTextBytes = 1 << 20;

// Deeper documents are not parsed: JUCE's parser, the var destructor and the JSON
// writer all recurse once per level. Our own documents are one level deep.
constexpr int maxNestingDepth = 64;

// Writes the object: multi-line, UTF-8 unescaped, at most 15 decimal places, two-space
// indentation, CR LF line ends, nothing after the closing brace.
void writeText (juce::DynamicObject& object, juce::OutputStream& out);
juce::String toText (juce::DynamicObject& object);

// Parses bytes (or text) with JUCE's JSON parser, which accepts an object or an
// array at the top level. Returns a void var, without calling the parser, for text that is
// too long, nested too deeply or would make the parser read past the end of its input.
juce::var parse (const void* data, size_t size);
juce::var parse (const juce::String& text);

// For each "PARAM" child of the tree, in order: object[id] = the child's "value" as held
// (a missing value becomes a void var). Other children are skipped.
void paramsToJson (juce::DynamicObject& object, const juce::ValueTree& tree);

// Appends one "PARAM" child {"id", "value"} to the tree per property of the object, in the
// object's order, skipping "presetName". A null object adds nothing.
void jsonToParams (juce::ValueTree& tree, const juce::DynamicObject* object);

// Replaces every parameter value that would read as not-a-number or infinity (a non-finite
// double, or a string such as "nan") by a void var, the form the writer gives such a value.
// Children whose id names no parameter are left as they are.
void dropNonFiniteValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters);

// Makes the tree the parameter state, the one way presets, comparison slots and restored
// states are applied: a value that is not a finite number first becomes void (as in
// dropNonFiniteValues), then every parameter is given exactly its last child's "value" (void
// counts as 0), or its default where it has none. JUCE's replaceState alone passes over a
// parameter whose new value equals the one it holds once both are snapped: a switch a host set
// to 0.3 holds "off", so a tree's "off" left the 0.3 in place. The values the parameters then
// hold are written into the tree at once, so a value a parameter rounds or snaps reaches the
// tree while the state is applied, not later on JUCE's timer, after the caller has settled the
// modified flag. The tree becomes the parameter state itself: pass a copy of one to be kept.
void applyState (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree);

} // namespace StateJson
