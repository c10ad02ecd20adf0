#include "SpliceHead.h"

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

void SpliceHead::setTarget (int readPosition) noexcept
{
    target = intoRange (readPosition);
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

    // The window wraps past the end of the line: hand out a contiguous copy.
    if ((int) windowStorage.size() < fadeLength)
        windowStorage.resize ((size_t) fadeLength); // only when not reserved beforehand
    window = windowStorage.data();
    const int first = length - begin;
    std::copy (buffer + begin, buffer + length, window);
    std::copy (buffer, buffer + (fadeLength - first), window + first);
    return window;
}

float SpliceHead::read (const Utils::AbstractInterpolator& interpolator, float ratio) noexcept
{
    if (state == Idle)
        return 0.0f;

    const float p = position;
    const int i = (int) p; // positions are never negative: truncation is the floor
    const float frac = p - (float) i;
    const float targetUnwrapped = unwrappedTarget();

    float sample;
    const bool nearReadPoint = (state == FadingOut || state == FlangeSweepUp || state == FlangeSweepDown)
                               && targetUnwrapped - p <= interpolator.reach();
    if (nearReadPoint)
        sample = buffer[i]; // the interpolator would read past the read point
    else
        sample = interpolator.interpolate (buffer, length, i, frac);

    float next = p + ratio;

    switch (state)
    {
        case FadingIn:
        {
            const float elapsed = intoRange (p - (float) startIndex);
            if (elapsed < (float) fadeLength)
                sample *= elapsed / (float) fadeLength;
            else
                state = Playing;
            break;
        }

        case Playing:
        {
            const float q = p + ratio;
            const float d = targetUnwrapped - q;
            if (d <= (float) (fadeLength / 2) || d >= (float) maxDistance)
            {
                state = FadeOutPending;
                fadeOutIndex = intoRange ((int) q + fadeLength);
                fadeOutPosition = intoRange (q);
                // the pending rule follows at once
            }
            else
            {
                break;
            }
        }
            [[fallthrough]];

        case FadeOutPending:
        {
            float f = fadeOutPosition;
            if (p - (float) maxDistance > fadeOutPosition)
                f += (float) length;
            if (f > p)
                break; // full gain until the fade-out point
            state = FadingOut;
        }
            [[fallthrough]];

        case FadingOut:
        {
            const float unwrapped = p < fadeOutPosition ? p + (float) length : p;
            const float q = unwrapped + ratio;
            if (fadeOutPosition + (float) fadeLength <= q)
            {
                reset();
                return 0.0f;
            }
            sample *= 1.0f - (unwrapped - fadeOutPosition) / (float) fadeLength;
            break;
        }

        case FlangeSweepDown:
        {
            const float lo = std::min (ratio, 1.0f / ratio);
            next = p + lo;
            if (targetUnwrapped - next > (float) maxDistance)
                state = FlangeSweepUp;
            break;
        }

        case FlangeSweepUp:
        {
            const float hi = std::max (ratio, 1.0f / ratio);
            next = p + hi;
            if (targetUnwrapped - next < (float) fadeLength)
                state = FlangeSweepDown;
            break;
        }

        default:
            break;
    }

    position = intoRange (next);
    return sample;
}
