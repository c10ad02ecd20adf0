#pragma once

#include "RotaryKnobSlider.h"

// The voice delay knob. Short delays need fine control, long ones do not: the travel is split
// into three straight segments, 0-50 ms over the first 30 %, 50-500 ms over the next 40 % and
// 500 ms to the maximum over the last 30 %, and a drag snaps to 1, 5 or 10 ms accordingly.
class DelayKnobSlider : public RotaryKnobSlider
{
public:
    DelayKnobSlider();

    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;
};
