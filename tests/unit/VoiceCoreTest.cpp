// The voice's arithmetic on its own: constructed directly, fed plain values, no processor.

#include "EngineTestRig.h"

#include "dsp/FastPaths.h"
#include "dsp/VoiceCore.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr double rate = 48000.0;

ShifterConfig normalConfig()
{
    return shifterConfigFor (1, rate);
}

ShifterConfig vintageConfig()
{
    return shifterConfigFor (0, rate);
}

// A voice over its own delay line, fed noise block by block.
struct CoreRig
{
    explicit CoreRig (const ShifterConfig& config)
        : line ((size_t) Dsp::msToSamples (rate, 1600.0f), 0.0f)
    {
        voice.setDelayLine (line.data(), (int) line.size(), rate);
        voice.applyConfig (config);
        partner.setDelayLine (line.data(), (int) line.size(), rate);
        VoiceCore::Settings off;
        off.off = off.offChanged = true;
        partner.update (off);
    }

    // Writes the block's input, updates the voice and runs it over the block: through the
    // block-wise fast paths, or sample by sample with every fast path switched off.
    std::vector<float> run (const std::vector<float>& input, const VoiceCore::Settings& settings, bool fast)
    {
        const int n = (int) input.size();
        const int length = (int) line.size();
        for (int j = 0; j < n; ++j)
            line[(size_t) wrapIndex (writePosition + j, length)] = input[(size_t) j];

        Dsp::fastPathsEnabled = fast;
        voice.update (settings);
        std::vector<float> out ((size_t) n), silent ((size_t) n, 0.0f);
        if (fast)
        {
            voice.prepareLfo (n, nullptr);
            voice.renderUnfiltered (writePosition, n, interpolator, out.data());
            VoiceCore::applyHicut (voice, out.data(), partner, silent.data(), n);
        }
        else
        {
            for (int j = 0; j < n; ++j)
                out[(size_t) j] = voice.processSample (writePosition, j, n, interpolator);
        }
        Dsp::fastPathsEnabled = true;
        writePosition = (writePosition + n) % length;
        return out;
    }

    std::vector<float> line;
    VoiceCore voice, partner;
    Utils::LagrangeInterpolator interpolator;
    int writePosition = 0;
};

VoiceCore::Settings settingsWith (float delayMs, float pitch, float lfoHz = 0.0f, bool flange = false)
{
    VoiceCore::Settings s;
    s.delayMs = s.previousDelayMs = delayMs;
    s.pitch = pitch;
    s.lfoHz = lfoHz;
    s.flange = flange;
    return s;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

// Every fast path (steady runs, the unison run, block-wise rendering, the vectorised splice
// search and LFO) is a different loop over the same arithmetic: bit for bit the same output.
TEST (VoiceCore, FastPathsGiveThePlainArithmeticBitForBit)
{
    struct Case
    {
        const char* name;
        ShifterConfig config;
        VoiceCore::Settings settings;
        int block;
        float delayStepMs; // the delay moves by this every fourth block
    };
    const Case cases[] {
        { "unison", normalConfig(), settingsWith (250.0f, 0.0f), 512, 0.0f },
        { "unison, delay moving", normalConfig(), settingsWith (40.0f, 0.0f), 100, 3.0f },
        { "fourth down", normalConfig(), settingsWith (20.0f, -5.0f / 12.0f), 256, 0.0f },
        { "octave up", normalConfig(), settingsWith (300.0f, 1.0f), 64, 0.0f },
        { "octave down, long delay", normalConfig(), settingsWith (1500.0f, -1.0f), 777, 0.0f },
        { "lfo", normalConfig(), settingsWith (30.0f, 0.7f, 2.5f), 128, 0.0f },
        { "flange", normalConfig(), settingsWith (5.0f, 0.1f, 0.5f, true), 96, 0.0f },
        { "vintage", vintageConfig(), settingsWith (20.0f, 7.0f / 12.0f), 300, 0.0f },
    };

    for (const auto& c : cases)
    {
        CoreRig fast (c.config), plain (c.config);
        const auto input = EngineTest::noise (48000, 3);
        auto settings = c.settings;
        bool first = true;
        int done = 0;
        for (int b = 0; done + c.block <= (int) input.size(); ++b, done += c.block)
        {
            settings.delayChanged = settings.pitchChanged = settings.hicutChanged = first;
            settings.flangeChanged = settings.offChanged = first;
            if (c.delayStepMs != 0.0f && b % 4 == 3)
            {
                settings.previousDelayMs = settings.delayMs;
                settings.delayMs += c.delayStepMs;
                settings.delayChanged = true;
            }
            first = false;

            const std::vector<float> block (input.begin() + done, input.begin() + done + c.block);
            const auto a = fast.run (block, settings, true);
            const auto p = plain.run (block, settings, false);
            for (int j = 0; j < c.block; ++j)
                ASSERT_TRUE (sameBits (a[(size_t) j], p[(size_t) j]))
                    << c.name << ": first difference at sample " << done + j << " (block " << b << "): fast "
                    << a[(size_t) j] << ", plain " << p[(size_t) j];
            settings.previousDelayMs = settings.delayMs;
        }
    }
}

// The block-wise run under feedback is sound only for ratios within the pitch range: beyond
// it the voice asks for the sample-by-sample path. And a configuration longer than the room
// the voice reserved is held within it, so that a splice never allocates.
TEST (VoiceCore, GuardsHoldTheRangesTheFastPathsRelyOn)
{
    struct Case
    {
        float pitch, lfoHz;
        bool blockWise;
    };
    const Case cases[] { { 0.0f, 0.0f, true }, { 1.0f, 0.0f, true }, { -1.0f, 0.0f, true }, { 1.0f, 3.0f, true },
                         { 1.2f, 0.0f, false }, { -1.2f, 0.0f, false }, { 1.2f, 3.0f, false }, { -1.2f, 3.0f, false } };
    for (const auto& c : cases)
    {
        CoreRig rig (normalConfig());
        auto settings = settingsWith (500.0f, c.pitch, c.lfoHz);
        settings.pitchChanged = true;
        rig.voice.update (settings);
        EXPECT_EQ (rig.voice.readsOnlyBeforeBlock (256, 2), c.blockWise) << c.pitch << " " << c.lfoHz;
    }

    CoreRig rig (normalConfig());
    const int reserved = rig.voice.getReservedGrainLength();
    EXPECT_EQ (reserved, Dsp::msToSamples (rate, GrainTimes::longestGrainMs));
    ShifterConfig tooLong = normalConfig();
    tooLong.grainLength = reserved + 1000;
    tooLong.fadeLength = reserved + 500;
    rig.voice.applyConfig (tooLong);
    EXPECT_EQ (rig.voice.getConfig().grainLength, reserved);
    EXPECT_EQ (rig.voice.getConfig().fadeLength, reserved);
}
