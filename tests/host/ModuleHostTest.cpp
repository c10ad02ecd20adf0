/*
 * Loads the built VST3 bundle through HostKit as a host would and checks it from the outside. It
 * reads the bundle layout and moduleinfo.json, then scans and opens the module repeatedly, cold
 * and beside a live instance. It also checks the parameter list and value texts, drives every
 * parameter to its ends and to random values, and tries bus layouts and audio at every common rate
 * and block size. Each test opens its own instances through load(), so no state is shared between
 * tests.
 */
#include "HostKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace
{
juce::File bundle() { return HostKit::bundlePath(); }

// Uses EXPECT rather than ASSERT because a function that returns a value cannot use gtest's
// ASSERT, so each caller asserts non-null itself.
std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 256)
{
    juce::String error;
    auto instance = HostKit::loadPlugin (bundle(), rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}
} // namespace

TEST (ModuleHost, BundleLayoutAndFactoryInformation)
{
    const auto contents = bundle().getChildFile ("Contents");
    const auto arch = juce::String (
#if defined(__aarch64__)
        "aarch64-linux"
#else
        "x86_64-linux"
#endif
    );
    EXPECT_TRUE (contents.getChildFile (arch).getChildFile ("Morvalent.so").existsAsFile());

    // moduleinfo.json is JSON5-like (trailing commas); strip those before parsing.
    auto text = contents.getChildFile ("Resources/moduleinfo.json").loadFileAsString();
    // loadFileAsString gives an empty string for a missing file, so this also catches a missing
    // moduleinfo.json.
    ASSERT_TRUE (text.isNotEmpty());
    // The wildcard test is true whenever any comma precedes the closing character, so the loop
    // really ends through the no-change break. Only trailing commas before a bracket indented by 0
    // to 12 spaces in even steps are removed. For example, ",\n  ]" becomes "\n  ]".
    for (auto closing : { "}", "]" })
        while (text.contains (",\n" + juce::String (closing)) || text.matchesWildcard ("*,*" + juce::String (closing) + "*", false))
        {
            const auto before = text;
            text = text.replace (",\n    " + juce::String (closing), "\n    " + juce::String (closing));
            for (int indent = 0; indent <= 12; indent += 2)
                text = text.replace (",\n" + juce::String::repeatedString (" ", indent) + closing,
                                     "\n" + juce::String::repeatedString (" ", indent) + closing);
            if (text == before)
                break;
        }
    // JSON::parse yields a non-object var when parsing fails, so the assert prints the text that
    // was given to it.
    const auto info = juce::JSON::parse (text);
    ASSERT_TRUE (info.isObject()) << text;
    EXPECT_EQ (info["Name"].toString(), "Morvalent");
    EXPECT_EQ (info["Version"].toString(), "1.0.1");
    EXPECT_EQ (info["Factory Info"]["Vendor"].toString(), "Quillbeck");
    EXPECT_TRUE ((bool) info["Factory Info"]["Flags"]["Unicode"]);
    EXPECT_TRUE (info["Factory Info"]["URL"].toString().contains (".example"));

    // getArray returns null when "Classes" is absent or not an array.
    const auto* classes = info["Classes"].getArray();
    ASSERT_NE (classes, nullptr);
    ASSERT_EQ (classes->size(), 3);
    juce::StringArray categories;
    for (const auto& c : *classes)
    {
        EXPECT_EQ (c["Name"].toString(), "Morvalent");
        EXPECT_EQ (c["Vendor"].toString(), "Quillbeck");
        EXPECT_EQ (c["Version"].toString(), "1.0.1");
        EXPECT_EQ (c["SDKVersion"].toString(), "VST 3.7.12");
        categories.add (c["Category"].toString());
        juce::StringArray sub;
        // A missing or non-array "Sub Categories" leaves sub empty, which passes only for the
        // compatibility class.
        if (auto* list = c["Sub Categories"].getArray())
            for (const auto& s : *list)
                sub.add (s.toString());
        if (c["Category"].toString() == "Plugin Compatibility Class")
            EXPECT_TRUE (sub.isEmpty());
        else
            EXPECT_EQ (sub.joinIntoString ("|"), "Fx|Delay|Pitch Shift|Stereo");
        // Class ids carry the manufacturer and plug-in codes.
        EXPECT_TRUE (c["CID"].toString().endsWith ("516C626B4D766C74")) << c["CID"].toString();
    }
    // With exactly three classes and each of the three categories present, every category appears
    // exactly once.
    EXPECT_TRUE (categories.contains ("Audio Module Class"));
    EXPECT_TRUE (categories.contains ("Component Controller Class"));
    EXPECT_TRUE (categories.contains ("Plugin Compatibility Class"));
}

