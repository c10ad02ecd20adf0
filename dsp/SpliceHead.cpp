#include "SpliceHead.h"

#include <juce_core/juce_core.h>

#include <algorithm>

void SpliceHead::clear() noexcept
{
    maxDistance = 0;
    fadeLength = 0;
    startIndex = 0;
    target = 0;
    position = 0.0f;
    fadeOutIndex = 0;
    fadeOutPosition = 0.0f;
    window = nullptr;
    state = Idle;
}

void SpliceHead::reset() noexcept
{
    clear();
}

void SpliceHead::reserveWindow (int samples)
{
    // The window points into this storage; never move it while a head may use it.
    if ((int) windowStorage.size() < samples)
    {
        window = nullptr;
        windowStorage.assign ((size_t) samples, 0.0f);
    }
}

void SpliceHead::startNormal (float* delayBuffer, int delayLength, int start, int grainLength, int fadeSamples) noexcept
{
    maxDistance = 2 * grainLength;
    fadeLength = fadeSamples;
    buffer = delayBuffer;
    length = delayLength;
    startIndex = start;
    position = (float) start;
    state = FadingIn;
}

void SpliceHead::startFlange (float* delayBuffer, int delayLength, int start, int minimum, int maximum) noexcept
{
    maxDistance = maximum;
    fadeLength = minimum;
    buffer = delayBuffer;
    length = delayLength;
    startIndex = start;
    position = (float) start;
    state = FlangeSweepDown;
}

bool SpliceHead::beginFadeOut() noexcept
{
    if (state != Playing)
        return false;

    state = FadeOutPending;
    const float ahead = position + 2.0f;
    fadeOutPosition = intoRange (ahead);
    fadeOutIndex = intoRange ((int) ahead + fadeLength);
    return true;
}

const float* SpliceHead::recentWindow() noexcept
{
    const int begin = intoRange (fadeOutIndex - fadeLength);
    if (begin + fadeLength <= length)
        return buffer + begin;

    // The window wraps past the end of the line: hand out a contiguous copy, in the room
    // reserveWindow made (a voice reserves it for its longest grain, and fades are never
    // longer). Without that room, rather than allocate, the last fadeLength samples stand in.
    jassert ((int) windowStorage.size() >= fadeLength);
    if ((int) windowStorage.size() < fadeLength)
        return buffer + std::max (0, length - fadeLength);
    window = windowStorage.data();
    const int first = length - begin;
    std::copy (buffer + begin, buffer + length, window);
    std::copy (buffer, buffer + (fadeLength - first), window + first);
    return window;
}

float SpliceHead::read (const Utils::AbstractInterpolator& interpolator, float ratio) noexcept
{
    return readWith (Utils::VirtualReader { interpolator }, ratio);
}
