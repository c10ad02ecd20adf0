/*
 * Table tests for the small DSP helpers: index wrapping, the pan law and its text, pitch ratios,
 * millisecond and level conversions, meter readings and the LFO's sine. Most cases are chosen at
 * boundaries where rounding, flooring or clamping decides the result. The LFO test demands
 * bit-identical output to the standard library sine.
 */
#include "dsp/DspHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

TEST (DspHelpers, WrapIndex)
{
    struct Case { int index, length, expected; };
    // The result always lies in [0, length), including for negative indices: -1 wraps to 99.
    for (auto c : { Case { -1, 100, 99 }, Case { -100, 100, 0 }, Case { 0, 100, 0 }, Case { 99, 100, 99 },
                    Case { 100, 100, 0 }, Case { 250, 100, 50 } })
        EXPECT_EQ (wrapIndex (c.index, c.length), c.expected) << c.index;
}

TEST (DspHelpers, PanGainsFollowTheThreeQuarterPowerLaw)
{
    struct Case { float pan, left, right; };
    // The tabled gains match (1 - pan)^0.75 on the left and (1 + pan)^0.75 on the right. For
    // example, pan 0.5 gives 0.5^0.75 ≈ 0.5946 and 1.5^0.75 ≈ 1.3554.
    for (auto c : { Case { 0.0f, 1.0f, 1.0f }, Case { -1.0f, 1.6817928f, 0.0f }, Case { 1.0f, 0.0f, 1.6817928f },
                    Case { 0.5f, 0.59460356f, 1.3554030f } })
    {
        float left = -1.0f, right = -1.0f;
        panGains (&c.pan, &left, &right);
        EXPECT_FLOAT_EQ (left, c.left) << c.pan;
        EXPECT_FLOAT_EQ (right, c.right) << c.pan;
    }
    // The centre is exactly unity, so a centred pan leaves the signal untouched.
    const float centre = 0.0f;
    float left, right;
    panGains (&centre, &left, &right);
    EXPECT_EQ (left, 1.0f);
    EXPECT_EQ (right, 1.0f);
}

TEST (DspHelpers, PanText)
{
    struct Case { double pan; const char* text; };
    // Exactly 0 reads "Center", but 0.004 rounds to 0% and keeps its side. Halves round up in
    // magnitude: 12.5 gives 13 and 33.5 gives 34.
    for (auto c : { Case { 0.0, "Center" }, Case { 0.004, "0% R" }, Case { -0.004, "0% L" }, Case { -0.25, "25% L" },
                    Case { 1.0, "100% R" }, Case { 0.125, "13% R" }, Case { -0.335, "34% L" } })
        EXPECT_EQ (panText (c.pan), juce::String (c.text)) << c.pan;
}

TEST (DspHelpers, PitchRatio)
{
    // Without the flag the value is in octaves (2^v). With it, 2^(v / 24). 7/12 of an octave gives
    // 1.4983.
    EXPECT_FLOAT_EQ (pitchRatio (false, 1.0f), 2.0f);
    EXPECT_FLOAT_EQ (pitchRatio (false, -1.0f), 0.5f);
    EXPECT_EQ (pitchRatio (false, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (pitchRatio (true, 1.0f), std::pow (2.0f, 1.0f / 24.0f));
    EXPECT_FLOAT_EQ (pitchRatio (true, -1.0f), std::pow (2.0f, -1.0f / 24.0f));
    EXPECT_FLOAT_EQ (pitchRatio (false, 7.0f / 12.0f), 1.4983071f);
}

TEST (DspHelpers, MillisecondsToSamplesAndLevels)
{
    struct Case { double rate; float ms; int samples; };
    // Samples are rounded to the nearest whole number: 0.1 ms at 48 kHz is 4.8, giving 5. 0.01 ms
    // at 44.1 kHz is 0.441, giving 0. 0.5 ms at 1 kHz is exactly 0.5, giving 1.
    for (auto c : { Case { 48000, 1600, 76800 }, Case { 44100, 1600, 70560 }, Case { 48000, 12.5f, 600 },
                    Case { 48000, 6.25f, 300 }, Case { 48000, 30, 1440 }, Case { 48000, 0.1f, 5 },
                    Case { 48000, 5.1f, 245 }, Case { 44100, 0.01f, 0 }, Case { 1000, 0.5f, 1 } })
        EXPECT_EQ (Dsp::msToSamples (c.rate, c.ms), c.samples) << c.rate << " " << c.ms;

    // -32 dB and below is silence. Above it the gain is 10^(dB / 20), so +12 dB gives about 3.98.
    EXPECT_EQ (levelGain (-32.0f), 0.0f);
    EXPECT_EQ (levelGain (-40.0f), 0.0f);
    EXPECT_EQ (levelGain (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (levelGain (-31.9f), std::pow (10.0f, -31.9f * 0.05f));
    EXPECT_FLOAT_EQ (levelGain (12.0f), 3.9810717f);

    EXPECT_EQ (meterLevel (0.0f), -100.0f);
    EXPECT_EQ (meterLevel (1e-6f), -100.0f); // -120 dB reads as silence
    EXPECT_FLOAT_EQ (meterLevel (0.5f), -6.0206f);
    EXPECT_EQ (meterLevel (1.0f), 0.0f);
    // An infinite peak reads the same as the largest finite float.
    EXPECT_FLOAT_EQ (meterLevel (std::numeric_limits<float>::infinity()), meterLevel (std::numeric_limits<float>::max()));
}

TEST (DspHelpers, LfoSwingsEqualTheLibrarySine)
{
    // Bit for bit what (float) std::sin gives, over the LFO's rates, several sample rates and
    // block sizes, far-out clocks (large arguments) and the sine's zeros (tiny values).
    constexpr double twoPi = 2.0 * 3.141592653589793238462643383279502884;
    std::vector<float> swings (2048);
    auto check = [&] (float lfoRate, double rate, double clock, int n)
    {
        const double w = twoPi * (double) lfoRate;
        Dsp::lfoSwings (w, rate, clock, swings.data(), n);
        for (int j = 0; j < n; ++j)
        {
            const float expected = (float) std::sin (twoPi * (double) lfoRate * (j / rate + clock));
            ASSERT_EQ (std::memcmp (&swings[(size_t) j], &expected, sizeof expected), 0)
                << lfoRate << " Hz at " << rate << ", clock " << clock << ", sample " << j;
        }
    };
    for (float lfoRate : { 0.05f, 0.3f, 2.0f, 7.15f, 10.0f })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int n : { 1, 31, 512, 2048 })
            {
                double clock = 0.0;
                for (int b = 0; b < 200; ++b, clock += n / rate)
                    check (lfoRate, rate, clock, n);
            }
    std::mt19937 rng (3);
    for (int trial = 0; trial < 2000; ++trial)
    {
        // Clocks are drawn up to an hour and up to a million seconds, alternating, to test large
        // arguments.
        const double clock = std::uniform_real_distribution<double> (0.0, trial % 2 ? 1.0e6 : 3600.0) (rng);
        check (0.05f * (float) (1 + trial % 200), 48000.0, clock, 64);
    }
    check (10.0f, 48000.0, 1.0e7, 64); // beyond the polynomial's range: the library's sine
}
