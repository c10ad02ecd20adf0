// The output stays finite whatever the host sends: feedback that runs away within one long
// block, a high cut switched between its extremes every sample, parameter values and input
// samples that are not numbers. Each of these used to leave NaN (or infinities) in a voice's
// filter, where it stayed for good.

#include "EngineTestRig.h"

#include <gtest/gtest.h>

#include <limits>

using EngineTest::ProcessorRig;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Every output sample finite and within the clip; every delay-line sample within its clip.
::testing::AssertionResult finiteAndClipped (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& line)
{
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (const float v = out.getSample (ch, i); ! (std::isfinite (v) && std::abs (v) <= 2.0f))
                return ::testing::AssertionFailure() << "output " << v << " at channel " << ch << ", sample " << i;
    for (int ch = 0; ch < line.getNumChannels(); ++ch)
        for (int i = 0; i < line.getNumSamples(); ++i)
            if (const float v = line.getSample (ch, i); ! (std::isfinite (v) && std::abs (v) <= 2.0f))
                return ::testing::AssertionFailure() << "delay line " << v << " at channel " << ch << ", sample " << i;
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (FiniteOutput, FeedbackRunningAwayWithinALongBlockStaysFiniteAndRecovers)
{
    // Flange reads 0.1 ms behind a tap at the read point, so with delay 0 both voices hear
    // this block's own feedback; fed into both sides at 100 % the loop doubles every few
    // samples, and within one long block it used to pass the float range.
    struct Case { int ins, outs; double rate; };
    for (auto c : { Case { 2, 2, 48000.0 }, Case { 1, 2, 22050.0 }, Case { 1, 1, 96000.0 } })
    {
        SCOPED_TRACE (juce::String (c.ins) + " in, " + juce::String (c.outs) + " out, " + juce::String (c.rate));
        ProcessorRig rig (c.ins, c.outs, c.rate, 4096);
        const std::pair<const char*, float> settings[] = {
            { "flange1", 1.0f }, { "flange2", 1.0f }, { "delay1", 0.0f }, { "delay2", 0.0f }, { "pitch1", -1.0f },
            { "pitch2", -1.0f }, { "micropitch1", 1.0f }, { "micropitch2", 1.0f }, { "feedback1", 100.0f },
            { "feedback2", 100.0f }, { "fbBoth", 1.0f }, { "link", 1.0f }, { "lfo1", 0.3f }, { "lfo2", 0.3f },
            { "inLvl", 5.3f }, { "outLvl", 7.8f } };
        for (auto [id, value] : settings)
            rig.set (id, value);

        const int sizes[] = { 4096, 1, 4095, 333, 4096, 7, 4096, 2048 };
        for (int b = 0; b < 24; ++b)
        {
            const int n = sizes[b % 8];
            const auto input = EngineTest::noise (n, (unsigned) b, 1.0f);
            const auto out = rig.process ({ input, input });
            ASSERT_TRUE (finiteAndClipped (out, rig.processor.getDelayLine())) << "block " << b;
        }

        // Without the loop the voices play the input again once the line has let go of the
        // runaway: nothing stays stuck in their filters.
        rig.set ("feedback1", 0.0f);
        rig.set ("outLvl", 0.0f);
        rig.set ("inLvl", 0.0f);
        juce::AudioBuffer<float> out;
        for (int i = 0; i < (int) (2.0 * c.rate) / 4096; ++i)
        {
            const auto input = EngineTest::sine (4096, 440.0, c.rate, 0.1f, 4096 * i);
            out = rig.process ({ input, input });
        }
        for (int ch = 0; ch < c.outs; ++ch)
        {
            EXPECT_GT (out.getMagnitude (ch, 0, 4096), 0.1f);
            EXPECT_LT (out.getMagnitude (ch, 0, 4096), 0.7f); // dry plus two voices at most
        }
    }
}

TEST (FiniteOutput, HighCutSwitchedBetweenItsExtremesEverySampleRecovers)
{
    // Alternating 50 Hz and 20 kHz every sample grows the filter's state about twofold per
    // sample; it used to end as NaN, kept for good.
    ProcessorRig rig (1, 2, 48000.0, 1);
    rig.set ("delay1", 10.0f);
    rig.set ("off2", 1.0f);
    rig.set ("dryLvl", -32.0f);
    const auto input = EngineTest::noise (4000, 3, 1.0f);
    for (int i = 0; i < 4000; ++i)
    {
        rig.set ("hicut1", i % 2 ? 20000.0f : 50.0f);
        const auto out = rig.process ({ { input[(size_t) i] } });
        ASSERT_TRUE (std::isfinite (out.getSample (0, 0)) && std::isfinite (out.getSample (1, 0))) << i;
    }

    // A steady cut-off: the voice plays the input 10 ms later, not a stuck full-scale value.
    rig.set ("hicut1", 20000.0f);
    juce::AudioBuffer<float> out;
    for (int b = 0; b < 10; ++b)
        out = rig.process ({ EngineTest::sine (480, 1000.0, 48000.0, 0.25f, 480 * b) });
    EXPECT_NEAR (out.getMagnitude (0, 0, 480), 0.25f, 0.05f);
}

TEST (FiniteOutput, ParameterValuesThatAreNotNumbersAreIgnored)
{
    // A host may write NaN (JUCE passes it on). A delay of NaN milliseconds used to
    // read far outside the delay line; now the engine goes on with the last value, exactly as
    // a twin that never saw the write.
    const char* const ids[] = { "inLvl", "mono", "outLvl", "dryLvl", "dryPan", "link", "pingPong", "fbBoth",
                                "delay1", "pitch1", "micropitch1", "wetLvl1", "wetPan1", "feedback1", "vintage1",
                                "hicut1", "lfo1", "flange1", "off1", "delay2", "pitch2" };
    ProcessorRig hit (2, 2), twin (2, 2);
    for (auto* rig : { &hit, &twin })
    {
        rig->set ("delay1", 30.0f);
        rig->set ("pitch1", 0.4f);
        rig->set ("feedback1", 50.0f);
        rig->set ("delay2", 250.0f);
        rig->set ("lfo2", 2.0f);
        rig->set ("pitch2", -0.3f);
    }
    int b = 0;
    for (auto* id : ids)
    {
        SCOPED_TRACE (id);
        hit.processor.getValueTreeState()->getParameter (id)->setValueNotifyingHost (notANumber);
        for (int k = 0; k < 3; ++k, ++b)
        {
            const auto input = EngineTest::noise (480, (unsigned) b);
            const auto a = hit.process ({ input, input });
            const auto expected = twin.process ({ input, input });
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 480; ++i)
                    ASSERT_EQ (a.getSample (ch, i), expected.getSample (ch, i)) << "block " << b << ", sample " << i;
        }
    }
}

