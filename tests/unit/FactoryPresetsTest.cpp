/*
 * Checks the 40 factory presets embedded in factoryPresetTable, each read from its bytes into a
 * ValueTree by decode. presetRows gives, for each index, which of the processor's 32 parameters a
 * preset leaves out and which it lists without a value; the first test holds every tree to that
 * table and to each parameter's range and step. Two presets are checked child by child, and when
 * MORVALENT_SOURCE_DIR is set, every tree is matched to the JSON source and to JUCE's own
 * serialisation. The last tests apply presets through replaceState: left-out parameters must
 * return to their defaults, and five seconds of noise through each preset must stay finite and
 * within a level window.
 */
#include "engine/MultiPitchShifterAudioProcessor.h"
#include "storage/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using IdList = std::set<std::string>;

// One preset's expected shape: its name in factoryPresetTable, the parameter ids with no child in
// its tree, and the ids whose child carries an id but no value.
struct PresetRow
{
    const char* name;
    IdList absent;
    IdList withoutValue;
};

// Sets shared by several rows; absent12 holds the same twelve ids that the Fifth test below
// expects to be reset.
const IdList absent4 { "panLink", "fbBoth", "flange1", "flange2" };
const IdList absent7 { "mono", "link", "revLink", "panLink", "fbBoth", "flange1", "flange2" };
const IdList absent12 { "mono", "link", "revLink", "panLink", "pingPong", "fbBoth",
                        "lfo1", "flange1", "off1", "lfo2", "flange2", "off2" };
const IdList panLinkOnly { "panLink" };
const IdList offMonoFlanges { "off1", "mono", "flange1", "flange2" };

// The factory presets in id order: which parameters each leaves out and which it lists
// without a value (both fall back to the parameter's default when applied).
const std::vector<PresetRow>& presetRows()
{
    // Built once on the first call and then reused; row i describes factoryPresetTable[i], so the
    // rows must follow the table's order.
    static const std::vector<PresetRow> rows {
        { "Micro-pitch - '86 Sunset", {}, {} },
        { "Micro-pitch - '86 Night", {}, {} },
        { "Micro-pitch - Fair Shifting", {}, {} },
        { "Micro-pitch - Wet Dry Wet", absent4, { "lfo1", "lfo2", "off1", "pingPong" } },
        { "Micro-pitch - Hot Shoe", {}, {} },
        { "Micro-pitch - Shift Down And Play Yer Guitar", absent4, { "lfo1", "lfo2", "link", "revLink" } },
        { "Micro-pitch - Equilibrium", {}, {} },
        { "Micro-pitch - Tell You Later", {}, {} },
        { "Micro-pitch - Wider & Bigger", {}, {} },
        { "Micro-pitch - 1984", {}, {} },
        { "Micro-pitch - Pseudo leslie", panLinkOnly, {} },
        { "Micro-pitch - Rotative", absent7, { "off1" } },
        { "Micro-pitch - Stereo Chorus", absent7, {} },
        { "Harmonizer - Fifth", absent12, {} },
        { "Harmonizer - 4th-6th", absent4, { "lfo1", "lfo2", "off1", "pingPong" } },
        { "Harmonizer - Stereoctaver", absent12, {} },
        { "Harmonizer - Stereoctavia", {}, {} },
        { "Harmonizer - Lonely Voice", panLinkOnly, { "off1", "pingPong", "mono", "fbBoth", "flange1", "flange2" } },
        { "Harmonizer - Eye of Doom", panLinkOnly, offMonoFlanges },
        { "Harmonizer - Twelve Twenty Four", { "panLink", "flange1", "flange2" }, { "lfo1", "lfo2", "off1", "pingPong", "fbBoth" } },
        { "Flanger - Immediate Flanger", {}, { "pingPong", "mono", "panLink" } },
        { "Flanger - Caramel Flange", panLinkOnly, { "off1" } },
        { "Flanger - Slow and deep", panLinkOnly, { "off1" } },
        { "Flanger - Ned Flanger", panLinkOnly, { "off1" } },
        { "Delay - Coliseum", panLinkOnly, { "off1" } },
        { "Delay - Panoramic Echo", panLinkOnly, { "lfo1", "link", "mono", "flange1", "flange2" } },
        { "Delay - Memory Lane", panLinkOnly, { "mono" } },
        { "FX - Wobbling Harmony", panLinkOnly, { "lfo1", "link", "mono", "fbBoth", "flange1", "flange2" } },
        { "FX - Empty Space", panLinkOnly, { "lfo1", "mono", "fbBoth", "flange1", "flange2" } },
        { "FX - Steel Drums", absent7, { "lfo1", "lfo2" } },
        { "FX - From Outer Space", {}, {} },
        { "FX - Vynil", absent7, {} },
        { "FX - Gravity Well", panLinkOnly, { "lfo1", "mono", "flange1", "flange2" } },
        { "FX - Power Up", panLinkOnly, offMonoFlanges },
        { "FX - Shattered Glass", panLinkOnly, offMonoFlanges },
        { "FX - Mystical Journey", panLinkOnly, offMonoFlanges },
        { "FX - Galactic Minor", panLinkOnly, offMonoFlanges },
        { "FX - Meteor Rain", panLinkOnly, offMonoFlanges },
        { "FX - Synthetic Tweet", panLinkOnly, { "off1", "mono" } },
        { "FX - Zero Gravity Drops", panLinkOnly, offMonoFlanges },
    };
    return rows;
}

