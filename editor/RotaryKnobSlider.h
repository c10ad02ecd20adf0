#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PopupBubbleComponent;

// Every rotary control of the editor: a slider drawn from a film strip of 128 pre-rendered
// positions (frame 0, the minimum, at the top). It shows its value in its own fading bubble
// while hovered or dragged, hides the pointer during a drag and puts it back where the press
// happened, so the knob feels like turning a real one rather than chasing the pointer.
class RotaryKnobSlider : public juce::Slider
{
public:
    RotaryKnobSlider();
    ~RotaryKnobSlider() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // Sizes the knob to a square of the strip's width.
    void setImages (const juce::Image& filmStrip, const juce::Image& backImage);

    // Null (the default) puts the bubble on the desktop as a window of its own.
    void setBubbleParent (juce::Component* parent);

    void showPopupBubble();
    void updateBubbleText();
    void hidePopupBubble();

private:
    juce::Image filmStrip;
    juce::Image backImage;
    juce::Point<int> pressPosition;
    std::unique_ptr<PopupBubbleComponent> bubble;
    juce::Component* bubbleParent = nullptr;
    double lastBubbleTime = 0.0;
    int hoverHold = 2000;
    int releaseHold = 100;
    int fadeTime = 250;
    int hoverGap = 50;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryKnobSlider)
};
