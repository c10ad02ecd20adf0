#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The grip in the editor's bottom-right corner. It never resizes its target: dragging changes
// the desktop-wide scale factor (0.75 to 1.5) so the whole interface is drawn larger or
// smaller; on release it reports the factor then in force.
class CustomResizer : public juce::Component
{
public:
    static constexpr float minimumScale = 0.75f;
    static constexpr float maximumScale = 1.5f;

    // A null target leaves the grip inert except for the report on release.
    CustomResizer (juce::Component* target, std::function<void (float)> onResizeEnd);
    ~CustomResizer() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (float)> onResizeEnd;

private:
    juce::Component::SafePointer<juce::Component> target;
    juce::Rectangle<int> startBounds;
    float startScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomResizer)
};
