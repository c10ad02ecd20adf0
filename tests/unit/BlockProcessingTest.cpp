/*
 * Runs the processor through ProcessorRig, block by block, and checks its outputs, its delay line
 * and its meters sample for sample against values rebuilt here from the same helpers the engine
 * uses (levelGain, panGains, meterLevel). Parameters are set at the host with rig.set and read
 * back with rig.get, so host-side changes the processor makes are visible too. Many checks use
 * exact equality, so the helpers below must form each value with the same float operations, in the
 * same order, as the engine. Several tests read the delay line at block offsets, relying on the
 * line being written from sample 0 onward.
 */
#include "EngineTestRig.h"

#include <gtest/gtest.h>

using EngineTest::ProcessorRig;

namespace
{
// A block of n samples all equal to v.
std::vector<float> constant (int n, float v) { return std::vector<float> ((size_t) n, v); }

// Switching both voices off leaves only the dry path, so the output can be predicted from the
// input and the dry gains alone.
void voicesOff (ProcessorRig& rig)
{
    rig.set ("off1", 1.0f);
    rig.set ("off2", 1.0f);
}

// The gains of a linear ramp over n samples, as the engine forms them.
std::vector<float> ramp (float a, float b, int n)
{
    // The value is accumulated in float, one step per sample, so rounding matches the engine bit
    // for bit. The last sample is a + (n - 1) * step, one step short of b, and b is reached in the
    // next block. For example, a = 1, b = 0.5, n = 480 gives a step of about -0.00104 and a last
    // sample of about 0.50104.
    std::vector<float> g ((size_t) n);
    const float step = (b - a) / (float) n;
    float v = a;
    for (auto& x : g)
    {
        x = v;
        v += step;
    }
    return g;
}
} // namespace

TEST (BlockProcessing, MonoInputFeedsBothOutputsAndBothDelayChannels)
{
    ProcessorRig rig (1, 2);
    voicesOff (rig);
    rig.set ("mono", 1.0f); // no effect with one input channel
    const auto input = EngineTest::noise (480, 1);
    // With one input, both output channels and both channels of the delay line must carry that one
    // channel unchanged.
    const auto out = rig.process ({ input });
    const auto& line = rig.processor.getDelayLine();
    ASSERT_EQ (line.getNumChannels(), 2);
    for (int i = 0; i < 480; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), input[(size_t) i]);
        ASSERT_EQ (out.getSample (1, i), input[(size_t) i]);
        ASSERT_EQ (line.getSample (1, i), line.getSample (0, i));
    }
}

TEST (BlockProcessing, StereoInputWithMonoOnCarriesTheAverage)
{
    ProcessorRig rig (2, 2);
    voicesOff (rig);
    rig.set ("mono", 1.0f);
    const auto left = EngineTest::noise (480, 2), right = EngineTest::noise (480, 3, 0.25f);
    const auto out = rig.process ({ left, right });
    const auto& line = rig.processor.getDelayLine();
    for (int i = 0; i < 480; ++i)
    {
        // The average is formed in this order (each side halved, then summed) because the
        // comparison is exact.
        const float average = left[(size_t) i] * 0.5f + right[(size_t) i] * 0.5f;
        ASSERT_EQ (out.getSample (0, i), average);
        ASSERT_EQ (out.getSample (1, i), average);
        ASSERT_EQ (line.getSample (0, i), average);
        ASSERT_EQ (line.getSample (1, i), average);
    }
    // Both input meters see the averaged signal, so they read the same.
    EXPECT_EQ (rig.processor.getInputLevelLeft(), rig.processor.getInputLevelRight());
}