// Parses the stored bytes of one table entry as a ValueTree; callers check isValid or the child
// count before relying on the result.
juce::ValueTree decode (int index)
{
    const auto& entry = factoryPresetTable[index];
    return juce::ValueTree::readFromData (entry.data, (size_t) entry.size);
}

// Collects the paramID of each processor parameter; a parameter that is not an
// AudioProcessorParameterWithID fails the cast and is left out of the set.
IdList allParameterIds (juce::AudioProcessorValueTreeState& state)
{
    IdList ids;
    for (auto* parameter : state.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.insert (withId->paramID.toStdString());
    return ids;
}
} // namespace

TEST (FactoryPresets, EveryPresetHasTheTabledStructure)
{
    MultiPitchShifterAudioProcessor processor;
    auto& state = *processor.getValueTreeState();
    const auto ids = allParameterIds (state);
    // Every child count and missing set below is measured against these 32 ids.
    ASSERT_EQ (ids.size(), 32u);

    size_t absentInAll = 0, withoutValueInAll = 0;
    // The index serves both factoryPresetTable and presetRows.
    for (int index = 0; index < 40; ++index)
    {
        const auto& row = presetRows()[(size_t) index];
        SCOPED_TRACE (row.name);
        EXPECT_STREQ (factoryPresetTable[index].name, row.name);
        // Stops this preset before decode reads through null data.
        ASSERT_NE (factoryPresetTable[index].data, nullptr);

        const auto tree = decode (index);
        ASSERT_TRUE (tree.isValid());
        EXPECT_EQ (tree.getType().toString(), "STATE");
        EXPECT_EQ (tree.getNumProperties(), 0);
        // One child per parameter present; the Fifth leaves out 12 of 32 and so has 20 children.
        EXPECT_EQ (tree.getNumChildren(), 32 - (int) row.absent.size());

        IdList present, withoutValue;
        for (const auto& child : tree)
        {
            EXPECT_EQ (child.getType().toString(), "PARAM");
            EXPECT_EQ (child.getNumChildren(), 0);
            ASSERT_TRUE (child.getProperty ("id").isString());
            // id must be the first property of each child.
            EXPECT_EQ (child.getPropertyName (0).toString(), "id");
            const auto id = child["id"].toString().toStdString();
            EXPECT_TRUE (ids.count (id) == 1) << "unknown id " << id;
            // insert fails for a second child with the same id.
            EXPECT_TRUE (present.insert (id).second) << "duplicate id " << id;

            // A child without a value must hold its id alone; it is recorded and skips the range
            // checks.
            if (! child.hasProperty ("value"))
            {
                EXPECT_EQ (child.getNumProperties(), 1);
                withoutValue.insert (id);
                continue;
            }
            // Exactly two properties: id and value.
            EXPECT_EQ (child.getNumProperties(), 2);
            const auto value = child["value"];
            EXPECT_TRUE (value.isString() || value.isDouble()) << id;
            if (auto* parameter = state.getParameter (id))
            {
                const auto range = parameter->getNormalisableRange();
                // A string value goes through var's conversion to a number, so "11695.0" is
                // checked as 11695.
                const auto plain = static_cast<float> (static_cast<double> (value));
                EXPECT_GE (plain, range.start) << id;
                EXPECT_LE (plain, range.end) << id;
                // snapToLegalValue moves the value onto the range's step, so a stored value
                // between steps moves by more than 1e-4 and fails.
                EXPECT_NEAR (range.snapToLegalValue (plain), plain, 1.0e-4f) << id << " off its step";
            }
        }

        // Ids the processor has but this tree lacks.
        IdList missing;
        for (const auto& id : ids)
            if (present.count (id) == 0)
                missing.insert (id);
        EXPECT_EQ (missing, row.absent);
        EXPECT_EQ (withoutValue, row.withoutValue);
        absentInAll += missing.size();
        withoutValueInAll += withoutValue.size();
    }
    // Sums over all rows: three rows with four ids absent, four with seven, two with twelve,
    // nineteen with panLink alone and one with three give 12 + 28 + 24 + 19 + 3 = 86.
    EXPECT_EQ (absentInAll, 86u);
    EXPECT_EQ (withoutValueInAll, 84u);
}

