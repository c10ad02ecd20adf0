#include "DspHelpers.h"

#include "ParameterTexts.h"

#include <algorithm>
#include <cmath>
#include <limits>

void panGains (const float* pan, float* left, float* right) noexcept
{
    constexpr double twoPowThreeQuarters = 1.681792830507;
    const float a = (*pan + 1.0f) * 0.5f;
    *left = (float) (std::pow (std::sqrt (1.0 - (double) a), 1.5) * twoPowThreeQuarters);
    *right = (float) (std::pow (std::sqrt ((double) a), 1.5) * twoPowThreeQuarters);
}

juce::String panText (double pan)
{
    if (pan == 0.0)
        return "Center";

    const auto percent = (long long) std::llround (pan * 100.0);
    return juce::String (std::llabs (percent)) + (pan > 0.0 ? "% R" : "% L");
}

float pitchRatio (bool micropitch, float pitch) noexcept
{
    return micropitch ? std::exp2 (pitch * 50.0f / 1200.0f) : std::exp2 (pitch);
}

int Dsp::msToSamples (double sampleRate, float ms) noexcept
{
    return (int) std::llround (sampleRate * (double) ms * (double) 0.001f);
}

float levelGain (float dB) noexcept
{
    return dB <= minusInfinityDb ? 0.0f : std::pow (10.0f, dB * 0.05f);
}

float meterLevel (float peak) noexcept
{
    if (peak > 0.0f)
    {
        // A huge host sample that the input or output gain takes past the float range reads as
        // the largest float: an infinite level would turn the meter's glide down into NaN.
        const float level = 20.0f * std::log10 (std::min (peak, std::numeric_limits<float>::max()));
        if (level > -100.0f)
            return level;
    }
    return -100.0f;
}

void Dsp::silenceNonFinite (float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        samples[i] = std::abs (samples[i]) <= std::numeric_limits<float>::max() ? samples[i] : 0.0f;
}

void Dsp::clipSamples (float* samples, int n, float low, float high) noexcept
{
    // std::min (std::max (v, low), high) spelt out as selects, so that the loop vectorises.
    for (int i = 0; i < n; ++i)
    {
        const float v = samples[i];
        const float atLeastLow = v < low ? low : v;
        const float clipped = high < atLeastLow ? high : atLeastLow;
        samples[i] = v == v ? clipped : 0.0f;
    }
}

namespace
{
__attribute__ ((always_inline)) inline void swingsWith (double w, double rate, double clock, float* out, int n) noexcept
{
    constexpr double twoOverPi = 0.6366197723675814;
    constexpr double round = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    // pi / 2 in three parts; the first two have 30 significant bits, so k times them is exact.
    constexpr double c1 = 1.5707963276654482, c2 = -8.705515692000731e-10, c3 = -3.50343439808993e-19;
    constexpr double band = 5.684341886080802e-14; // 2^-44
    constexpr int chunk = 64;

    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        double x[chunk];
        bool exact[chunk];
        for (int s = 0; s < m; ++s)
            x[s] = w * ((double) (start + s) / rate + clock);

        for (int s = 0; s < m; ++s)
        {
            const double k = (x[s] * twoOverPi + round) - round;
            const double r = ((x[s] - k * c1) - k * c2) - k * c3; // |r| <= pi / 4 (a hair more)
            const double r2 = r * r;
            // Taylor terms to r^17 and r^18: the first ones left out are below 1e-19 at pi / 4.
            const double ps = -1.0 / 6.0 + r2 * (1.0 / 120.0 + r2 * (-1.0 / 5040.0 + r2 * (1.0 / 362880.0
                              + r2 * (-1.0 / 39916800.0 + r2 * (1.0 / 6227020800.0 + r2 * (-1.0 / 1307674368000.0
                              + r2 * (1.0 / 355687428096000.0)))))));
            const double pc = 1.0 / 24.0 + r2 * (-1.0 / 720.0 + r2 * (1.0 / 40320.0 + r2 * (-1.0 / 3628800.0
                              + r2 * (1.0 / 479001600.0 + r2 * (-1.0 / 87178291200.0 + r2 * (1.0 / 20922789888000.0
                              + r2 * (-1.0 / 6402373705728000.0)))))));
            const double sine = r + r * r2 * ps;
            const double cosine = (1.0 - 0.5 * r2) + r2 * r2 * pc;
            // The quadrant k mod 4 (floor (k / 4) by rounding k / 4 - 3/8) as its two bits, and
            // the choice between the two series by arithmetic, so that the loop has no branch
            // (the sum is exact: one of its terms is a zero; a zero result goes to std::sin).
            const double quadrant = k - 4.0 * ((k * 0.25 - 0.375 + round) - round);
            const double high = (quadrant * 0.5 - 0.25 + round) - round;
            const double odd = quadrant - 2.0 * high;
            const double a = (sine * (1.0 - odd) + cosine * odd) * (1.0 - 2.0 * high);
            const float f = (float) a;
            out[start + s] = f;
            exact[s] = (k > -4194304.0) & (k < 4194304.0) & ((float) (a - band) == f) & ((float) (a + band) == f);
        }

        for (int s = 0; s < m; ++s)
            if (! exact[s])
                out[start + s] = (float) std::sin (x[s]);
    }
}

void swingsDefault (double w, double rate, double clock, float* out, int n) noexcept
{
    swingsWith (w, rate, clock, out, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Wider vectors where the processor has them (the same arithmetic in every lane); the choice
// is made once, at load time.
__attribute__ ((target ("avx2"))) void swingsAvx2 (double w, double rate, double clock, float* out, int n) noexcept
{
    swingsWith (w, rate, clock, out, n);
}

__attribute__ ((target ("avx512f"))) void swingsAvx512 (double w, double rate, double clock, float* out, int n) noexcept
{
    swingsWith (w, rate, clock, out, n);
}

using SwingsFunction = void (*) (double, double, double, float*, int) noexcept;
const SwingsFunction swingsBest = __builtin_cpu_supports ("avx512f") ? &swingsAvx512
                                  : (__builtin_cpu_supports ("avx2") ? &swingsAvx2 : &swingsDefault);
#else
constexpr auto swingsBest = &swingsDefault;
#endif
} // namespace

void Dsp::lfoSwings (double w, double rate, double clock, float* out, int n) noexcept
{
    swingsBest (w, rate, clock, out, n);
}