// A host scans the module at every start and opens instances as a project needs them: the
// description is the same every time, and an instance opens and processes both with no other
// instance alive (cold) and beside one that is (warm).
TEST (ModuleHost, ScanningAndOpeningManyTimes)
{
    // Keeps the instance opened in a cold round alive through the following warm round.
    std::unique_ptr<juce::AudioPluginInstance> alive;
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto types = HostKit::scanBundle (bundle());
        ASSERT_EQ (types.size(), 1);
        const auto& d = *types[0];
        EXPECT_EQ (d.name, "Morvalent");
        EXPECT_EQ (d.manufacturerName, "Quillbeck");
        EXPECT_EQ (d.version, "1.0.1");
        EXPECT_EQ (d.category, "Fx|Delay|Pitch Shift|Stereo");
        EXPECT_FALSE (d.isInstrument);

        // Even rounds destroy any surviving instance first, so the module opens with none alive.
        // Odd rounds open beside the one kept from the round before. For example, round 1 opens
        // beside round 0's instance, and round 2 destroys it.
        const bool cold = round % 2 == 0;
        if (cold)
            alive.reset();
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->getName(), "Morvalent");
        const auto live = instance->getPluginDescription();
        // The instance must describe itself with the same id, name and category the scan reported.
        EXPECT_EQ (live.uniqueId, d.uniqueId);
        EXPECT_EQ (live.name, d.name);
        EXPECT_EQ (live.category, d.category);

        // The instance was loaded for 256-sample blocks but is prepared here for 64, which matches
        // the 64-sample silent stereo buffer.
        instance->prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        instance->releaseResources();
        if (cold)
            alive = std::move (instance); // the next round opens beside it
    }
}

TEST (ModuleHost, ParametersAsTheHostSeesThem)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Morvalent");

    const auto& parameters = plugin->getParameters();
    // The 32, then JUCE's "Bypass", then "Program" when there is more than one program.
    const bool hasProgramParameter = plugin->getNumPrograms() > 1;
    ASSERT_EQ (parameters.size(), hasProgramParameter ? 34 : 33);
    const char* names[] = { "Input Level", "Mono", "Output Level", "Dry", "Dry Pan", "Link", "RevLink", "PanLink",
                            "PingPong", "Feedback Both", "Delay 1", "Pitch 1", "MicroPitch 1", "Wet 1", "Wet Pan 1",
                            "Feedback 1", "Vintage 1", "HiCut 1", "LFO 1", "Flange 1", "Off 1", "Delay 2", "Pitch 2",
                            "MicroPitch 2", "Wet 2", "Wet Pan 2", "Feedback 2", "Vintage 2", "HiCut 2", "LFO 2",
                            "Flange 2", "Off 2" };
    for (int i = 0; i < 32; ++i)
    {
        // A maximum length of 100 keeps these names from being shortened.
        EXPECT_EQ (parameters[i]->getName (100), names[i]);
        EXPECT_TRUE (parameters[i]->isAutomatable()) << names[i];
    }
    EXPECT_EQ (parameters[32]->getName (100), "Bypass");
    if (hasProgramParameter)
    {
        EXPECT_EQ (parameters[33]->getName (100), "Program");
    }

    // The lookup is given the id string "dryLvl", which differs from the display name "Dry".
    auto* dry = HostKit::findParameter (*plugin, "dryLvl");
    ASSERT_NE (dry, nullptr);
    // The bottom of the dry level's range reads as minus infinity.
    EXPECT_EQ (dry->getText (0.0f, 100), "-INF");
    auto* hicut = HostKit::findParameter (*plugin, "hicut1");
    ASSERT_NE (hicut, nullptr);
    // The high cut defaults to the top of its range, which reads as 20000.
    EXPECT_FLOAT_EQ (hicut->getDefaultValue(), 1.0f);
    EXPECT_EQ (hicut->getText (1.0f, 100), "20000");
    // At its top, pitch 2 reads 1200.
    EXPECT_EQ (HostKit::findParameter (*plugin, "pitch2")->getText (1.0f, 100), "1200");
}