TEST (FiniteOutput, InputSamplesThatAreNotNumbersBecomeSilence)
{
    // NaN in the host's input used to pass the clips in some samples (JUCE's vector
    // clip keeps it in its last lanes) and settle in the voices' filters. Now a sample that is
    // not a finite number counts as silence, on the dry path and into the delay line alike:
    // the same output as a twin fed 0 there.
    ProcessorRig hit (2, 2), twin (2, 2);
    for (auto* rig : { &hit, &twin })
    {
        rig->set ("delay1", 1.0f);
        rig->set ("feedback1", 60.0f);
        rig->set ("pitch2", 0.5f);
    }
    for (int b = 0; b < 40; ++b)
    {
        auto left = EngineTest::noise (63, (unsigned) b), right = EngineTest::noise (63, (unsigned) b + 99);
        auto leftZero = left, rightZero = right;
        if (b % 5 == 2)
        {
            for (int i : { 0, 30, 61, 62 })
                left[(size_t) i] = i == 30 ? infinity : notANumber, leftZero[(size_t) i] = 0.0f;
            right[7] = -infinity, rightZero[7] = 0.0f;
        }
        const auto a = hit.process ({ left, right });
        const auto expected = twin.process ({ leftZero, rightZero });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 63; ++i)
                ASSERT_EQ (a.getSample (ch, i), expected.getSample (ch, i)) << "block " << b << ", sample " << i;
    }

    // Finite samples so large that the input gain overflows them: the mono fold (inf - inf)
    // and the silenced dry path (0 x inf) stay finite.
    ProcessorRig rig (2, 2);
    rig.set ("inLvl", 12.0f);
    rig.set ("mono", 1.0f);
    rig.set ("dryLvl", -32.0f);
    rig.set ("delay1", 1.0f);
    for (int b = 0; b < 20; ++b)
    {
        auto left = EngineTest::noise (63, (unsigned) b), right = left;
        left[(size_t) (b % 63)] = 3.0e38f;
        right[(size_t) (b % 63)] = -3.0e38f;
        ASSERT_TRUE (finiteAndClipped (rig.process ({ left, right }), rig.processor.getDelayLine())) << b;
    }
}

TEST (FiniteOutput, MetersStayFiniteForHugeFiniteInput)
{
    // The input or output gain takes a huge host sample past the float range: the meter used
    // to read infinity, and its glide down from there NaN for good. Now it shows the largest
    // level a float gives and falls back to silence over its usual fifth of a second.
    constexpr float largest = std::numeric_limits<float>::max();
    struct Case { float sample, inLvl, outLvl; };
    for (auto c : { Case { largest, 12.0f, 0.0f }, Case { -largest, 0.0f, 12.0f }, Case { largest, 0.0f, 0.0f },
                    Case { 1.0e30f, 12.0f, 12.0f } })
    {
        SCOPED_TRACE (juce::String (c.sample) + " in, " + juce::String (c.inLvl) + " dB in, " + juce::String (c.outLvl) + " dB out");
        ProcessorRig rig (2, 2);
        rig.set ("inLvl", c.inLvl);
        rig.set ("outLvl", c.outLvl);
        auto& p = rig.processor;
        for (int b = 0; b < 30; ++b)
        {
            const std::vector<float> input (480, b < 3 ? c.sample : 0.0f);
            rig.process ({ input, input });
            for (const float level : { p.getInputLevelLeft(), p.getInputLevelRight(), p.getOutputLevelLeft(), p.getOutputLevelRight() })
                ASSERT_TRUE (std::isfinite (level)) << "block " << b;
            if (b < 3)
                EXPECT_GT (p.getInputLevelLeft(), 600.0f) << "block " << b;
        }
        EXPECT_EQ (p.getInputLevelLeft(), -100.0f);
        EXPECT_EQ (p.getOutputLevelRight(), -100.0f);
    }
}
