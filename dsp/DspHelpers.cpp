#include "DspHelpers.h"

#include <cmath>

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

int msToSamples (double sampleRate, float ms) noexcept
{
    return (int) std::llround (sampleRate * (double) ms * (double) 0.001f);
}

float levelGain (float dB) noexcept
{
    return dB <= -32.0f ? 0.0f : std::pow (10.0f, dB * 0.05f);
}

float meterLevel (float peak) noexcept
{
    if (peak > 0.0f)
    {
        const float level = 20.0f * std::log10 (peak);
        if (level > -100.0f)
            return level;
    }
    return -100.0f;
}
