#pragma once

#include <juce_core/juce_core.h>

// Texts the host shows for parameter values.
namespace ParameterTexts
{
// Levels in dB: "-INF" at the -32 dB floor, otherwise one decimal place.
juce::String levelText (float valueDb, int maximumLength);

// Delay in whole milliseconds.
juce::String delayText (float valueMs, int maximumLength);

// Pitch in cents: p x 50 with micro-pitch on, p x 1200 with it off, rounded half away
// from zero. A negative value that rounds to zero keeps its sign ("-0").
juce::String centsText (float pitch, bool microPitch);

// The pitch a typed text in cents stands for, on the same scale as centsText, so that a host's
// text entry gives what its display shows; limited to -1..1.
float pitchFromCentsText (const juce::String& text, bool microPitch);
} // namespace ParameterTexts

// The floor of the dry and wet levels: -32 dB or less is silence (levelGain), shown as "-INF".
constexpr float minusInfinityDb = -32.0f;
