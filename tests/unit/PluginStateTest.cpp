#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <locale>

using namespace PresetTestSupport;

namespace
{
struct PluginState : ::testing::Test
{
    TestHome::Scoped home;
};

const char* const parameterIds[] = { "inLvl", "mono", "outLvl", "dryLvl", "dryPan", "link", "revLink", "panLink",
                                     "pingPong", "fbBoth", "delay1", "pitch1", "micropitch1", "wetLvl1", "wetPan1",
                                     "feedback1", "vintage1", "hicut1", "lfo1", "flange1", "off1", "delay2",
                                     "pitch2", "micropitch2", "wetLvl2", "wetPan2", "feedback2", "vintage2",
                                     "hicut2", "lfo2", "flange2", "off2" };
} // namespace

TEST_F (PluginState, ANewInstanceWritesTheExactText)
{
    MultiPitchShifterAudioProcessor processor;
    // The parameter state object creates its children sorted by id; the text follows the tree.
    std::vector<std::string> ids (std::begin (parameterIds), std::end (parameterIds));
    std::sort (ids.begin(), ids.end());
    juce::String expected = "{\r\n  \"presetName\": \"default\",\r\n  \"userPreset\": false,\r\n  \"modifiedPreset\": false";
    for (const auto& s : ids)
    {
        const char* id = s.c_str();
        expected << ",\r\n  \"" << id << "\": " << (juce::String (id).startsWith ("hicut") ? "20000.0" : "0.0");
    }
    expected << "\r\n}";

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    EXPECT_EQ (block.toString(), expected);
    EXPECT_NE (static_cast<const char*> (block.getData())[block.getSize() - 1], 0) << "no terminating zero";

    juce::MemoryBlock appended ("xy", 2);
    processor.getStateInformation (appended);
    EXPECT_EQ (appended.getSize(), block.getSize() + 2) << "the text is appended to what the block holds";
}