TEST (FactoryPresets, FifthAndImmediateFlangerHoldExactlyTheirValues)
{
    // 's' = stored as a string, 'd' = as a double, 'n' = the id alone; in stored order.
    struct Child { const char* id; char kind; const char* text; double number; };
    // The Fifth's 20 children in stored order; the 12 ids of absent12 have no child, and numbers
    // appear both as text and as doubles.
    const std::vector<Child> fifth {
        { "delay1", 'd', "", 0.0 }, { "delay2", 'd', "", 0.0 }, { "dryLvl", 's', "0.0", 0 },
        { "dryPan", 's', "0.0", 0 }, { "feedback1", 's', "0.0", 0 }, { "feedback2", 's', "0.0", 0 },
        { "hicut1", 'd', "", 20000.0 }, { "hicut2", 's', "11695.0", 0 }, { "inLvl", 's', "0.0", 0 },
        { "micropitch1", 'd', "", 0.0 }, { "micropitch2", 'd', "", 0.0 }, { "outLvl", 'd', "", -3.09999942779541 },
        { "pitch1", 'd', "", -0.4166666865348816 }, { "pitch2", 'd', "", 0.5833333730697632 },
        { "vintage1", 's', "0.0", 0 }, { "vintage2", 's', "0.0", 0 }, { "wetLvl1", 'd', "", 0.0 },
        { "wetLvl2", 'd', "", 0.0 }, { "wetPan1", 'd', "", -0.7000000476837158 }, { "wetPan2", 'd', "", 0.6999999284744263 },
    };
    // All 32 children; pingPong, mono and panLink carry no value, as that row's withoutValue set
    // says.
    const std::vector<Child> immediateFlanger {
        { "delay1", 'd', "", 0.0 }, { "delay2", 's', "0.0", 0 }, { "dryLvl", 's', "-32.0", 0 },
        { "dryPan", 's', "0.0", 0 }, { "feedback1", 's', "0.0", 0 }, { "feedback2", 's', "0.0", 0 },
        { "hicut1", 's', "13998.0", 0 }, { "hicut2", 's', "13998.0", 0 }, { "inLvl", 's', "0.0", 0 },
        { "micropitch1", 's', "1.0", 0 }, { "micropitch2", 's', "1.0", 0 }, { "outLvl", 'd', "", 0.0 },
        { "pitch1", 'd', "", 0.2646780014038086 }, { "pitch2", 'd', "", -0.2646780014038086 },
        { "vintage1", 's', "0.0", 0 }, { "vintage2", 's', "0.0", 0 }, { "wetLvl1", 's', "0.0", 0 },
        { "wetLvl2", 's', "0.0", 0 }, { "wetPan1", 'd', "", -1.0 }, { "wetPan2", 'd', "", 1.0 },
        { "lfo1", 'd', "", 0.0 }, { "lfo2", 'd', "", 0.0 }, { "off1", 'd', "", 0.0 }, { "off2", 's', "0.0", 0 },
        { "pingPong", 'n', "", 0 }, { "fbBoth", 'd', "", 0.0 }, { "link", 's', "0.0", 0 }, { "mono", 'n', "", 0 },
        { "revLink", 'd', "", 1.0 }, { "flange1", 'd', "", 1.0 }, { "flange2", 'd', "", 1.0 }, { "panLink", 'n', "", 0 },
    };

    // 13 and 20 are the positions of the Fifth and the Immediate Flanger in presetRows and in the
    // table.
    for (const auto& [index, expected] : { std::pair { 13, fifth }, std::pair { 20, immediateFlanger } })
    {
        SCOPED_TRACE (factoryPresetTable[index].name);
        const auto tree = decode (index);
        // This check also bounds the indexing into expected below.
        ASSERT_EQ (tree.getNumChildren(), (int) expected.size());
        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            const auto child = tree.getChild (i);
            const auto& want = expected[(size_t) i];
            SCOPED_TRACE (want.id);
            EXPECT_EQ (child["id"].toString(), want.id);
            // A child without a value property yields a void var here, which is why the 'n' case
            // tests hasProperty instead.
            const auto value = child["value"];
            switch (want.kind)
            {
                case 's': ASSERT_TRUE (value.isString()); EXPECT_EQ (value.toString(), want.text); break;
                // Compared exactly, so the stored double must equal the listed number, such as
                // -3.09999942779541 rather than -3.1.
                case 'd': ASSERT_TRUE (value.isDouble()); EXPECT_EQ ((double) value, want.number); break;
                default: EXPECT_FALSE (child.hasProperty ("value")); break;
            }
        }
    }
}

