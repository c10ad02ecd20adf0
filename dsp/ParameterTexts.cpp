/*
 * Formats parameter values as host texts and reads typed cents back into a pitch; both cents
 * functions take the micro-pitch flag from the caller, so display and entry use one scale.
 */
#include "ParameterTexts.h"

#include <cmath>

namespace ParameterTexts
{

juce::String levelText (float valueDb, int)
{
    if (valueDb == minusInfinityDb)
        return "-INF";
    return juce::String (valueDb, 1);
}

juce::String delayText (float valueMs, int)
{
    return juce::String (valueMs, 0);
}

juce::String centsText (float pitch, bool microPitch)
{
    const float cents = pitch * (microPitch ? 50.0f : 1200.0f);
    const float rounded = std::round (cents);
    // std::round keeps the sign, so -0.3 cents rounds to -0.0 and is shown as "-0".
    if (rounded == 0.0f && std::signbit (rounded))
        return "-0";
    return juce::String (rounded, 0);
}

float pitchFromCentsText (const juce::String& text, bool microPitch)
{
    const float pitch = text.getFloatValue() / (microPitch ? 50.0f : 1200.0f);
    return std::isfinite (pitch) ? juce::jlimit (-1.0f, 1.0f, pitch) : 0.0f;
}

} // namespace ParameterTexts
