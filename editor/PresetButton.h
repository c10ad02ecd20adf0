#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The toolbar's wide button with the current preset's name on a dark rounded box and a
// drop-down triangle at its right end. Its text is the text button's own.
class PresetButton : public juce::TextButton
{
public:
    PresetButton();
    ~PresetButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButton)
};