TEST (FactoryPresets, EmbeddedPresetsMatchTheirTextSource)
{
    // The text file is the presets' source of truth; the embedded trees must not drift from it.
    const auto sourceDir = juce::SystemStats::getEnvironmentVariable ("MORVALENT_SOURCE_DIR", {});
    // The JSON is read from disk, so the test skips rather than fails when the source directory is
    // not given.
    if (sourceDir.isEmpty())
        GTEST_SKIP() << "MORVALENT_SOURCE_DIR not set";

    const auto json = juce::JSON::parse (juce::File (sourceDir).getChildFile ("resources/presets/factory-presets.json"));
    const auto* presets = json["presets"].getArray();
    ASSERT_NE (presets, nullptr);
    ASSERT_EQ (presets->size(), 40);

    for (int index = 0; index < 40; ++index)
    {
        const auto& source = presets->getReference (index);
        SCOPED_TRACE (factoryPresetTable[index].name);
        // JSON ids count from 1 and table indices from 0.
        EXPECT_EQ ((int) source["id"], index + 1);
        EXPECT_EQ (source["name"].toString(), factoryPresetTable[index].name);

        const auto tree = decode (index);
        // The build converts the text without JUCE, so hold it to JUCE's
        // own stream form byte for byte, not only to what the reader tolerates.
        juce::MemoryOutputStream rewritten;
        // Writing the decoded tree out again and comparing it with the stored bytes catches any
        // encoding that the reader accepts but writeToStream would not produce.
        tree.writeToStream (rewritten);
        EXPECT_TRUE (rewritten.getMemoryBlock().matches (factoryPresetTable[index].data, (size_t) factoryPresetTable[index].size))
            << "the embedded bytes differ from ValueTree::writeToStream";

        // The loop pairs the i-th property of the params object with the tree's i-th child, so the
        // order of the children must match the file as well as their values.
        const auto& params = source["params"].getDynamicObject()->getProperties();
        ASSERT_EQ (tree.getNumChildren(), params.size());
        for (int i = 0; i < params.size(); ++i)
        {
            const auto child = tree.getChild (i);
            const auto& sourceValue = *params.getVarPointerAt (i);
            EXPECT_EQ (child["id"].toString(), params.getName (i).toString());
            // A JSON null arrives as a void var and stands for a child that holds only its id.
            if (sourceValue.isVoid())
                EXPECT_FALSE (child.hasProperty ("value"));
            else if (sourceValue.isString())
                EXPECT_TRUE (child["value"].isString() && child["value"].toString() == sourceValue.toString());
            else
                EXPECT_TRUE (child["value"].isDouble() && (double) child["value"] == (double) sourceValue);
        }
    }
}

