// The engine end to end through the built module, loaded and driven the way the render
// tool (and a DAW) does it.

#include "HostKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadStereo (double rate, int block, int ins = 1)
{
    juce::String error;
    auto plugin = HostKit::loadPlugin (HostKit::bundlePath(), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin == nullptr)
        return nullptr;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (ins == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->setBusesLayout (layout));
    return plugin;
}

// Runs the input (one channel) through in blocks and returns the left output.
std::vector<float> render (juce::AudioPluginInstance& plugin, const std::vector<float>& input, int block)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (size_t start = 0; start < input.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        buffer.copyFrom (0, 0, input.data() + start, n);
        plugin.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}
} // namespace

TEST (EngineRender, ImpulseComesOutAfterTheDelayPlusTheHeadLag)
{
    // 250 ms at 48 kHz is 12000 samples. The read head's lag: the first block's forced
    // cache update asks for a splice at unison; it is taken once the first head has faded
    // in, and on silence the search takes its latest offset, so the new head lags
    // grain + fade / 2 - (grain - fade - 1) = 600 + 150 - 299 = 451 samples.
    for (int block : { 64, 512 })
    {
        auto plugin = loadStereo (48000.0, block);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (HostKit::setPlainValue (*plugin, "delay1", 250.0f));
        ASSERT_TRUE (HostKit::setPlainValue (*plugin, "off2", 1.0f));
        ASSERT_TRUE (HostKit::setPlainValue (*plugin, "dryLvl", -32.0f));
        plugin->prepareToPlay (48000.0, block);

        std::vector<float> input (24000, 0.0f);
        input[0] = 0.5f;
        const auto out = render (*plugin, input, block);

        // Past the first block's ramps (dry from 0 dB down, delay from 0 up to 250 ms),
        // the impulse's first and strongest sample is at 12000 + 451.
        int first = -1, strongest = 2000;
        for (int i = 2000; i < (int) out.size(); ++i)
        {
            if (first < 0 && out[(size_t) i] != 0.0f)
                first = i;
            if (std::abs (out[(size_t) i]) > std::abs (out[(size_t) strongest]))
                strongest = i;
        }
        EXPECT_EQ (first, 12451) << block;
        EXPECT_EQ (strongest, 12451) << block;
        plugin->releaseResources();
    }
}

// Blocks of every size from 1 to 1024 in one run, with automation within them.
TEST (EngineRender, RandomAutomationStaysFinite)
{
    auto plugin = loadStereo (44100.0, 1024, 2);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 1024);

    const char* ids[] = { "inLvl", "mono", "outLvl", "dryLvl", "dryPan", "link", "revLink", "panLink", "pingPong", "fbBoth" };
    const char* voiceWords[] = { "delay", "pitch", "micropitch", "wetLvl", "wetPan", "feedback", "vintage", "hicut", "lfo", "flange", "off" };
    juce::Array<juce::AudioProcessorParameter*> parameters;
    for (auto* id : ids)
        parameters.add (HostKit::findParameter (*plugin, id));
    for (int voice = 1; voice <= 2; ++voice)
        for (auto* word : voiceWords)
            parameters.add (HostKit::findParameter (*plugin, juce::String (word) + juce::String (voice)));
    ASSERT_FALSE (parameters.contains (nullptr));

    std::mt19937 rng (17);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    long samples = 0;
    for (int b = 0; b < 600; ++b)
    {
        const int n = 1 + (int) (rng() % 1024);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, b % 7 == 3 ? 0.0f : unit (rng) * 2.0f - 1.0f); // with silent stretches

        // Automation within the block, as a host that splits its blocks at automation points:
        // up to four pieces of the one buffer, a few parameters moving before each; now and
        // then the feedback is pushed to the top.
        for (int start = 0; start < n;)
        {
            const int piece = std::min (n - start, 1 + (int) (rng() % (unsigned) std::max (1, n / 2)));
            for (int k = 0; k < 4; ++k)
                parameters[(int) (rng() % (unsigned) parameters.size())]->setValueNotifyingHost (unit (rng));
            if (b % 50 == 0 && start == 0)
                for (auto* id : { "feedback1", "feedback2" })
                    HostKit::setPlainValue (*plugin, id, 100.0f);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, piece);
            plugin->processBlock (view, midi);
            start += piece;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float v = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (v)) << b << " " << i;
                ASSERT_TRUE (v == 0.0f || std::fpclassify (v) == FP_NORMAL) << "denormal at " << b << " " << i;
                ASSERT_LE (std::abs (v), 2.0f);
            }
        samples += n;
    }
    EXPECT_GT (samples, 200000);
    plugin->releaseResources();
}
