/*
 * Checks what a host sees of the processor. This covers the 32 parameters in host order with their
 * ids, names, ranges, defaults and kinds, the value texts, and pitch text that follows the
 * micropitch switch only after a block runs. It also covers the fixed overrides, the bus layout
 * rule and the independence of two instances. expectedParameters() builds the table the first test
 * compares against. textFor() and plainFor() go through normalised values the way a host does.
 */
#include "engine/MultiPitchShifterAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, interval, skew, defaultValue;
    const char* label;
    // When true, the parameter is expected to be an AudioParameterBool.
    bool isSwitch;
};

// The host's view of the 32 parameters, in host order.
std::vector<ParameterRow> expectedParameters()
{
    // Ten shared rows come first, then 11 rows for each of the two voices, for 32 in all.
    std::vector<ParameterRow> rows {
        { "inLvl", "Input Level", -12, 12, 0.1f, 1, 0, "dB", false },
        { "mono", "Mono", 0, 1, 1, 1, 0, "", true },
        { "outLvl", "Output Level", -12, 12, 0.1f, 1, 0, "dB", false },
        { "dryLvl", "Dry", -32, 0, 0.1f, 1, 0, "dB", false },
        { "dryPan", "Dry Pan", -1, 1, 0.01f, 1, 0, "", false },
        { "link", "Link", 0, 1, 1, 1, 0, "", true },
        { "revLink", "RevLink", 0, 1, 1, 1, 0, "", true },
        { "panLink", "PanLink", 0, 1, 1, 1, 0, "", true },
        { "pingPong", "PingPong", 0, 1, 1, 1, 0, "", true },
        { "fbBoth", "Feedback Both", 0, 1, 1, 1, 0, "", true },
    };
    // Each row stores a const char* into these strings, so they must outlive the returned rows. 22
    // rows per call add 44 strings, which fits the reserve of 64. No reallocation moves a string
    // whose c_str is already held. A later call clears them, which invalidates the rows returned
    // before.
    static std::vector<std::string> texts; // keeps the generated ids and names alive
    texts.clear();
    texts.reserve (64);
    for (int voice = 1; voice <= 2; ++voice)
    {
        const ParameterRow voiceRows[] = {
            { "delay", "Delay ", 0, 1500, 1, 1, 0, "ms", false },
            { "pitch", "Pitch ", -1, 1, 0, 1, 0, "cents", false },
            { "micropitch", "MicroPitch ", 0, 1, 1, 1, 0, "", true },
            { "wetLvl", "Wet ", -32, 0, 0.1f, 1, 0, "dB", false },
            { "wetPan", "Wet Pan ", -1, 1, 0.01f, 1, 0, "", false },
            { "feedback", "Feedback ", 0, 100, 1, 1, 0, "%", false },
            { "vintage", "Vintage ", 0, 1, 1, 1, 0, "", true },
            { "hicut", "HiCut ", 50, 20000, 1, 0.5f, 20000, "Hz", false },
            { "lfo", "LFO ", 0, 10, 0.05f, 0.5f, 0, "Hz", false },
            { "flange", "Flange ", 0, 1, 1, 1, 0, "", true },
            { "off", "Off ", 0, 1, 1, 1, 0, "", true },
        };
        // The row is a copy, so the template keeps its base id and name. For voice 1, "delay"
        // becomes "delay1" and "Delay " becomes "Delay 1".
        for (auto row : voiceRows)
        {
            texts.push_back (std::string (row.id) + std::to_string (voice));
            row.id = texts.back().c_str();
            texts.push_back (std::string (row.name) + std::to_string (voice));
            row.name = texts.back().c_str();
            rows.push_back (row);
        }
    }
    return rows;
}

// The plain value goes through the parameter's normalised form and its text function. A nonzero
// length can shorten the text: -0.5 gives "-0.5" with 4 and "-0.50" with 0.
juce::String textFor (MultiPitchShifterAudioProcessor& processor, const char* id, float plain, int length = 0)
{
    auto* parameter = processor.getValueTreeState()->getParameter (id);
    return parameter->getText (parameter->convertTo0to1 (plain), length);
}

// The plain value a host's typed text gives.
float plainFor (MultiPitchShifterAudioProcessor& processor, const char* id, const char* text)
{
    auto* parameter = processor.getValueTreeState()->getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValueForText (text));
}
} // namespace

TEST (ProcessorParameters, HostSeesThe32ParametersInOrderWithTheirRanges)
{
    MultiPitchShifterAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto rows = expectedParameters();
    ASSERT_EQ (parameters.size(), 32);
    ASSERT_EQ (rows.size(), 32u);

    for (int i = 0; i < 32; ++i)
    {
        const auto& row = rows[(size_t) i];
        SCOPED_TRACE (row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), row.label);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        // Every switch must be a bool parameter, and no other parameter may be one.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr, row.isSwitch);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is compared in plain units, so hicut shows 20000 and not 1.0.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
    }
}