TEST (BlockProcessing, MonoOutputUsesOneDelayChannelAndNoPan)
{
    // One output: the pan settings and ping-pong set below must not change the single channel, so
    // this rig is compared against one with the pans left centred.
    ProcessorRig rig (1, 1);
    ASSERT_EQ (rig.processor.getDelayLine().getNumChannels(), 1);
    rig.set ("dryPan", 1.0f);
    rig.set ("wetPan1", -1.0f);
    rig.set ("pingPong", 1.0f);
    rig.set ("feedback1", 50.0f);
    rig.set ("feedback2", 50.0f);
    rig.set ("off2", 1.0f);

    ProcessorRig centred (1, 1);
    centred.set ("pingPong", 1.0f);
    centred.set ("feedback1", 50.0f);
    centred.set ("feedback2", 50.0f);
    centred.set ("off2", 1.0f);

    for (int b = 0; b < 20; ++b)
    {
        const auto input = EngineTest::noise (480, (unsigned) b);
        const auto a = rig.process ({ input });
        const auto c = centred.process ({ input });
        for (int i = 0; i < 480; ++i)
            ASSERT_EQ (a.getSample (0, i), c.getSample (0, i)) << b << " " << i;
        // With a single channel the left and right meters must agree.
        EXPECT_EQ (rig.processor.getInputLevelLeft(), rig.processor.getInputLevelRight());
        EXPECT_EQ (rig.processor.getOutputLevelLeft(), rig.processor.getOutputLevelRight());
    }
    // The fed-back voice is in the line: it no longer holds the plain input.
    EXPECT_GT (rig.processor.getDelayLine().getMagnitude (0, 0, 9600), 0.5f);
}

TEST (BlockProcessing, LevelAndPanChangesRampFromThePreviousTarget)
{
    ProcessorRig rig (1, 2);
    voicesOff (rig);
    const int n = 480;
    // This first block binds the gain caches at 0 dB, so the change below ramps from unity.
    rig.process ({ constant (n, 1.0f) });

    // Dry level 0 -> -6 dB: a ramp over the next block, then constant.
    rig.set ("dryLvl", -6.0f);
    const float d1 = levelGain (-6.0f);
    auto out = rig.process ({ constant (n, 1.0f) });
    const auto expected = ramp (1.0f, d1, n);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), expected[(size_t) i]) << i;
        ASSERT_EQ (out.getSample (1, i), expected[(size_t) i]) << i;
    }
    out = rig.process ({ constant (n, 1.0f) });
    // From the second block on the gain is flat at the new target, at both ends of the block.
    EXPECT_EQ (out.getSample (0, 0), d1);
    EXPECT_EQ (out.getSample (0, n - 1), d1);

    // Pan and output level together: each channel ramps from its previous combined gain.
    rig.set ("dryPan", 0.5f);
    rig.set ("outLvl", 6.0f);
    // The pan is read back from the host rather than taken as the literal 0.5, so panGains sees
    // exactly the value the engine sees.
    const float pan = rig.get ("dryPan");
    float l1, r1;
    panGains (&pan, &l1, &r1);
    const float o1 = levelGain (6.0f);
    out = rig.process ({ constant (n, 1.0f) });
    // Each side ramps from the product of the old gains (dry d1, pan unity, output unity) to the
    // product of the new ones.
    const auto left = ramp (d1 * 1.0f * 1.0f, d1 * l1 * o1, n);
    const auto right = ramp (d1 * 1.0f * 1.0f, d1 * r1 * o1, n);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), left[(size_t) i]) << i;
        ASSERT_EQ (out.getSample (1, i), right[(size_t) i]) << i;
    }
}

TEST (BlockProcessing, WetLevelRampsAndSilenceKeepsFeedback)
{
    // Wet level at -32 dB: the voice is silent in the output, its feedback continues.
    ProcessorRig rig (1, 2);
    // levelGain gives exactly 0 at -32 dB, so both the dry and the wet paths are silent.
    rig.set ("dryLvl", -32.0f);
    rig.set ("wetLvl1", -32.0f);
    rig.set ("feedback1", 50.0f);
    rig.set ("off2", 1.0f);
    float lineEnergy = 0.0f;
    for (int b = 0; b < 10; ++b)
    {
        const auto out = rig.process ({ EngineTest::noise (480, (unsigned) b) });
        if (b > 0) // the first block ramps from the levels the caches were bound with
        {
            EXPECT_EQ (out.getMagnitude (0, 480), 0.0f);
        }
    }
    const auto& line = rig.processor.getDelayLine();
    // The tenth block's input is regenerated from the same seed. Block 9 was written at samples 9
    // * 480 onward, and any difference there is the fed-back voice.
    const auto input = EngineTest::noise (480, 9);
    for (int i = 0; i < 480; ++i)
        lineEnergy += std::abs (line.getSample (0, 9 * 480 + i) - input[(size_t) i]);
    EXPECT_GT (lineEnergy, 1.0f);
}

