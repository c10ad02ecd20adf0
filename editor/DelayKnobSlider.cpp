/*
 * Turns the voice delay knob's travel into milliseconds along three straight segments and back
 * again, and snaps dragged values to steps that grow with the delay. Within each segment the two
 * mapping methods are exact inverses of each other.
 */
#include "DelayKnobSlider.h"

#include <cmath>

namespace
{
// The segment ends as single-precision constants, used in double arithmetic.
constexpr double segmentA = (double) 0.3f;
constexpr double segmentB = (double) 0.7f;
constexpr double segmentSpan = (double) (0.7f - 0.3f);
} // namespace

DelayKnobSlider::DelayKnobSlider()
{
    setTextValueSuffix (" ms");
}

double DelayKnobSlider::proportionOfLengthToValue (double proportion)
{
    if (proportion < segmentA)
        return proportion * 50.0 / segmentA;

    if (proportion < segmentB)
        return (proportion - segmentA) * 450.0 / segmentSpan + 50.0;

    // The last segment spans 1 - 0.7, which equals segmentA, so segmentA is the divisor here. With
    // a maximum of 2000, proportion 0.85 gives 1500 * 0.15 / 0.3 + 500 = 1250 ms.
    return (getMaximum() - 500.0) * (proportion - segmentB) / segmentA + 500.0;
}

double DelayKnobSlider::valueToProportionOfLength (double value)
{
    if (value < 50.0)
        return value * segmentA / 50.0;

    if (value < 500.0)
        return (value - 50.0) * segmentSpan / 450.0 + segmentA;

    return (value - 500.0) * segmentA / (getMaximum() - 500.0) + segmentB;
}

double DelayKnobSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    // A value set without a drag, such as typed text or a host change, keeps its exact number.
    if (dragMode == juce::Slider::notDragging)
        return attemptedValue;

    // Whole milliseconds where they are audible, coarser steps where they are not.
    if (attemptedValue < 50.0)
        return std::round (attemptedValue);

    if (attemptedValue < 500.0)
        return std::round (attemptedValue / 5.0) * 5.0;

    return std::round (attemptedValue / 10.0) * 10.0;
}
