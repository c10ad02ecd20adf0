#include "EngineTestRig.h"

#include <gtest/gtest.h>

using EngineTest::VoiceRig;

namespace
{
// Runs the rig over a signal in blocks, returning the whole output.
std::vector<float> runSignal (VoiceRig& rig, const std::vector<float>& input, int block = 480)
{
    std::vector<float> out;
    for (size_t start = 0; start < input.size(); start += (size_t) block)
    {
        const auto end = std::min (input.size(), start + (size_t) block);
        const auto part = rig.run (std::vector<float> (input.begin() + (long) start, input.begin() + (long) end));
        out.insert (out.end(), part.begin(), part.end());
    }
    return out;
}
} // namespace

TEST (ShifterVoice, LagAtUnisonOctaveUpAndOctaveDown)
{
    // At 48 kHz the normal configuration has a grain of 600 and a fade of 300 samples.
    {
        // Unison: the first block's forced delay change asks for a splice, taken when the
        // first head reaches Playing; on silence the search takes the latest offset, so the
        // new head lags grain + fade/2 - (grain - fade - 1) = 451 samples, and keeps it.
        VoiceRig rig;
        int splices = 0;
        int active = 0;
        rig.onSample = [&] (int) { if (rig.voice.getActiveHead() != active) ++splices, active = rig.voice.getActiveHead(); };
        rig.run (std::vector<float> (480, 0.0f));
        EXPECT_EQ (splices, 1);
        for (int b = 0; b < 50; ++b)
        {
            rig.run (std::vector<float> (480, 0.0f));
            EXPECT_FLOAT_EQ (rig.activeLag() + 1.0f, 451.0f) << b; // the lag at the read, before the step
        }
        EXPECT_EQ (splices, 1);
        EXPECT_FALSE (rig.voice.isSpliceRequested());
    }

    struct Case { float pitch; float minLag, maxLag; };
    // Octave up: the lag shrinks until half a fade (150), new heads start at 451..750 behind.
    // Octave down: the lag grows until 2 x grain (1200).
    for (auto c : { Case { 1.0f, 150.0f - 2.0f, 750.0f }, Case { -1.0f, 451.0f - 1.0f, 1200.0f + 1.0f } })
    {
        VoiceRig rig;
        rig.set ("pitch", c.pitch);
        int splices = 0, active = 0;
        float smallest = 1e9f, largest = 0.0f;
        std::vector<float> startLags;
        rig.onSample = [&] (int)
        {
            const float lag = rig.activeLag();
            if (rig.voice.getActiveHead() != active)
            {
                ++splices, active = rig.voice.getActiveHead();
                startLags.push_back (lag + rig.voice.getCurrentPitchRatio()); // undo this sample's step
            }
            else if (splices > 0)
            {
                smallest = std::min (smallest, lag);
                largest = std::max (largest, lag);
            }
        };
        runSignal (rig, EngineTest::noise (48000, 3));
        EXPECT_GT (splices, c.pitch > 0 ? 80 : 20) << c.pitch;
        EXPECT_GE (smallest, c.minLag) << c.pitch;
        EXPECT_LE (largest, c.maxLag) << c.pitch;
        for (float lag : startLags)
        {
            EXPECT_GE (lag, 451.0f - 0.01f) << c.pitch;
            EXPECT_LE (lag, 750.0f + 0.01f) << c.pitch;
        }
    }
}

TEST (ShifterVoice, VintageSplicesJitterAroundOneGrain)
{
    // Vintage at 48 kHz: grain 1440, jitter at most 0.025 x 1440 = 36 samples either way.
    VoiceRig rig (48000.0, 0);
    rig.set ("vintage", 1.0f);
    rig.set ("pitch", 1.0f);
    int active = 0;
    std::vector<float> startLags;
    rig.onSample = [&] (int)
    {
        if (rig.voice.getActiveHead() != active)
        {
            active = rig.voice.getActiveHead();
            startLags.push_back (rig.activeLag() + 2.0f); // undo this sample's step at ratio 2
        }
    };
    runSignal (rig, EngineTest::noise (96000, 4));
    ASSERT_GT (startLags.size(), 20u);
    float lo = 1e9f, hi = 0.0f;
    for (float lag : startLags)
        lo = std::min (lo, lag), hi = std::max (hi, lag);
    EXPECT_GE (lo, 1440.0f - 36.0f);
    EXPECT_LE (hi, 1440.0f + 36.0f);
    EXPECT_LT (lo, hi); // the jitter does move the start
}

