#pragma once

#include "Interpolators.h"

#include <vector>

// One read head of a voice: it moves through the delay line at the pitch ratio, fading in
// when it starts and out before its lag leaves the allowed window. In flange mode it sweeps
// its lag between a minimum and a maximum distance instead.
struct SpliceHead
{
    enum State : int
    {
        Idle = 0,
        FadingIn = 1,
        Playing = 2,
        FadeOutPending = 3,
        FadingOut = 4,
        FlangeSweepUp = 5,
        FlangeSweepDown = 6
    };

    int maxDistance = 0;   // normal: 2 x grain length; flange: the maximum sweep distance
    int fadeLength = 0;    // normal: fade length in samples of travel; flange: the minimum distance
    float* buffer = nullptr; // the delay-line channel, not owned
    int length = 0;
    int startIndex = 0;
    int target = 0;        // the read point
    float position = 0.0f;
    int fadeOutIndex = 0;  // where the fade-out's window ends
    float fadeOutPosition = 0.0f;
    float* window = nullptr; // copy of a fade-out window that wraps past the end of buffer
    int state = Idle;

    // Every field 0 or null except buffer and length.
    void clear() noexcept;
    // Back to Idle; a window copy is dropped.
    void reset() noexcept;

    void startNormal (float* delayBuffer, int delayLength, int start, int grainLength, int fadeSamples) noexcept;
    void startFlange (float* delayBuffer, int delayLength, int start, int minimum, int maximum) noexcept;
    void setTarget (int readPosition) noexcept;

    // A requested splice: only a Playing head starts fading (two samples ahead).
    bool beginFadeOut() noexcept;

    // The fadeLength samples the head plays while fading out.
    const float* recentWindow() noexcept;

    // One output sample, then one step.
    float read (const Utils::AbstractInterpolator& interpolator, float ratio) noexcept;

    // Room for the wrapped window copy, so a splice never allocates. Not for the audio thread.
    void reserveWindow (int samples);

    float unwrappedTarget() const noexcept
    {
        return (float) target >= position ? (float) target : (float) target + (float) length;
    }

private:
    float intoRange (float value) const noexcept
    {
        return value < 0.0f ? value + (float) length : (value >= (float) length ? value - (float) length : value);
    }
    int intoRange (int value) const noexcept
    {
        return value < 0 ? value + length : (value >= length ? value - length : value);
    }

    std::vector<float> windowStorage;
};
