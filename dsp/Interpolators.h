#pragma once

#include <cmath>

namespace Utils
{

// Reads a circular buffer at a fractional position. Stateless, so one object can serve
// several read heads.
class AbstractInterpolator
{
public:
    virtual ~AbstractInterpolator() = default;

    // The value at index + frac (0 <= frac < 1) of a circular buffer of `length` samples,
    // index in [0, length).
    virtual float interpolate (const float* buffer, int length, int index, float frac) const noexcept = 0;

    // How many samples past index the interpolator reads.
    virtual float reach() const noexcept = 0;
};

namespace Interpolators
{

// Tap reads near the ends of the buffer wrap once.
inline int wrapTap (int index, int length) noexcept
{
    return index < 0 ? index + length : (index >= length ? index - length : index);
}

struct LinearTraits
{
    static constexpr int halfWidth = 1;

    static float interpolate (const float* x, int length, int i, float frac) noexcept
    {
        const int next = (i + 1) % length;
        return (1.0f - frac) * x[i] + frac * x[next];
    }
};

// 5-point Lagrange polynomial through x[i-2] .. x[i+2] at the nodes -2 .. 2.
struct LagrangeTraits
{
    static constexpr int halfWidth = 2;

    static float interpolate (const float* x, int length, int i, float t) noexcept
    {
        float xm2, xm1, x0, xp1, xp2;
        taps (x, length, i, xm2, xm1, x0, xp1, xp2);
        return combine (xm2, xm1, x0, xp1, xp2, t);
    }

    // The five samples around index i, wrapped at the ends of the buffer.
    static inline void taps (const float* x, int length, int i, float& xm2, float& xm1, float& x0, float& xp1,
                             float& xp2) noexcept
    {
        if (i >= 2 && i + 2 < length)
        {
            xm2 = x[i - 2];
            xm1 = x[i - 1];
            x0 = x[i];
            xp1 = x[i + 1];
            xp2 = x[i + 2];
        }
        else
        {
            xm2 = x[wrapTap (i - 2, length)];
            xm1 = x[wrapTap (i - 1, length)];
            x0 = x[i];
            xp1 = x[wrapTap (i + 1, length)];
            xp2 = x[wrapTap (i + 2, length)];
        }
    }

    // The polynomial at t from the five samples around it.
    static inline float combine (float xm2, float xm1, float x0, float xp1, float xp2, float t) noexcept
    {
        constexpr float third = 0.33333334f;
        const float tp2 = t + 2.0f, tp1 = t + 1.0f, tm1 = t - 1.0f, tm2 = t - 2.0f;
        const float a = tp1 * t;   // (t + 1) t
        const float b = tm1 * tm2; // (t - 1) (t - 2)
        const float c = tp2 * tp1; // (t + 2) (t + 1)
        const float e = t * tm1;   // t (t - 1)

        // /24 = x 0.125 / 3, /6 = x 0.5 / 3, /4 = x 0.25
        const float lm2 = a * b * (0.125f * third);
        const float lm1 = -(tp2 * t) * b * (0.5f * third);
        const float l0 = c * b * 0.25f;
        const float lp1 = -c * (t * tm2) * (0.5f * third);
        const float lp2 = c * e * (0.125f * third);

        return xm2 * lm2 + xm1 * lm1 + x0 * l0 + xp1 * lp1 + xp2 * lp2;
    }
};

// The shared Hann-windowed sinc table: 99 entries per unit of distance (zero crossings on
// every 99th entry), the window reaching 0 at entry 9900, zeros up to entry 10001.
constexpr int sincTableSize = 10002;
constexpr int sincEntriesPerUnit = 99;
const float* sincTable() noexcept;

// Windowed sinc of half-width W. The lookup steps 99 table entries per unit of distance,
// the table's own spacing, so the kernel's zeros fall on whole samples.
template <int W>
struct WindowedSincTraits
{
    static constexpr int halfWidth = W;

    static float interpolate (const float* x, int length, int i, float frac) noexcept
    {
        const float* k = sincTable();
        const bool inside = i - W >= 0 && i + W < length;
        auto tap = [&] (int offset) { return inside ? x[i + offset] : x[wrapTap (i + offset, length)]; };

        // At a whole position every other tap sits on a zero crossing of the kernel.
        if (frac == 0.0f)
            return tap (0);

        float sum = 0.0f;

        // Taps at or left of i: distance |d| = -offset + frac, from W + frac down to frac.
        // Positions differ by exactly one table unit, so the fractional part is computed once.
        {
            const float base = (float) sincEntriesPerUnit * frac;
            const int m0 = (int) base;
            const float e = base - (float) m0;
            for (int offset = -(W - 1); offset <= 0; ++offset) // |d| >= W weighs nothing
            {
                const int m = m0 + sincEntriesPerUnit * (-offset);
                const float g = k[m] + e * (k[m + 1] - k[m]);
                sum += tap (offset) * g;
            }
        }
        // Taps right of i: |d| = offset - frac, from 1 - frac up.
        {
            const float base = (float) sincEntriesPerUnit * (1.0f - frac);
            const int m0 = (int) base;
            const float e = base - (float) m0;
            for (int offset = 1; offset <= W; ++offset) // offset W: |d| = W - frac < W
            {
                const int m = m0 + sincEntriesPerUnit * (offset - 1);
                const float g = k[m] + e * (k[m + 1] - k[m]);
                sum += tap (offset) * g;
            }
        }
        return sum;
    }
};

} // namespace Interpolators

// Read functions for code that runs per sample: one calls through the interface, the
// other is bound to one interpolator at compile time, so the call can be inlined.
struct VirtualReader
{
    const AbstractInterpolator& interpolator;
    float operator() (const float* buffer, int length, int index, float frac) const noexcept
    {
        return interpolator.interpolate (buffer, length, index, frac);
    }
    float reach() const noexcept { return interpolator.reach(); }
};

template <typename Traits>
struct TraitsReader
{
    float operator() (const float* buffer, int length, int index, float frac) const noexcept
    {
        return Traits::interpolate (buffer, length, index, frac);
    }
    static constexpr float reach() noexcept { return (float) Traits::halfWidth; }
};

template <typename Traits, int N>
class BaseInterpolator final : public AbstractInterpolator
{
public:
    float interpolate (const float* buffer, int length, int index, float frac) const noexcept override
    {
        return Traits::interpolate (buffer, length, index, frac);
    }

    float reach() const noexcept override { return (float) Traits::halfWidth; }
};

using LinearInterpolator = BaseInterpolator<Interpolators::LinearTraits, 2>;
using LagrangeInterpolator = BaseInterpolator<Interpolators::LagrangeTraits, 5>;
using Sinc32Interpolator = BaseInterpolator<Interpolators::WindowedSincTraits<32>, 16>;
using Sinc64Interpolator = BaseInterpolator<Interpolators::WindowedSincTraits<64>, 32>;

} // namespace Utils