TEST (ShifterVoice, SineComesOutAtTheAskedPitch)
{
    // A delay-line shifter splits a sine into lines |r - 1| x fs / W apart, W being the
    // stretch of lag a head travels between splices (450 samples here at most). The peak
    // must land on the asked frequency within half that spacing.
    const double rate = 48000.0;
    struct Case { float pitch; bool micro; };
    for (auto c : { Case { 1.0f, false }, Case { -1.0f, false }, Case { 7.0f / 12.0f, false }, Case { -5.0f / 12.0f, false },
                    Case { 1.0f, true } })
    {
        VoiceRig rig (rate);
        rig.set ("pitch", c.pitch);
        rig.set ("micropitch", c.micro ? 1.0f : 0.0f);
        const auto out = runSignal (rig, EngineTest::sine (48000, 440.0, rate));
        const double ratio = pitchRatio (c.micro, c.pitch);
        const double expected = 440.0 * ratio;
        const double spacing = std::abs (ratio - 1.0) * rate / 450.0;
        const double tolerance = std::max (2.0, spacing / 2.0);
        // Skip the first 0.25 s (start-up), analyse 0.75 s.
        const double found = EngineTest::peakFrequency (out.data() + 12000, 36000, rate, 100.0, 1500.0, 1.0);
        EXPECT_NEAR (found, expected, tolerance) << c.pitch << (c.micro ? " micro" : "");
        // And the input frequency itself is not what comes out.
        EXPECT_GT (EngineTest::magnitudeAt (out.data() + 12000, 36000, expected, rate),
                   3.0 * EngineTest::magnitudeAt (out.data() + 12000, 36000, 440.0, rate))
            << c.pitch;
    }
}

TEST (ShifterVoice, OffGivesExactZerosAndRestartsWithAFadeIn)
{
    VoiceRig rig;
    const auto dc = std::vector<float> (480, 0.5f);
    for (int b = 0; b < 20; ++b)
        rig.run (dc);
    rig.set ("off", 1.0f);
    for (int b = 0; b < 5; ++b)
        for (float v : rig.run (dc))
            ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (rig.voice.getHead (0).state, SpliceHead::Idle);
    EXPECT_EQ (rig.voice.getHead (1).state, SpliceHead::Idle);

    rig.set ("off", 0.0f);
    std::vector<int> gains;
    rig.onSample = [&] (int j)
    {
        if (j < 300)
            gains.push_back (rig.voice.getHead (0).state);
    };
    rig.run (dc);
    // The first head starts over from one grain behind, fading in over 300 samples.
    EXPECT_EQ (gains.front(), (int) SpliceHead::FadingIn);
    EXPECT_EQ (rig.voice.getActiveHead(), 0);
    EXPECT_EQ (gains[298], (int) SpliceHead::FadingIn);
}

