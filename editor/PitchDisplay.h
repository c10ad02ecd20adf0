#pragma once

#include "DigitsLabel.h"

// The shifter panel's readout: the pitch ratio with three decimals on the large row and the
// pitch in cents beneath it, or only the ghost pattern while the voice is off.
class PitchDisplay : public juce::Component
{
public:
    PitchDisplay();
    ~PitchDisplay() override;

    void paint (juce::Graphics& g) override;

    void setValues (int cents, float ratio);

    // Takes effect at the next setValues.
    void setActive (bool shouldBeActive) noexcept { active = shouldBeActive; }

    const DigitsLabel& getRatioLabel() const noexcept { return ratioLabel; }
    const DigitsLabel& getCentsLabel() const noexcept { return centsLabel; }

private:
    juce::ImageComponent background;
    DigitsLabel ratioLabel;
    DigitsLabel centsLabel;
    juce::Point<int> ratioLabelPosition { 30, 8 };
    int rowGap = 6;
    bool active = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchDisplay)
};
