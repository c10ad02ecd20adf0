#include "ToolBarButton.h"

#include "BinaryData.h"
#include "Palette.h"

ToolBarButton::ToolBarButton()
    : juce::Button ({}),
      iconStrip (juce::ImageCache::getFromMemory (BinaryData::toolbar_png, BinaryData::toolbar_pngSize))
{
    // A click leaves the keyboard with the host: the button answers no keys.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

ToolBarButton::~ToolBarButton() = default;

void ToolBarButton::setIconIndex (int newIndex)
{
    if (newIndex == iconIndex)
        return;

    iconIndex = newIndex;
    repaint();
}

void ToolBarButton::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;

    active = shouldBeActive;
    repaint();
}

juce::Colour ToolBarButton::getIconColour (bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) const
{
    if (! isEnabled())
        return Palette::icon.withAlpha (0.3f);
    if (shouldDrawButtonAsDown)
        return Palette::accent;
    if (shouldDrawButtonAsHighlighted)
        return Palette::iconOver;
    return active ? Palette::iconActive : Palette::icon;
}

void ToolBarButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (! iconStrip.isValid())
        return;

    // Each icon is a square as wide as the strip; an index outside the strip draws nothing
    // rather than a slice of some other row or of nothing at all.
    const int s = iconStrip.getWidth();
    if (s <= 0 || iconIndex < 0 || (iconIndex + 1) * s > iconStrip.getHeight())
        return;

    g.setColour (getIconColour (shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.drawImage (iconStrip, 1, 1, getWidth() - 2, getHeight() - 2, 0, iconIndex * s, s, s, true);
}