TEST (ShifterVoice, FlangeHoldsOrSweepsBetweenItsDistances)
{
    // Normal configuration at 48 kHz: minimum 0.1 ms = 5 samples, maximum 5.1 ms = 245.
    for (float pitch : { 0.0f, 1.0f, -1.0f })
    {
        VoiceRig rig;
        rig.set ("flange", 1.0f);
        rig.set ("pitch", pitch);
        float smallest = 1e9f, largest = 0.0f;
        rig.onSample = [&] (int)
        {
            ASSERT_EQ (rig.voice.getActiveHead(), 0);
            const float lag = rig.activeLag() + 1.0f; // the lag at the next read
            smallest = std::min (smallest, lag), largest = std::max (largest, lag);
        };
        runSignal (rig, EngineTest::noise (24000, 8));
        EXPECT_TRUE (rig.voice.getHead (0).state == SpliceHead::FlangeSweepDown
                     || rig.voice.getHead (0).state == SpliceHead::FlangeSweepUp);
        if (pitch == 0.0f)
        {
            EXPECT_EQ (smallest, 5.0f);
            EXPECT_EQ (largest, 5.0f);
        }
        else
        {
            EXPECT_GE (smallest, 5.0f - 2.0f) << pitch;
            EXPECT_LE (smallest, 5.0f + 1.0f) << pitch;
            EXPECT_GE (largest, 245.0f - 1.0f) << pitch;
            EXPECT_LE (largest, 245.0f + 2.0f) << pitch;
        }
    }
}

TEST (ShifterVoice, LfoSwingsThePitchAndIsContinuousAcrossBlocks)
{
    VoiceRig rig;
    rig.set ("pitch", 1.0f);
    rig.set ("lfo", 1.0f);
    float lo = 10.0f, hi = 0.0f, previous = 1.0f, biggestStep = 0.0f;
    bool first = true;
    rig.onSample = [&] (int j)
    {
        if (j == 479)
            return; // the voice's clock has already moved on to the next block
        const float r = rig.voice.modulatedPitchRatio (j);
        lo = std::min (lo, r), hi = std::max (hi, r);
        if (! first)
            biggestStep = std::max (biggestStep, std::abs (r - previous));
        previous = r, first = false;
    };
    for (int b = 0; b < 100; ++b) // one second in blocks of 480
        rig.run (std::vector<float> (480, 0.0f));
    EXPECT_NEAR (lo, 0.5f, 1e-3f);
    EXPECT_NEAR (hi, 2.0f, 1e-3f);
    // Two samples of a 1 Hz swing over an octave move the ratio by at most 2 x 2 pi / 48000 x ln 2 x 2.
    EXPECT_LT (biggestStep, 4e-4f);
    EXPECT_NEAR (rig.voice.getClock(), 1.0, 1e-9);
}

TEST (ShifterVoice, HighCutPassesAndCuts)
{
    const double rate = 44100.0;
    struct Case { float hicut; double frequency; double lo, hi; };
    for (auto c : { Case { 20000.0f, 1000.0, 0.49, 0.51 }, Case { 20000.0f, 15000.0, 0.45, 0.55 },
                    Case { 50.0f, 1000.0, 0.0, 0.5 * 0.0035 }, Case { 50.0f, 20.0, 0.49, 0.51 } })
    {
        VoiceRig rig (rate);
        rig.set ("hicut", c.hicut);
        const auto out = runSignal (rig, EngineTest::sine (88200, c.frequency, rate));
        const double level = EngineTest::magnitudeAt (out.data() + 44100, 44100, c.frequency, rate);
        EXPECT_GE (level, c.lo) << c.hicut << " " << c.frequency;
        EXPECT_LE (level, c.hi) << c.hicut << " " << c.frequency;
    }
}

