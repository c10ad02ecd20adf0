#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// Small pure functions shared by the engine and the editor.

// Delay-line index wrapping: a negative index gets one correction of +length (callers
// pass index >= -length); any other index is taken modulo length (length > 0).
inline int wrapIndex (int index, int length) noexcept
{
    if (index < 0)
        return index + length;
    return index < length ? index : index % length; // the division only when it is needed
}

// out[j] = (float) std::sin (w * (j / rate + clock)) for j < n: the LFO's swing over a block,
// the same values, faster. A polynomial gives each sine to within about 1e-15, in a loop that
// vectorises; wherever that and the library's own result (within an ulp of the true value)
// might round to different floats, i.e. where the sine lies within 2^-44 of a point halfway
// between two floats, and for arguments beyond 6e6, std::sin gives the value.
void lfoSwings (double w, double rate, double clock, float* out, int n) noexcept;

// Pan law: pan -1 (left) .. 1 (right); centre gives 1 and 1, an end gives 2^0.75 and 0.
void panGains (const float* pan, float* left, float* right) noexcept;

// "Center", or the rounded percentage with "% L" / "% R".
juce::String panText (double pan);

// Frequency ratio of a pitch value: one octave either way, or 50 cents with micro-pitch.
float pitchRatio (bool micropitch, float pitch) noexcept;

// Milliseconds to whole samples, rounded half away from zero. The product is formed in
// double precision with 0.001 as a single-precision constant.
int msToSamples (double sampleRate, float ms) noexcept;

// Level in dB to linear gain: -32 dB or less is silence.
float levelGain (float dB) noexcept;

// Peak to meter dB: -100 for silence or anything quieter.
float meterLevel (float peak) noexcept;