// Every parameter, Bypass and Program included, at its ends and at random values: every value
// has a text that reads back as itself, and the audio stays finite and within the clip.
TEST (ModuleHost, EveryParameterAtItsEndsAndAtRandom)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    // This is null when the module has only one program, and the program steps below are then
    // skipped.
    auto* program = HostKit::findParameterByName (*plugin, "Program");

    // A fixed seed makes the random values and noise the same on every run.
    std::mt19937 rng (29);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear(); // the first block, with the program change, goes through as silence
    juce::MidiBuffer midi;
    enum class Values { zero, one, random };
    // Five passes: every parameter at 0, every parameter at 1, and then three passes of random
    // values.
    for (auto values : { Values::zero, Values::one, Values::random, Values::random, Values::random })
    {
        // In random passes each call draws a fresh value, so every parameter gets its own value.
        auto next = [&] { return values == Values::zero ? 0.0f : values == Values::one ? 1.0f : unit (rng); };

        // A program applies a whole preset: it goes first, and the other parameters then move
        // away from it.
        if (program != nullptr)
        {
            program->setValueNotifyingHost (next());
            plugin->processBlock (buffer, midi);
            // Runs the message loop for 20 ms, so anything the program change posts to the message
            // thread is handled before the other parameters move.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
        for (auto* parameter : plugin->getParameters())
        {
            // Skipped, so that setting Program again does not overwrite the values set in this
            // pass.
            if (parameter == program)
                continue;
            const float v = next();
            parameter->setValueNotifyingHost (v);
            const auto name = parameter->getName (100);
            // The round trip compares texts, not values. A stepped parameter may give back a
            // different normalised value whose text is the same.
            const auto text = parameter->getText (v, 1024);
            EXPECT_TRUE (text.isNotEmpty()) << name << " at " << v;
            const float back = parameter->getValueForText (text);
            EXPECT_EQ (parameter->getText (back, 1024), text) << name << " at " << v;
        }

        // Forty blocks of noise in [-0.5, 0.5) per pass. The first sample that is not finite or
        // exceeds 2 in magnitude stops the test.
        for (int block = 0; block < 40; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, unit (rng) - 0.5f);
            plugin->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 2.0f) << y << " at block " << block;
                }
        }
    }
    plugin->releaseResources();
}

// The layouts a host may ask for, accepted or refused; then audio at every common rate and at
// block sizes from 1 to 4096 samples, prepared and released again for each, in one instance.
TEST (ModuleHost, BusLayoutsAndProcessing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    using Set = juce::AudioChannelSet;
    // Builds a layout with exactly one input bus and one output bus.
    auto layoutOf = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    struct LayoutCase { Set in, out; bool accepted; };
    // Accepted: mono to stereo, stereo to stereo and mono to mono. Refused: stereo to mono, mono
    // to 5.1 and quadraphonic to stereo.
    const LayoutCase layouts[] = { { Set::mono(), Set::stereo(), true },     { Set::stereo(), Set::stereo(), true },
                                   { Set::mono(), Set::mono(), true },       { Set::stereo(), Set::mono(), false },
                                   { Set::mono(), Set::create5point1(), false }, { Set::quadraphonic(), Set::stereo(), false } };
    for (const auto& c : layouts)
    {
        const auto description = c.in.getDescription() + " > " + c.out.getDescription();
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted) << description;
        const auto before = plugin->getBusesLayout();
        EXPECT_EQ (plugin->setBusesLayout (layoutOf (c.in, c.out)), c.accepted) << description;
        // An accepted layout becomes current, and a refused one leaves the previous layout in
        // place.
        EXPECT_TRUE (plugin->getBusesLayout() == (c.accepted ? layoutOf (c.in, c.out) : before)) << description;
    }

    ASSERT_TRUE (plugin->setBusesLayout (layoutOf (Set::stereo(), Set::stereo())));
    ASSERT_TRUE (HostKit::setPlainValue (*plugin, "pitch1", 700.0f)); // cents: both voices at work
    ASSERT_TRUE (HostKit::setPlainValue (*plugin, "feedback2", 60.0f));
    juce::MidiBuffer midi;
    // The phase carries over across all rates and block sizes, advancing 0.05 radians per sample,
    // which is about 126 samples per cycle at amplitude 0.25.
    float phase = 0.0f;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int block : { 1, 7, 64, 512, 4096 })
        {
            // Each rate and block size pair is set and prepared afresh in the same instance, then
            // released at the end of its pass.
            plugin->setRateAndBufferSizeDetails (rate, block);
            plugin->prepareToPlay (rate, block);
            juce::AudioBuffer<float> buffer (2, block);
            bool heard = false;
            // A tenth of a second, and at least eight blocks.
            const int blocks = std::max (8, (int) (rate * 0.1) / block);
            for (int b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < block; ++i, phase += 0.05f)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.25f * std::sin (phase));
                plugin->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        const float y = buffer.getSample (ch, i);
                        ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 2.0f) << y << " at " << rate << " Hz, blocks of " << block;
                        // At least one nonzero output sample must appear for each combination, so
                        // silence from the processor fails.
                        heard = heard || y != 0.0f;
                    }
            }
            EXPECT_TRUE (heard) << rate << " Hz, blocks of " << block;
            plugin->releaseResources();
        }
}
