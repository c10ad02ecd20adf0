#pragma once

#include "RotaryKnobSlider.h"

// The voice pitch knob: a drag lands on 5-cent steps (1/240 of the -1..1 range) unless the
// voice is in micro-pitch mode, where the finer scale makes every position useful.
class PitchKnobSlider : public RotaryKnobSlider
{
public:
    PitchKnobSlider() = default;

    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

    // Written by the owning panel from the voice's micro-pitch switch.
    bool microPitch = false;
};
