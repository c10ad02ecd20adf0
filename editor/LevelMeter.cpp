#include "LevelMeter.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
int litLights (float level) noexcept
{
    // A level that is not a number (a broken signal upstream) shows as silence.
    if (std::isnan (level))
        return 0;
    if (level > 0.0f)
        return 6;
    if (level < -48.0f)
        return 0;
    return (int) std::ceil (((level + 48.0f) * 5.0f) / 48.0f);
}
} // namespace

LevelMeter::LevelMeter()
    : meterStrip (juce::ImageCache::getFromMemory (BinaryData::levelmeter_png, BinaryData::levelmeter_pngSize))
{
}

LevelMeter::~LevelMeter() = default;

void LevelMeter::setLevels (float left, float right)
{
    leftLevel = left;
    rightLevel = right;
}

void LevelMeter::paint (juce::Graphics& g)
{
    // Opaque, so the images draw at full opacity.
    g.setColour (juce::Colours::blue);

    const int colW = meterStrip.getWidth() / 2;
    const int srcRow = meterStrip.getHeight() / 6;
    const int row = getHeight() / 6;

    // Each destination row shows the same row of the strip, unlit or lit: the lights fill
    // from the bottom up.
    const auto drawColumn = [&] (int x, float level)
    {
        const int lit = litLights (level);
        const int unlit = 6 - lit;

        if (unlit > 0)
            g.drawImage (meterStrip, x, 0, row, row * unlit, 0, 0, colW, srcRow * unlit, false);

        g.drawImage (meterStrip, x, row * unlit, row, row * lit, colW, srcRow * unlit, colW, srcRow * lit, false);
    };

    drawColumn (0, leftLevel);
    drawColumn (row + 2, rightLevel);
}