TEST (BlockProcessing, MetersRiseAtOnceAndGlideDownOverAFifthOfASecond)
{
    ProcessorRig rig (1, 2);
    voicesOff (rig);
    // Before any block the meters read the -100 dB floor.
    EXPECT_EQ (rig.processor.getInputLevelLeft(), -100.0f);
    rig.process ({ constant (480, 1.0f) });
    // Voices are off and the dry path is at unity, so a full-scale constant reads 0 dB at both
    // input and output.
    EXPECT_EQ (rig.processor.getInputLevelLeft(), 0.0f);
    EXPECT_EQ (rig.processor.getOutputLevelRight(), 0.0f);

    // Silence: the glide starts in this block and advances 480 / 9600 of the way per block.
    for (int k = 1; k <= 21; ++k)
    {
        rig.process ({ constant (480, 0.0f) });
        // The k-th silent block reads -5 * (k - 1) dB: 480 / 9600 of a 100 dB fall is 5 dB per
        // block, so the floor is reached at k = 21, after 20 blocks or 9600 samples.
        EXPECT_NEAR (rig.processor.getInputLevelLeft(), -5.0f * (float) (k - 1), 1e-3f) << k;
    }
    EXPECT_EQ (rig.processor.getInputLevelLeft(), -100.0f);
    rig.process ({ constant (480, 0.5f) });
    // After reaching the floor, a new level is taken at once, with no glide up.
    EXPECT_FLOAT_EQ (rig.processor.getInputLevelLeft(), meterLevel (0.5f));
}

TEST (BlockProcessing, FeedbackRouting)
{
    // The input is fed on the left only (the right is silent). Plain feedback returns only into
    // the left, ping-pong only into the right, and fbBoth into both.
    struct Case { bool pingPong, both; bool intoLeft, intoRight; };
    for (auto c : { Case { false, false, true, false }, Case { true, false, false, true }, Case { false, true, true, true } })
    {
        ProcessorRig rig (2, 2);
        rig.set ("feedback1", 50.0f);
        rig.set ("off2", 1.0f);
        rig.set ("pingPong", c.pingPong ? 1.0f : 0.0f);
        rig.set ("fbBoth", c.both ? 1.0f : 0.0f);
        std::vector<float> left;
        for (int b = 0; b < 5; ++b)
        {
            left = EngineTest::noise (480, (unsigned) b);
            rig.process ({ left, constant (480, 0.0f) });
        }
        const auto& line = rig.processor.getDelayLine();
        // The fifth block, whose input is still held in `left`.
        const int start = 4 * 480;
        float leftChange = 0.0f, rightLevel = 0.0f;
        for (int i = 0; i < 480; ++i)
        {
            leftChange += std::abs (line.getSample (0, start + i) - left[(size_t) i]);
            rightLevel += std::abs (line.getSample (1, start + i));
        }
        EXPECT_EQ (leftChange > 1.0f, c.intoLeft) << c.pingPong << c.both;
        EXPECT_EQ (rightLevel > 1.0f, c.intoRight) << c.pingPong << c.both;
        if (! c.intoLeft)
        {
            // A channel that receives no feedback must match its plain input exactly, not merely
            // come close.
            EXPECT_EQ (leftChange, 0.0f);
        }
        if (! c.intoRight)
        {
            EXPECT_EQ (rightLevel, 0.0f);
        }
    }
}