TEST_F (PluginState, RestoreMarksTheUserPresetWithoutApplyingItThenSetsParameters)
{
    writePresetFile (home.presetsFolder(), "Mine.preset", "{\"presetName\": \"Mine\", \"delay1\": 800}");
    MultiPitchShifterAudioProcessor processor;
    auto& lib = processor.getPresetsLibrary();
    int calls = 0;
    lib.setOnChange ([&] { ++calls; });

    setState (processor, "{\"presetName\": \"Mine\", \"userPreset\": true, \"modifiedPreset\": true, \"delay1\": 40}");
    EXPECT_EQ (lib.getCurrentPreset().name, "Mine");
    EXPECT_TRUE (lib.isUserPreset());
    EXPECT_TRUE (lib.isModified());
    EXPECT_GE (calls, 2);
    EXPECT_FLOAT_EQ (plain (processor, "delay1"), 40.0f) << "parameters come from the state, not the preset";
    EXPECT_FLOAT_EQ (plain (processor, "pitch1"), 0.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // The same name without "userPreset" is looked up among the factory presets only.
    lib.loadPreset (0, false);
    setState (processor, "{\"presetName\": \"Mine\", \"modifiedPreset\": false}");
    EXPECT_EQ (lib.getCurrentPreset().id, 0);
}

// A parameter that the state leaves out goes back to its default, and the parameter state
// writes that into its tree: a change after the flag was restored, so the flag ends up set.
TEST_F (PluginState, ParametersAdoptedFromAStateSetTheFlagEvenWhenItWasStoredClear)
{
    MultiPitchShifterAudioProcessor processor;
    touchParameter (processor, "delay2", 300.0);
    processor.getPresetsLibrary().setModified (false);
    setState (processor, "{\"presetName\": \"default\", \"userPreset\": false, \"modifiedPreset\": false, \"delay1\": 40}");
    EXPECT_TRUE (processor.getPresetsLibrary().isModified());
}

TEST_F (PluginState, RoundTripKeepsUnknownKeysAndValueTypes)
{
    MultiPitchShifterAudioProcessor a;
    touchParameter (a, "pitch2", -0.25);
    setState (a, stateText (a).replace ("\"off2\": 0.0", "\"off2\": 0.0,\r\n  \"laterKey\": [1, \"two\"]"));
    const auto saved = stateText (a);
    EXPECT_TRUE (saved.contains ("\"laterKey\": [")) << saved;

    MultiPitchShifterAudioProcessor b;
    setState (b, saved);
    EXPECT_EQ (stateText (b), saved);
    EXPECT_FLOAT_EQ (plain (b, "pitch2"), -0.25f);
}

TEST_F (PluginState, StatesThatAreNotObjectsChangeNothingAndMissingEntriesTakeDefaults)
{
    MultiPitchShifterAudioProcessor processor;
    touchParameter (processor, "delay1", 300.0);
    const auto before = stateText (processor);

    for (const char* text : { "[1, 2]", "not json", "", "42", "\"text\"", "{", "null" })
    {
        setState (processor, text);
        EXPECT_EQ (stateText (processor), before) << text;
    }

    setState (processor, "{}");
    EXPECT_FLOAT_EQ (plain (processor, "delay1"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "hicut1"), 20000.0f);
}

TEST_F (PluginState, HostPrograms)
{
    MultiPitchShifterAudioProcessor processor;
    auto& lib = processor.getPresetsLibrary();
    EXPECT_EQ (processor.getNumPrograms(), (int) lib.getFactoryPresets().size());
    EXPECT_EQ (processor.getProgramName (0), "default");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    touchParameter (processor, "delay1", 300.0);
    int calls = 0;
    lib.setOnChange ([&] { ++calls; });
    processor.setCurrentProgram (0);
    EXPECT_EQ (calls, 0);
    EXPECT_FLOAT_EQ (plain (processor, "delay1"), 300.0f) << "program 0 cannot be chosen";

    const auto state = processor.getValueTreeState()->copyState();
    lib.loadPreset (lib.addUserPreset ("U", state), false);
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "a user preset shows as program 0";
}

// Whatever the host hands over, restoring never crashes, never leaves a parameter outside
// its range or not a number, and the next saved state is readable again.
TEST_F (PluginState, SurvivesBadInput)
{
    MultiPitchShifterAudioProcessor processor;
    const auto valid = stateText (processor);

    juce::StringArray cases {
        juce::String::repeatedString ("[", 200000),
        "{\"a\":" + juce::String::repeatedString ("[", 100000) + "}",
        juce::String::repeatedString ("{\"a\":", 70) + "1" + juce::String::repeatedString ("}", 70),
        "[-", "{\"delay1\": -", "{\"delay1\": - x}", "[- ", "{\"presetName\": \"\\u",
        "{\"delay1\": 1e999, \"delay2\": -1e999, \"pitch1\": \"nan\", \"pitch2\": \"-inf\", \"hicut1\": \"NaN\"}",
        "{\"delay1\": NaN, \"delay2\": Infinity}",
        "{\"delay1\": 99999999, \"pitch1\": -5, \"mono\": 7, \"hicut1\": -1, \"lfo1\": 1e308}",
        "{\"delay1\": \"abc\", \"pitch1\": [1], \"mono\": {\"x\": 1}, \"wetLvl1\": true, \"lfo2\": null}",
        "{\"delay1\": 5, \"delay1\": 6, \"presetName\": 3, \"presetName\": [1], \"userPreset\": \"yes\", \"modifiedPreset\": {}}",
        "{\"presetName\": null, \"userPreset\": null, \"modifiedPreset\": null}",
        "{\"\": 1, \"id\": 2, \"value\": 3, \"PARAM\": 4}",
        "{\"delay1\": 9223372036854775807, \"delay2\": -9223372036854775808, \"pitch1\": 123456789012345678901234567890}",
        "{\"delay1\": 1.e5, \"delay2\": .5, \"pitch1\": 1e, \"pitch2\": -}",
        "{'delay1': 5}", "{\"delay1\": '5'}",
    };
    cases.add ("{\"presetName\": \"" + juce::String::repeatedString ("x", 3 << 20) + "\"}");
    juce::String many = "{";
    for (int i = 0; i < 20000; ++i)
        many << "\"k" << i << "\": " << i << ",";
    cases.add (many + "\"delay1\": 5}");

    std::vector<juce::MemoryBlock> blocks;
    for (const auto& text : cases)
        blocks.emplace_back (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const unsigned char invalidUtf8[] = "{\"presetName\": \"\xff\xfe\xc3\", \"delay1\": 7, \"\xed\xa0\x80\": 1}";
    blocks.emplace_back (invalidUtf8, sizeof (invalidUtf8) - 1);
    const unsigned char withZero[] = "{\"delay1\": 7\0, \"delay2\": 8}";
    blocks.emplace_back (withZero, sizeof (withZero) - 1);
    const unsigned char utf16[] = { 0xff, 0xfe, '{', 0, '}', 0 };
    blocks.emplace_back (utf16, sizeof (utf16));

    // Random damage to a valid state: flipped, removed and inserted bytes.
    juce::Random random (1234);
    for (int round = 0; round < 400; ++round)
    {
        juce::MemoryBlock block (valid.toRawUTF8(), valid.getNumBytesAsUTF8());
        for (int edits = 1 + random.nextInt (6); --edits >= 0;)
        {
            auto* bytes = static_cast<char*> (block.getData());
            const auto at = (size_t) random.nextInt ((int) block.getSize());
            switch (random.nextInt (3))
            {
                case 0: bytes[at] = (char) random.nextInt (256); break;
                case 1: block.removeSection (at, 1 + (size_t) random.nextInt (8)); break;
                default: block.insert ("[{\"-,:]}'\\", 1 + (size_t) random.nextInt (9), at); break;
            }
        }
        blocks.push_back (block);
    }

    for (const auto& block : blocks)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        for (auto* parameter : processor.getParameters())
        {
            const auto value = parameter->getValue();
            ASSERT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f)
                << parameter->getName (20) << " after " << block.toString().substring (0, 200);
        }
        ASSERT_TRUE (juce::JSON::parse (stateText (processor)).isObject());
    }
}

