#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An on/off switch drawn from a strip of three frames side by side: off, on, pressed.
class ToggleSwitchButton : public juce::ToggleButton
{
public:
    // Loads the strip and takes the size of one frame (44 x 26).
    ToggleSwitchButton();
    ~ToggleSwitchButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Image frameStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitchButton)
};