TEST (BlockProcessing, FeedbackSwitchesExcludeEachOther)
{
    ProcessorRig rig (2, 2);
    rig.set ("feedback1", 50.0f);
    rig.set ("off2", 1.0f);
    rig.set ("pingPong", 1.0f);
    for (int b = 0; b < 4; ++b)
        rig.process ({ EngineTest::noise (480, (unsigned) b), constant (480, 0.0f) });

    // fbBoth on: pingPong goes off at the host, and fbBoth already applies in this block.
    rig.set ("fbBoth", 1.0f);
    const auto left = EngineTest::noise (480, 99);
    rig.process ({ left, constant (480, 0.0f) });
    EXPECT_EQ (rig.get ("pingPong"), 0.0f);
    EXPECT_EQ (rig.get ("fbBoth"), 1.0f);
    const auto& line = rig.processor.getDelayLine();
    float leftChange = 0.0f;
    for (int i = 0; i < 480; ++i)
        leftChange += std::abs (line.getSample (0, 4 * 480 + i) - left[(size_t) i]);
    EXPECT_GT (leftChange, 1.0f);

    // And the other way round, once the caches have seen pingPong off.
    rig.process ({ left, constant (480, 0.0f) });
    rig.set ("pingPong", 1.0f);
    rig.process ({ left, constant (480, 0.0f) });
    EXPECT_EQ (rig.get ("fbBoth"), 0.0f);
    EXPECT_EQ (rig.get ("pingPong"), 1.0f);
}

TEST (BlockProcessing, ThreeClipsHoldUnderFullFeedback)
{
    ProcessorRig rig (2, 2);
    // Input and output are boosted by 12 dB and feedback is full on both voices. Every sample of
    // the output and of the whole delay line must stay within ±2.
    rig.set ("inLvl", 12.0f);
    rig.set ("outLvl", 12.0f);
    rig.set ("feedback1", 100.0f);
    rig.set ("feedback2", 100.0f);
    rig.set ("fbBoth", 1.0f);
    const auto& line = rig.processor.getDelayLine();
    for (int b = 0; b < 100; ++b)
    {
        const auto out = rig.process ({ EngineTest::noise (480, (unsigned) b, 1.0f), EngineTest::noise (480, (unsigned) b + 1000, 1.0f) });
        for (int ch = 0; ch < 2; ++ch)
        {
            auto range = out.findMinMax (ch, 0, 480);
            ASSERT_GE (range.getStart(), -2.0f);
            ASSERT_LE (range.getEnd(), 2.0f);
            range = line.findMinMax (ch, 0, line.getNumSamples());
            ASSERT_GE (range.getStart(), -2.0f);
            ASSERT_LE (range.getEnd(), 2.0f);
        }
    }
    EXPECT_GT (line.getMagnitude (0, 0, line.getNumSamples()), 1.5f); // the feedback does push past the input clip
}

TEST (BlockProcessing, LinkSwitchedOnWhileReverseLinkIsOn)
{
    ProcessorRig rig (1, 2);
    rig.set ("revLink", 1.0f);
    rig.process ({ constant (480, 0.0f) });
    rig.set ("pitch1", 0.5f);
    rig.set ("wetPan1", 0.3f);
    rig.set ("delay1", 250.0f);
    rig.process ({ constant (480, 0.0f) });
    // With revLink on, voice 2 takes voice 1's pitch and pan negated and its delay as is.
    EXPECT_NEAR (rig.get ("pitch2"), -0.5f, 1e-6f);
    EXPECT_NEAR (rig.get ("wetPan2"), -0.3f, 1e-6f);
    EXPECT_EQ (rig.get ("delay2"), 250.0f);

    // Link on: this block still sees revLink on (mode 5, mirrored) and switches it off at
    // the host; the next block sets mode 1 and copies without mirroring.
    rig.set ("link", 1.0f);
    rig.process ({ constant (480, 0.0f) });
    EXPECT_EQ (rig.get ("revLink"), 0.0f);
    EXPECT_NEAR (rig.get ("pitch2"), -0.5f, 1e-6f);
    EXPECT_NEAR (rig.get ("wetPan2"), -0.3f, 1e-6f);
    rig.process ({ constant (480, 0.0f) });
    EXPECT_NEAR (rig.get ("pitch2"), 0.5f, 1e-6f);
    EXPECT_NEAR (rig.get ("wetPan2"), 0.3f, 1e-6f);
    EXPECT_EQ (rig.get ("link"), 1.0f);

    // revLink on while link is on: link goes off.
    rig.set ("revLink", 1.0f);
    rig.process ({ constant (480, 0.0f) });
    EXPECT_EQ (rig.get ("link"), 0.0f);
}