TEST (FactoryPresets, ApplyingTheFifthResetsWhatItLeavesOut)
{
    MultiPitchShifterAudioProcessor processor;
    auto& state = *processor.getValueTreeState();
    // The twelve ids the Fifth leaves out.
    const char* leftOut[] = { "mono", "link", "revLink", "panLink", "pingPong", "fbBoth",
                              "lfo1", "flange1", "off1", "lfo2", "flange2", "off2" };
    for (auto* id : leftOut)
        state.getParameter (id)->setValueNotifyingHost (0.8f);

    // Applies a deep copy of the decoded tree; the checks below show that parameters missing from
    // it go back to their defaults.
    state.replaceState (decode (13).createCopy());

    for (auto* id : leftOut)
    {
        auto* parameter = state.getParameter (id);
        // Compares normalised values, so the check holds whatever each parameter's range is.
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }
    // Values stored as doubles and as strings both arrive.
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("pitch1")->load(), -0.4166666865348816f);
    // hicut2 is stored as the string "11695.0".
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("hicut2")->load(), 11695.0f);
    // outLvl is stored as the double -3.09999942779541, within 1e-5 of -3.1.
    EXPECT_NEAR (state.getRawParameterValue ("outLvl")->load(), -3.1f, 1.0e-5f);
    // wetPan2 is stored as the double 0.6999999284744263, within the few float steps of 0.7f that
    // FLOAT_EQ allows.
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("wetPan2")->load(), 0.7f);
}

TEST (FactoryPresets, EveryPresetKeepsASaneLevelOnNoise)
{
    constexpr double sampleRate = 48000.0;
    // 5 * 48000 / 512 gives 468 whole blocks of 512 samples.
    constexpr int blockSize = 512, seconds = 5;
    MultiPitchShifterAudioProcessor processor;
    auto& state = *processor.getValueTreeState();
    const auto numOut = processor.getTotalNumOutputChannels();
    ASSERT_GE (numOut, 1);

    for (int index = 0; index < 40; ++index)
    {
        SCOPED_TRACE (factoryPresetTable[index].name);
        state.replaceState (decode (index).createCopy());
        // Each preset is applied and then prepared, and releaseResources below closes the run
        // before the next preset.
        processor.prepareToPlay (sampleRate, blockSize);

        // The same seed for each preset, so all 40 hear identical noise.
        juce::Random random (1234);
        // Sized for the larger of the two buses, so processBlock has room for every channel.
        juce::AudioBuffer<float> buffer (juce::jmax (numOut, processor.getTotalNumInputChannels()), blockSize);
        juce::MidiBuffer midi;
        double inputEnergy = 0, outputEnergy = 0;
        bool finite = true;
        float peak = 0;
        for (int block = 0; block < seconds * (int) sampleRate / blockSize; ++block)
        {
            // Clears output-only channels, which would otherwise still hold the previous block's
            // output.
            buffer.clear();
            for (int ch = 0; ch < processor.getTotalNumInputChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    // Uniform noise within plus or minus 0.25.
                    const float x = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
                    buffer.setSample (ch, i, x);
                    inputEnergy += (double) x * x;
                }
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < numOut; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (y);
                    peak = juce::jmax (peak, std::abs (y));
                    outputEnergy += (double) y * y;
                }
        }
        processor.releaseResources();

        EXPECT_TRUE (finite);
        EXPECT_LE (peak, 2.0f);
        // Levels per channel, so a mono input spread to two outputs compares like for like.
        const auto inDb = 10.0 * std::log10 (inputEnergy / processor.getTotalNumInputChannels());
        // Energy per channel; the 1e-30 keeps log10 off zero, so a silent output reads -300 dB and
        // fails the -60 dB floor.
        const auto outDb = 10.0 * std::log10 (outputEnergy / numOut + 1.0e-30);
        // Gain window from 60 dB down to 6 dB up, measured against the input.
        EXPECT_GE (outDb - inDb, -60.0);
        EXPECT_LE (outDb - inDb, 6.0);
    }
}
