#include "HostKit.h"

#include <gtest/gtest.h>

namespace
{
juce::File bundle() { return HostKit::bundlePath(); }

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
    ASSERT_TRUE (text.isNotEmpty());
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
    const auto info = juce::JSON::parse (text);
    ASSERT_TRUE (info.isObject()) << text;
    EXPECT_EQ (info["Name"].toString(), "Morvalent");
    EXPECT_EQ (info["Version"].toString(), "1.0.1");
    EXPECT_EQ (info["Factory Info"]["Vendor"].toString(), "Quillbeck");
    EXPECT_TRUE ((bool) info["Factory Info"]["Flags"]["Unicode"]);
    EXPECT_TRUE (info["Factory Info"]["URL"].toString().contains (".example"));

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
    EXPECT_TRUE (categories.contains ("Audio Module Class"));
    EXPECT_TRUE (categories.contains ("Component Controller Class"));
    EXPECT_TRUE (categories.contains ("Plugin Compatibility Class"));
}

TEST (ModuleHost, ScanDescribesTheEffect)
{
    auto types = HostKit::scanBundle (bundle());
    ASSERT_EQ (types.size(), 1);
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Morvalent");
    EXPECT_EQ (d.manufacturerName, "Quillbeck");
    EXPECT_EQ (d.version, "1.0.1");
    EXPECT_EQ (d.category, "Fx|Delay|Pitch Shift|Stereo");
    EXPECT_FALSE (d.isInstrument);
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
        EXPECT_EQ (parameters[i]->getName (100), names[i]);
        EXPECT_TRUE (parameters[i]->isAutomatable()) << names[i];
    }
    EXPECT_EQ (parameters[32]->getName (100), "Bypass");
    if (hasProgramParameter)
    {
        EXPECT_EQ (parameters[33]->getName (100), "Program");
    }

    auto* dry = HostKit::findParameter (*plugin, "dryLvl");
    ASSERT_NE (dry, nullptr);
    EXPECT_EQ (dry->getText (0.0f, 100), "-INF");
    auto* hicut = HostKit::findParameter (*plugin, "hicut1");
    ASSERT_NE (hicut, nullptr);
    EXPECT_FLOAT_EQ (hicut->getDefaultValue(), 1.0f);
    EXPECT_EQ (hicut->getText (1.0f, 100), "20000");
    EXPECT_EQ (HostKit::findParameter (*plugin, "pitch2")->getText (1.0f, 100), "1200");
}

TEST (ModuleHost, BusLayoutsAndProcessing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    using Set = juce::AudioChannelSet;
    auto layoutOf = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono())));

    ASSERT_TRUE (plugin->setBusesLayout (layoutOf (Set::stereo(), Set::stereo())));
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (block * 256 + i)));
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    plugin->releaseResources();
}
