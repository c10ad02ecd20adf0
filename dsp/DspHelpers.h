#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// Small pure functions: those the engine shares with the editor, and the level rules, at
// global scope; the engine's own helpers in Dsp.

// Delay-line index wrapping: a negative index gets one correction of +length (callers
// pass index >= -length); any other index is taken modulo length (length > 0).
inline int wrapIndex (int index, int length) noexcept
{
    if (index < 0)
        return index + length;
    return index < length ? index : index % length; // the division only when it is needed
}

// Pan law: pan -1 (left) .. 1 (right); centre gives 1 and 1, an end gives 2^0.75 and 0.
void panGains (const float* pan, float* left, float* right) noexcept;

// "Center", or the rounded percentage with "% L" / "% R".
juce::String panText (double pan);

// Frequency ratio of a pitch value: one octave either way, or 50 cents with micro-pitch.
float pitchRatio (bool micropitch, float pitch) noexcept;

// Level in dB to linear gain: -32 dB or less is silence.
float levelGain (float dB) noexcept;

// Peak to meter dB: -100 for silence or anything quieter; finite for any peak.
float meterLevel (float peak) noexcept;

namespace Dsp
{
// out[j] = (float) std::sin (w * (j / rate + clock)) for j < n: the LFO's swing over a block,
// the same values, faster. A polynomial gives each sine to within about 1e-15, in a loop that
// vectorises; wherever that and the library's own result (within an ulp of the true value)
// might round to different floats, i.e. where the sine lies within 2^-44 of a point halfway
// between two floats, and for arguments beyond 6e6, std::sin gives the value.
void lfoSwings (double w, double rate, double clock, float* out, int n) noexcept;

// Milliseconds to whole samples, rounded half away from zero. The product is formed in
// double precision with 0.001 as a single-precision constant.
int msToSamples (double sampleRate, float ms) noexcept;

// The delay line is clipped to [-2, 2] only after each block, so a loop that feeds back more
// than it takes in (short delays, feedback into both sides) grows without bound within one
// long block and would overflow into infinities, which turn into NaN downstream. What is fed
// back is therefore held within +-2^32: far above anything but such a runaway, which the clips
// bring back to full scale anyway, and far enough below the float range that the reads,
// filters, splice correlations (products of two samples) and gains after it stay finite.
constexpr float feedbackHeadroom = 4294967296.0f;

// A delay-line sample plus what is fed back into it, held within the headroom.
inline float addFedBack (float lineSample, float fedBack) noexcept
{
    const float sum = lineSample + fedBack;
    if (std::abs (sum) <= feedbackHeadroom)
        return sum;
    return sum > 0.0f ? feedbackHeadroom : (sum < 0.0f ? -feedbackHeadroom : 0.0f); // NaN: silence
}

// Sets every sample that is not a finite number to 0.
void silenceNonFinite (float* samples, int n) noexcept;

// Clips n samples in place to [low, high]. A sample that is not a number becomes 0 (JUCE's
// vector clip keeps it in some lanes and turns it into `high` in others).
void clipSamples (float* samples, int n, float low, float high) noexcept;
} // namespace Dsp
