#include "dsp/Interpolators.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
std::vector<float> noise (int length, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// The same samples with the buffer rotated, so that a read near an end can be compared
// with the read of the same neighbourhood in the middle.
std::vector<float> rotated (const std::vector<float>& x, int by)
{
    std::vector<float> r (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        r[(i + (size_t) by) % x.size()] = x[i];
    return r;
}
} // namespace

TEST (Interpolators, SincTableValues)
{
    const float* k = Utils::Interpolators::sincTable();
    EXPECT_EQ (k[0], 1.0f);
    EXPECT_FLOAT_EQ (k[50], 0.6301345825195312f);
    EXPECT_FLOAT_EQ (k[100], -0.009995805099606514f);
    EXPECT_FLOAT_EQ (k[150], -0.20972773432731628f);
    EXPECT_FLOAT_EQ (k[6400], 0.001226317952387035f);
    for (int m : { 99, 198, 990, 6336 })
        EXPECT_EQ (k[m], 0.0f) << m;
    for (int m : { 9900, 9950, 10001 })
        EXPECT_EQ (k[m], 0.0f) << m;
}

TEST (Interpolators, ReachAndExactWholePositions)
{
    const Utils::LinearInterpolator linear;
    const Utils::LagrangeInterpolator lagrange;
    const Utils::Sinc32Interpolator sinc32;
    const Utils::Sinc64Interpolator sinc64;
    const Utils::AbstractInterpolator* all[] = { &linear, &lagrange, &sinc32, &sinc64 };
    const float reaches[] = { 1, 2, 32, 64 };

    const auto x = noise (300);
    for (int q = 0; q < 4; ++q)
    {
        EXPECT_EQ (all[q]->reach(), reaches[q]);
        for (int i : { 0, 1, 2, 150, 298, 299 })
            EXPECT_EQ (all[q]->interpolate (x.data(), 300, i, 0.0f), x[(size_t) i]) << q << " " << i;
    }
    // Approaching the next sample, linear and Lagrange arrive at x[i + 1].
    const float almostOne = std::nextafter (1.0f, 0.0f);
    EXPECT_NEAR (linear.interpolate (x.data(), 300, 10, almostOne), x[11], 1e-6f);
    EXPECT_NEAR (lagrange.interpolate (x.data(), 300, 10, almostOne), x[11], 1e-5f);
    EXPECT_NEAR (linear.interpolate (x.data(), 300, 299, 0.5f), 0.5f * (x[299] + x[0]), 1e-6f);
}

TEST (Interpolators, LagrangeIsExactForQuarticsAndMatchesItsNodes)
{
    // A polynomial of degree 4 is reproduced by the 5-point form (to single precision).
    auto poly = [] (double t) { return 0.1 + 0.2 * t - 0.05 * t * t + 0.01 * t * t * t - 0.002 * t * t * t * t; };
    std::vector<float> x (20);
    for (int i = 0; i < 20; ++i)
        x[(size_t) i] = (float) poly (i - 10);
    const Utils::LagrangeInterpolator lagrange;
    for (float t : { 0.1f, 0.25f, 0.5f, 0.75f, 0.9f })
        EXPECT_NEAR (lagrange.interpolate (x.data(), 20, 10, t), poly (t), 2e-6) << t;

    // Each node's weight: an impulse at offset k gives L(k)(t).
    const float t = 0.3f;
    const double expected[] = { (t + 1) * t * (t - 1) * (t - 2) / 24.0, -(t + 2) * t * (t - 1) * (t - 2) / 6.0,
                                (t + 2) * (t + 1) * (t - 1) * (t - 2) / 4.0, -(t + 2) * (t + 1) * t * (t - 2) / 6.0,
                                (t + 2) * (t + 1) * t * (t - 1) / 24.0 };
    for (int k = -2; k <= 2; ++k)
    {
        std::vector<float> impulse (20, 0.0f);
        impulse[(size_t) (10 + k)] = 1.0f;
        EXPECT_NEAR (lagrange.interpolate (impulse.data(), 20, 10, t), expected[k + 2], 3e-7) << k;
    }
}

TEST (Interpolators, ReadsNearTheEndsWrapAround)
{
    const int length = 200;
    const auto x = noise (length, 7);
    const Utils::LinearInterpolator linear;
    const Utils::LagrangeInterpolator lagrange;
    const Utils::Sinc32Interpolator sinc32;
    const Utils::Sinc64Interpolator sinc64;
    const Utils::AbstractInterpolator* all[] = { &linear, &lagrange, &sinc32, &sinc64 };

    // Index i read in place equals index i + 100 read in a copy rotated by 100, where all
    // taps are in range.
    const auto moved = rotated (x, 100);
    for (auto* interpolator : all)
        for (int i : { 0, 1, 2, 30, 170, 198, 199 })
            for (float frac : { 0.0f, 0.37f, 0.91f })
                EXPECT_EQ (interpolator->interpolate (x.data(), length, i, frac),
                           interpolator->interpolate (moved.data(), length, (i + 100) % length, frac))
                    << interpolator->reach() << " " << i << " " << frac;
}

TEST (Interpolators, SincKernelZerosFallOnWholeSamples)
{
    // An impulse read half a sample away gets the kernel at 0.5; read k + frac away, the
    // kernel at k + frac. Reading a band-limited sine reproduces it closely.
    const Utils::Sinc64Interpolator sinc64;
    const Utils::Sinc32Interpolator sinc32;
    const int length = 1024;
    std::vector<float> sine ((size_t) length);
    const double w = 2.0 * 3.141592653589793 * 8.0 / length; // 8 whole cycles: periodic in the buffer
    for (int i = 0; i < length; ++i)
        sine[(size_t) i] = (float) std::sin (w * i);
    for (float frac : { 0.25f, 0.5f, 0.8f })
        for (int i : { 0, 100, 1023 })
        {
            const double expected = std::sin (w * ((double) i + (double) frac));
            EXPECT_NEAR (sinc64.interpolate (sine.data(), length, i, frac), expected, 2e-3) << i << " " << frac;
            EXPECT_NEAR (sinc32.interpolate (sine.data(), length, i, frac), expected, 4e-3) << i << " " << frac;
        }

    // A constant signal: the kernel's weights sum to about 1 at any fraction, which needs
    // the zeros on whole samples.
    const std::vector<float> ones ((size_t) length, 1.0f);
    for (float frac : { 0.1f, 0.5f, 0.9f })
        EXPECT_NEAR (sinc64.interpolate (ones.data(), length, 500, frac), 1.0f, 5e-3f) << frac;
}