// A host writes fractions to switches (0.3 reads as "off"), saves, writes other values and
// restores: every parameter reads exactly what was restored, also where the new value and the
// restored one are the same once snapped, and a parameter the state leaves out reads its default.
TEST_F (PluginState, RestoredParametersReadExactlyTheRestoredValues)
{
    MultiPitchShifterAudioProcessor processor;
    auto& state = *processor.getValueTreeState();
    auto write = [&] (const char* id, float normalised) { state.getParameter (id)->setValueNotifyingHost (normalised); };

    struct Case { const char* id; float before, after, restored; };
    const Case cases[] = {
        { "micropitch1", 0.3f, 0.45f, 0.0f }, { "vintage2", 0.3f, 0.2f, 0.0f }, { "flange1", 0.7f, 0.9f, 1.0f },
        { "pingPong", 0.3f, 0.0999f, 0.0f }, { "mono", 0.6f, 0.3f, 1.0f }, { "off2", 0.0f, 0.49f, 0.0f },
        { "pitch2", 1.0f, 0.99999994f, 1.0f }, // a continuous value within a rounding error
    };
    for (const auto& c : cases)
        write (c.id, c.before);
    const auto saved = stateText (processor);
    for (const auto& c : cases)
        write (c.id, c.after);

    setState (processor, saved);
    for (const auto& c : cases)
        EXPECT_EQ (state.getParameter (c.id)->getValue(), c.restored) << c.id;

    // Left out of the state: the default, exactly.
    write ("link", 0.3f);
    write ("lfo2", 0.5f);
    setState (processor, saved.replace ("\"link\": 0.0,", "").replace ("\"lfo2\": 0.0,", ""));
    EXPECT_EQ (state.getParameter ("link")->getValue(), 0.0f);
    EXPECT_EQ (state.getParameter ("lfo2")->getValue(), 0.0f);
}