TEST (ProcessorParameters, ValueTexts)
{
    MultiPitchShifterAudioProcessor processor;
    struct Case { const char* id; float plain; int length; const char* text; };
    // At their minimum, the levels read "-INF". Pitch is shown in cents, so 1.0 is 1200 and -0.5
    // is -600. A small negative pitch keeps its sign: "-0".
    const Case cases[] = {
        { "dryLvl", -32.0f, 0, "-INF" },   { "dryLvl", -31.9f, 0, "-31.9" }, { "inLvl", -12.0f, 0, "-12.0" },
        { "outLvl", 0.0f, 0, "0.0" },      { "wetLvl2", -6.5f, 0, "-6.5" },  { "delay1", 250.0f, 0, "250" },
        { "delay1", 1500.0f, 2, "1500" },  { "dryPan", 0.0f, 0, "0.00" },    { "wetPan1", -0.5f, 4, "-0.5" },
        { "wetPan1", -0.5f, 0, "-0.50" },  { "feedback1", 35.0f, 0, "35" },  { "hicut1", 20000.0f, 0, "20000" },
        { "lfo2", 2.45f, 0, "2.45" },      { "pitch1", 1.0f, 0, "1200" },    { "pitch1", -0.5f, 0, "-600" },
        { "pitch1", 0.0004f, 0, "0" },     { "pitch1", -0.0004f, 0, "-0" },  { "mono", 1.0f, 0, "On" },
        { "flange2", 0.0f, 0, "Off" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textFor (processor, c.id, c.plain, c.length), c.text) << c.id << " at " << c.plain;

    // hicut's default of 20000 is the end of its range, so its normalised default is exactly 1.
    EXPECT_FLOAT_EQ (processor.getValueTreeState()->getParameter ("hicut1")->getDefaultValue(), 1.0f);
}

// A typed pitch is read in cents on the scale the text shows.
TEST (ProcessorParameters, CentsTextFollowsMicroPitchOnlyAfterABlock)
{
    MultiPitchShifterAudioProcessor processor;
    // One input channel and two output channels match the processor's main buses.
    processor.setPlayConfigDetails (1, 2, 48000.0, 64);
    processor.prepareToPlay (48000.0, 64);

    EXPECT_EQ (textFor (processor, "pitch1", 1.0f), "1200");
    // On the full scale, 700 cents is 700/1200 of the range.
    EXPECT_NEAR (plainFor (processor, "pitch1", "700"), 700.0f / 1200.0f, 1e-6f);
    // A typed unit suffix is accepted, and a value past the range is clamped to -1.
    EXPECT_FLOAT_EQ (plainFor (processor, "pitch1", "-5000 cents"), -1.0f);
    processor.getValueTreeState()->getParameter ("micropitch1")->setValueNotifyingHost (1.0f);
    // Switching micropitch on does not change the text scale until processBlock has run.
    EXPECT_EQ (textFor (processor, "pitch1", 1.0f), "1200") << "no block has run yet";

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // One silent block is processed; after it, pitch1 follows its micropitch switch.
    processor.processBlock (buffer, midi);
    // After the block, the top of the range reads 50 cents, so -0.5 reads -25.
    EXPECT_EQ (textFor (processor, "pitch1", 1.0f), "50");
    EXPECT_EQ (textFor (processor, "pitch1", -0.5f), "-25");
    EXPECT_FLOAT_EQ (plainFor (processor, "pitch1", "-25"), -0.5f);
    // Voice 2's switch is still off, so "-25" is taken on the 1200-cent scale.
    EXPECT_NEAR (plainFor (processor, "pitch2", "-25"), -25.0f / 1200.0f, 1e-6f); // through the normalised value
    EXPECT_EQ (textFor (processor, "pitch2", 1.0f), "1200") << "voice 2 keeps its own switch";
}

TEST (Processor, SimpleOverridesAndMetersBeforePreparation)
{
    MultiPitchShifterAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Morvalent");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    // Before prepareToPlay, every meter reads zero.
    EXPECT_EQ (processor.getInputLevelLeft(), 0.0f);
    EXPECT_EQ (processor.getInputLevelRight(), 0.0f);
    EXPECT_EQ (processor.getOutputLevelLeft(), 0.0f);
    EXPECT_EQ (processor.getOutputLevelRight(), 0.0f);

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 1);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (processor.getValueTreeState()->state.getType().toString(), "STATE");
}

TEST (Processor, BusRule)
{
    MultiPitchShifterAudioProcessor processor;
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    // Accepted layouts are mono in with mono or stereo out, and stereo in with stereo out.
    // Anything else is rejected, including two discrete channels that are not the stereo set.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::mono(), Set::disabled(), false },
        { Set::create5point1(), Set::stereo(), false },
        { Set::mono(), Set::create5point1(), false },
        { Set::discreteChannels (2), Set::stereo(), false },
        { Set::stereo(), Set::discreteChannels (2), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    juce::AudioProcessor::BusesLayout noBuses;
    // An empty layout counts as disabled on both sides, so it is rejected.
    EXPECT_FALSE (processor.isBusesLayoutSupported (noBuses)) << "a side without buses is a disabled set";
}

TEST (Processor, TwoInstancesAreIndependent)
{
    MultiPitchShifterAudioProcessor a, b;
    a.getValueTreeState()->getParameter ("delay1")->setValueNotifyingHost (0.5f);
    EXPECT_FLOAT_EQ (a.getValueTreeState()->getParameter ("delay1")->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (b.getValueTreeState()->getParameter ("delay1")->getValue(), 0.0f);
    // Each instance owns its own shifter objects.
    EXPECT_NE (&a.getShifter (0), &b.getShifter (0));

    a.changeProgramName (0, "renamed");
    // Renaming program 0 on one instance still leaves its name equal to the other instance's.
    EXPECT_EQ (a.getProgramName (0), b.getProgramName (0));
}
