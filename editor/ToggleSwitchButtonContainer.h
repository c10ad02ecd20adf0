#pragma once

#include "ToggleSwitchButton.h"

// A switch with its caption image, arranged by setLabelImage and sized around both.
class ToggleSwitchButtonContainer : public juce::Component
{
public:
    // Caption layouts for setLabelImage.
    enum Layout
    {
        captionAbove = 0,
        captionBelow = 1,
        captionRight = 2,
        captionLeft = 3
    };

    ToggleSwitchButtonContainer();
    ~ToggleSwitchButtonContainer() override;

    void paint (juce::Graphics& g) override;

    // Sets the caption and arranges switch and caption for the layout code (0 to 3); any other
    // code only sets the caption and leaves the arrangement as it was.
    void setLabelImage (const juce::Image& image, int layout);

    // The switch itself, for a parameter's button attachment.
    ToggleSwitchButton& getButton() noexcept { return button; }

    bool getToggleState() const noexcept { return button.getToggleState(); }
    void addListener (juce::Button::Listener* listener) { button.addListener (listener); }

private:
    ToggleSwitchButton button;
    juce::ImageComponent caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitchButtonContainer)
};