TEST (ShifterVoice, DelayChangeRampsInWholeMillisecondsAndSplicesAtUnison)
{
    VoiceRig rig;
    rig.set ("delay", 100.0f);
    for (int b = 0; b < 10; ++b)
        rig.run (std::vector<float> (480, 0.0f));
    ASSERT_EQ (rig.voice.getHead (rig.voice.getActiveHead()).state, SpliceHead::Playing);

    rig.set ("delay", 110.0f);
    const int before = rig.voice.getActiveHead();
    std::vector<int> targets;
    int spliceAt = -1;
    rig.onSample = [&] (int j)
    {
        targets.push_back (rig.voice.getHead (rig.voice.getActiveHead()).target);
        if (spliceAt < 0 && rig.voice.getActiveHead() != before)
            spliceAt = j;
    };
    rig.run (std::vector<float> (480, 0.0f));
    EXPECT_EQ (spliceAt, 0); // a new delay at unison splices at once

    // The read point moves one sample per sample, and jumps back 48 samples (1 ms) at
    // each of ten steps: halfway through the first millisecond, then every 48 samples.
    const int length = rig.line.getNumSamples();
    std::vector<int> steps;
    for (size_t j = 1; j < targets.size(); ++j)
    {
        const int move = wrapIndex (targets[j] - targets[j - 1], length);
        if (move != 1)
        {
            EXPECT_EQ (move, length + 1 - 48) << j;
            steps.push_back ((int) j);
        }
    }
    ASSERT_EQ (steps.size(), 10u);
    EXPECT_EQ (steps.front(), 24);
    for (size_t k = 1; k < steps.size(); ++k)
        EXPECT_EQ (steps[k] - steps[k - 1], 48);

    // Any other ratio asks for no splice.
    rig.set ("pitch", 0.5f);
    rig.run (std::vector<float> (480, 0.0f));
    rig.set ("delay", 120.0f);
    rig.run (std::vector<float> (1, 0.0f));
    EXPECT_FALSE (rig.voice.isSpliceRequested());
}

TEST (ShifterVoice, SplicesAcrossTheEndOfTheDelayLineMatchThoseWithout)
{
    // The same input written at a different place in the line: every read, window and
    // candidate span that now wraps past the end must give the same output, bit for bit.
    // (Ratios 2 and 0.5 keep the head positions exact anywhere in the line.)
    for (float pitch : { 1.0f, -1.0f })
    {
        VoiceRig plain, shifted;
        shifted.writePosition = shifted.line.getNumSamples() - 2000;
        for (auto* rig : { &plain, &shifted })
            rig->set ("pitch", pitch);
        const auto input = EngineTest::noise (24000, 11);
        const auto a = runSignal (plain, input, 256);
        const auto b = runSignal (shifted, input, 256);
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ (a[i], b[i]) << pitch << " " << i;
    }
}

TEST (ShifterVoice, BlockwisePathMatchesSampleBySample)
{
    // The processor runs a voice a whole block at a time when there is no feedback, with
    // steady stretches read in runs. It must give what the sample-by-sample path gives.
    VoiceRig perSample, blockwise;
    struct Step { const char* word; float value; };
    const std::vector<std::vector<Step>> steps {
        {}, { { "delay", 40.0f } }, {}, { { "pitch", 0.7f } }, {}, { { "pitch", -1.0f } }, {},
        { { "delay", 300.0f } }, { { "pitch", 0.0f } }, { { "delay", 301.0f } }, {}, { { "lfo", 3.0f } }, {},
        { { "lfo", 0.0f }, { "micropitch", 1.0f }, { "pitch", 0.9f } }, {}, { { "flange", 1.0f } }, {},
        { { "flange", 0.0f }, { "off", 1.0f } }, { { "off", 0.0f } }, {}, { { "hicut", 3000.0f }, { "pitch", 0.25f } }, {},
    };
    unsigned seed = 40;
    for (const auto& step : steps)
    {
        for (const auto& change : step)
        {
            perSample.set (change.word, change.value);
            blockwise.set (change.word, change.value);
        }
        for (int block : { 480, 37, 1024, 480 })
        {
            const auto input = EngineTest::noise (block, seed++);
            const auto a = perSample.run (input);
            const auto b = blockwise.runBlockwise (input);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ (a[i], b[i]) << "step " << (&step - steps.data()) << " block " << block << " sample " << i;
        }
    }
    // Vintage heads too (the configuration comes from the processor).
    for (auto* rig : { &perSample, &blockwise })
    {
        rig->set ("vintage", 1.0f);
        rig->processor.configureShifter (rig->voice, 0);
    }
    for (int b = 0; b < 40; ++b)
    {
        const auto input = EngineTest::noise (480, seed++);
        const auto a = perSample.run (input);
        const auto c = blockwise.runBlockwise (input);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ (a[i], c[i]) << "vintage block " << b << " sample " << i;
    }
}
