#include "PitchKnobSlider.h"

#include <cmath>

double PitchKnobSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    // Host automation, presets and the wheel set the value as given; only a drag snaps.
    if (dragMode == juce::Slider::notDragging || microPitch)
        return attemptedValue;

    // 5 cents of the +-1200-cent range. std::round takes halves away from zero.
    const double step = (double) (1.0f / 240.0f);
    return std::round (attemptedValue / step) * step;
}
