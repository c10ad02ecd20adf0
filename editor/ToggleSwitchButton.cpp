#include "ToggleSwitchButton.h"

#include "BinaryData.h"

ToggleSwitchButton::ToggleSwitchButton()
    : frameStrip (juce::ImageCache::getFromMemory (BinaryData::rect_togglebutton_png, BinaryData::rect_togglebutton_pngSize))
{
    setSize (frameStrip.getWidth() / 3, frameStrip.getHeight());

    // Neither a click on the switch nor one on the panel around it gives it the keyboard, so
    // Return and Space (the host's transport) never switch it.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

ToggleSwitchButton::~ToggleSwitchButton() = default;

void ToggleSwitchButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    if (! frameStrip.isValid())
        return;

    const int fw = frameStrip.getWidth() / 3;

    // Held down shows the pressed frame whatever the state; hovering changes nothing.
    const int frameX = shouldDrawButtonAsDown ? 2 * fw : (getToggleState() ? fw : 0);

    g.drawImage (frameStrip, 0, 0, getWidth(), getHeight(), frameX, 0, fw, frameStrip.getHeight(), false);
}