// A host that automates and saves at once, before the parameter state's timer has written
// the change into its tree, still saves the new value, with the flag to match.
TEST_F (PluginState, SavedStateCarriesChangesNotYetWrittenToTheTree)
{
    MultiPitchShifterAudioProcessor processor;
    auto* delay = processor.getValueTreeState()->getParameter ("delay1");
    delay->setValueNotifyingHost (delay->convertTo0to1 (600.0f));
    const auto saved = juce::JSON::parse (stateText (processor));
    EXPECT_EQ ((double) saved["delay1"], 600.0);
    EXPECT_TRUE ((bool) saved["modifiedPreset"]);
}

// The programs and restores that need the built-in factory presets.
TEST_F (PluginState, FactoryProgramsAndRestoringAFactoryPresetByName)
{
    MultiPitchShifterAudioProcessor processor;
    auto& lib = processor.getPresetsLibrary();
    if (lib.getFactoryPresets().size() != 41)
        GTEST_SKIP() << "built without the factory presets";

    EXPECT_EQ (processor.getNumPrograms(), 41);
    EXPECT_EQ (processor.getProgramName (14), "Harmonizer - Fifth");
    EXPECT_EQ (processor.getProgramName (40), "FX - Zero Gravity Drops");

    for (auto* id : { "mono", "lfo1", "off2" })
        touchParameter (processor, id, 1.0);
    int calls = 0;
    lib.setOnChange ([&] { ++calls; });
    processor.setCurrentProgram (14);
    EXPECT_GE (calls, 1);
    EXPECT_FALSE (lib.isModified());
    EXPECT_EQ (processor.getCurrentProgram(), 14);
    EXPECT_NEAR (plain (processor, "pitch1"), -0.4166666865348816f, 1e-6f);
    EXPECT_NEAR (plain (processor, "outLvl"), -3.1f, 1e-5f);
    EXPECT_FLOAT_EQ (plain (processor, "hicut2"), 11695.0f);
    EXPECT_FLOAT_EQ (plain (processor, "wetPan1"), -0.7f);
    for (auto* id : { "mono", "lfo1", "off2" })
        EXPECT_FLOAT_EQ (plain (processor, id), defaultOf (processor, id)) << id << " is not in the preset";

    // A restored factory preset becomes current without being applied.
    setState (processor, "{\"presetName\": \"FX - Vynil\", \"userPreset\": false, \"modifiedPreset\": false, \"delay1\": 42}");
    EXPECT_EQ (lib.getCurrentPreset().id, 32);
    EXPECT_EQ (processor.getCurrentProgram(), 32);
    EXPECT_FLOAT_EQ (plain (processor, "delay1"), 42.0f);
    EXPECT_FLOAT_EQ (plain (processor, "hicut2"), 20000.0f) << "the state's entries, not the preset's";

    // A state saved right after applying a factory preset can carry its string values.
    processor.setCurrentProgram (21);
    const auto saved = juce::JSON::parse (stateText (processor));
    EXPECT_EQ (saved["presetName"].toString(), "Flanger - Immediate Flanger");
    EXPECT_TRUE (saved["hicut1"].isString());
}

// A host may set a comma-decimal global C++ locale. The state is still written with decimal
// points (JSON has no other) and so reads back: with commas it would be lost at the next load.
TEST_F (PluginState, TheTextIsTheSameUnderACommaDecimalGlobalLocale)
{
    MultiPitchShifterAudioProcessor processor;
    touchParameter (processor, "wetLvl1", -6.5);
    touchParameter (processor, "pitch2", -0.25);

    const auto saved = std::locale::global (std::locale ("de_DE.UTF-8")); // setup.sh generates it
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto plainNumber = juce::String (0.5);
    std::locale::global (saved);

    EXPECT_EQ (plainNumber, "0.5");
    const auto text = block.toString();
    EXPECT_TRUE (text.contains ("\"wetLvl1\": -6.5,") && text.contains ("\"pitch2\": -0.25,")) << text;

    MultiPitchShifterAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (plain (restored, "wetLvl1"), -6.5f);
    EXPECT_FLOAT_EQ (plain (restored, "pitch2"), -0.25f);
}
