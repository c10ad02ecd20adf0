#pragma once

#include "Interpolators.h"

#include <algorithm>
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
    void setTarget (int readPosition) noexcept { target = intoRange (readPosition); }

    // A requested splice: only a Playing head starts fading (two samples ahead).
    bool beginFadeOut() noexcept;

    // The fadeLength samples the head plays while fading out.
    const float* recentWindow() noexcept;

    // One output sample, then one step.
    float read (const Utils::AbstractInterpolator& interpolator, float ratio) noexcept;
    // The same with a reader (Utils::VirtualReader, Utils::TraitsReader) that can be inlined.
    template <typename Reader>
    float readWith (const Reader& interpolator, float ratio) noexcept;

    // Room for the wrapped window copy, so a splice never allocates. Not for the audio thread.
    void reserveWindow (int samples);

    // The steps every read is made of. The sample-by-sample read above and the voice's runs
    // of steady reads are loops over these same steps, so they give the same results.

    // The line's length comes as an int, or as a float that a loop has converted once.

    // The read point seen from a position: past the end of the line when it lies behind.
    template <typename Length>
    static float unwrappedTargetOf (int readPoint, float from, Length lineLength) noexcept
    {
        return (float) readPoint >= from ? (float) readPoint : (float) readPoint + (float) lineLength;
    }
    float unwrappedTarget() const noexcept { return unwrappedTargetOf (target, position, length); }

    // The window a Playing head's lag behind the read point must stay inside: once the lag
    // falls to half a fade or reaches maxDistance, the head fades out.
    struct LagWindow
    {
        float nearest, furthest;
        bool leftBy (float lag) const noexcept { return lag <= nearest || lag >= furthest; }
    };
    LagWindow lagWindow() const noexcept { return { (float) (fadeLength / 2), (float) maxDistance }; }

    // Splits a position (never negative) into the tap index and the fraction past it.
    static int tapIndex (float p) noexcept { return (int) p; } // truncation is the floor
    static float tapFraction (float p, int index) noexcept { return p - (float) index; }

    // A position or an index brought into the line once.
    template <typename Length>
    static float wrapPosition (float value, Length lineLength) noexcept
    {
        return value < 0.0f ? value + (float) lineLength
                            : (value >= (float) lineLength ? value - (float) lineLength : value);
    }
    float intoRange (float value) const noexcept { return wrapPosition (value, length); }
    int intoRange (int value) const noexcept
    {
        return value < 0 ? value + length : (value >= length ? value - length : value);
    }

private:

    std::vector<float> windowStorage;
};

template <typename Reader>
float SpliceHead::readWith (const Reader& interpolator, float ratio) noexcept
{
    if (state == Idle)
        return 0.0f;

    const float p = position;
    const int i = tapIndex (p);
    const float frac = tapFraction (p, i);
    const float targetUnwrapped = unwrappedTarget();

    float sample;
    const bool nearReadPoint = (state == FadingOut || state == FlangeSweepUp || state == FlangeSweepDown)
                               && targetUnwrapped - p <= interpolator.reach();
    if (nearReadPoint)
        sample = buffer[i]; // the interpolator would read past the read point
    else
        sample = interpolator (buffer, length, i, frac);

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
            if (lagWindow().leftBy (targetUnwrapped - q))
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