TEST (BlockProcessing, BlocksLongerThanTheDelayLineGoThroughInPieces)
{
    // At 8 kHz the line holds 12800 samples; a block of 30000 equals blocks of 12800, 12800, 4400.
    ProcessorRig whole (1, 2, 8000.0, 30000), pieces (1, 2, 8000.0, 12800);
    for (auto* rig : { &whole, &pieces })
    {
        rig->set ("delay1", 300.0f);
        rig->set ("pitch1", 0.25f);
        rig->set ("feedback1", 40.0f);
        rig->set ("delay2", 1400.0f);
        rig->set ("pitch2", -0.5f);
    }
    const auto input = EngineTest::noise (30000, 21);
    const auto a = whole.process ({ input });
    std::vector<float> b;
    for (int start = 0; start < 30000; start += 12800)
    {
        // The last piece is 30000 - 2 * 12800 = 4400 samples.
        const int n = std::min (12800, 30000 - start);
        const auto part = pieces.process ({ std::vector<float> (input.begin() + start, input.begin() + start + n) });
        for (int i = 0; i < n; ++i)
            b.push_back (part.getSample (1, i));
    }
    // Only channel 1 is compared, bit for bit, across all 30000 samples.
    for (int i = 0; i < 30000; ++i)
        ASSERT_EQ (a.getSample (1, i), b[(size_t) i]) << i;
    // Late in the block the output is not silent, so the exact match above is not merely two
    // silences agreeing.
    EXPECT_GT (a.getMagnitude (1, 20000, 10000), 0.1f);
}

TEST (BlockProcessing, NewSampleRateRetunesTheHighCut)
{
    ProcessorRig rig (1, 2, 44100.0);
    rig.set ("hicut1", 5000.0f);
    rig.process ({ constant (480, 0.0f) });
    // The expected filter is JUCE's low-pass at the rig's rate and the hicut value read back from
    // the host.
    auto expected = juce::IIRCoefficients::makeLowPass (44100.0, (double) rig.get ("hicut1"));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (rig.processor.getShifter (0).getHicutCoefficients().coefficients[k], expected.coefficients[k]);

    // Preparing at a new rate must recompute the coefficients and resize the line to 1.6 s of
    // samples.
    rig.prepare (96000.0, 480);
    expected = juce::IIRCoefficients::makeLowPass (96000.0, (double) rig.get ("hicut1"));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (rig.processor.getShifter (0).getHicutCoefficients().coefficients[k], expected.coefficients[k]);
    EXPECT_EQ (rig.processor.getDelayLine().getNumSamples(), 153600);

    // Where the top of the range lies above Nyquist the filter stays stable (poles inside
    // the unit circle) and passes the voice at about unity.
    rig.set ("hicut1", 20000.0f);
    rig.set ("dryLvl", -32.0f);
    rig.set ("off2", 1.0f);
    // At 32 kHz, 20 kHz lies above the 16 kHz Nyquist frequency.
    rig.prepare (32000.0, 480);
    float peak = 0.0f;
    for (int b = 0; b < 50; ++b)
        peak = std::max (peak, rig.process ({ EngineTest::noise (480, (unsigned) b) }).getMagnitude (0, 0, 480));
    const float* c = rig.processor.getShifter (0).getHicutCoefficients().coefficients;
    // JUCE stores the normalised feedback terms in coefficients[3] and [4]. The second-order
    // stability triangle requires |a2| < 1 and |a1| < 1 + a2.
    EXPECT_LT (std::abs (c[4]), 1.0f);
    EXPECT_LT (std::abs (c[3]), 1.0f + c[4]);
    EXPECT_LT (peak, 1.0f);
}
