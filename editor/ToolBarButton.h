#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A small square toolbar button showing one 30 x 30 icon of the toolbar strip (15 icons
// stacked top to bottom), filled with a colour for its state. "Active" marks the comparison
// slot in use.
class ToolBarButton : public juce::Button
{
public:
    static constexpr int numIcons = 15;

    ToolBarButton();
    ~ToolBarButton() override;

    void setIconIndex (int newIndex);
    void setActive (bool shouldBeActive);

    int getIconIndex() const noexcept { return iconIndex; }
    bool isActive() const noexcept { return active; }

    // The colour the icon is filled with for the given state.
    juce::Colour getIconColour (bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) const;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Image iconStrip;
    int iconIndex = 0;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolBarButton)
};
