#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A knob's value bubble: a rounded box with the value text just below the knob. It stays
// fully visible until the knob gives it a hold time, then counts the hold down and fades out
// at 30 Hz; when transparent it calls onFadedOut, in which the knob deletes it.
class PopupBubbleComponent : public juce::BubbleComponent,
                             private juce::Timer
{
public:
    // onDesktop: the owner puts the bubble on the desktop as a window of its own; its text is
    // then scaled like the knob's own (scaled) drawing.
    PopupBubbleComponent (juce::Slider& owner, bool onDesktop, std::function<void()> onFadedOut);
    ~PopupBubbleComponent() override;

    // New text: resizes the bubble to fit it on one line and centres it under the knob.
    void setText (const juce::String& newText);
    void setFadeTime (int milliseconds);
    void setHoldTime (int milliseconds);
    // Back to steady: fully opaque, no countdown.
    void resetFade();

    void paint (juce::Graphics&) override;

    // One tick of the 30 Hz countdown and fade (what the bubble's timer calls).
    void timerCallback() override;

    const juce::String& getText() const noexcept { return text; }
    // -1 while steady, else the current opacity of a fading bubble.
    float getOpacity() const noexcept { return opacity; }
    int getHoldTime() const noexcept { return holdTime; }
    const juce::Font& getFont() const noexcept { return font; }

protected:
    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics&, int width, int height) override;

private:
    juce::Slider& owner;
    juce::Font font;
    juce::String text;
    juce::Rectangle<int> contentArea;
    float fontScale = 1.0f;
    int fadeTime = 200;
    float opacity = -1.0f;
    int holdTime = 0;
    std::function<void()> onFadedOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupBubbleComponent)
};
