/*
 * Sizes and places a value bubble under its knob whenever its text changes, and draws it at the
 * opacity the timer drives. A bubble stays steady while its opacity is -1. Once it has been given
 * a hold time, the timer counts that down, then lowers the opacity on each tick until the owner's
 * callback deletes the bubble.
 */
#include "PopupBubbleComponent.h"

#include "Palette.h"

#include <cmath>

PopupBubbleComponent::PopupBubbleComponent (juce::Slider& ownerSlider, bool onDesktop,
                                            std::function<void()> fadedOut)
    : owner (ownerSlider),
      font (ownerSlider.getLookAndFeel().getSliderPopupFont (ownerSlider)),
      onFadedOut (std::move (fadedOut))
{
    // On the desktop the bubble is not inside the editor's scaled tree: give its text the
    // size the knob's own drawing has on screen.
    if (onDesktop)
        fontScale = juce::Component::getApproximateScaleFactorForComponent (owner.getParentComponent());

    font.setHeight (font.getHeight() * fontScale);

    setAlwaysOnTop (true);
    // Uses the knob's look-and-feel. The destructor releases it again.
    setLookAndFeel (&owner.getLookAndFeel());
    startTimerHz (30);
}

PopupBubbleComponent::~PopupBubbleComponent()
{
    setLookAndFeel (nullptr);
}

void PopupBubbleComponent::setText (const juce::String& newText)
{
    text = newText;

    // Maps the knob's screen rectangle back through the bubble's own transform. Floor and ceil
    // round outward, so the knob's edges cover whole pixels.
    const auto screen = owner.getScreenBounds().toFloat().transformedBy (getTransform().inverted());
    const int knobLeft = (int) std::floor (screen.getX());
    const int knobRight = (int) std::ceil (screen.getRight());
    const int knobBottom = (int) std::ceil (screen.getBottom());

    int w = 0, h = 0;
    getContentSize (w, h);
    contentArea = { 0, 0, w, h };

    // The bubble is centred under the knob, 4 pixels below it. For example, a knob from x 100 to
    // 164 with a bubble 40 wide gives x = 100 + 32 - 20 = 112.
    setBounds (knobLeft + (knobRight - knobLeft) / 2 - w / 2, knobBottom + 4, w, h);
    repaint();
}

void PopupBubbleComponent::setFadeTime (int milliseconds)
{
    fadeTime = milliseconds;
}

void PopupBubbleComponent::setHoldTime (int milliseconds)
{
    holdTime = milliseconds;
}

void PopupBubbleComponent::resetFade()
{
    opacity = -1.0f;
    holdTime = 0;
    repaint();
}

void PopupBubbleComponent::getContentSize (int& width, int& height)
{
    // One line whatever the length: the bubble grows with its text.
    width = juce::GlyphArrangement::getStringWidthInt (font, text) + 18;
    // A 14-pixel font gives a bubble 21 pixels high.
    height = (int) (font.getHeight() * 1.5f);
}

void PopupBubbleComponent::paint (juce::Graphics& g)
{
    // An opacity of -1 means steady, so the bubble is drawn fully opaque.
    const float a = opacity >= 0.0f ? opacity : 1.0f;
    const auto r = getLocalBounds().toFloat();

    g.setColour (Palette::bubbleBackground.withAlpha (a * 0.8f));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (Palette::bubbleOutline.withAlpha (a));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    // Clips to the content area and moves the origin there, so paintContent draws in the content's
    // own coordinates.
    g.reduceClipRegion (contentArea);
    g.setOrigin (contentArea.getPosition());
    paintContent (g, contentArea.getWidth(), contentArea.getHeight());
}

void PopupBubbleComponent::paintContent (juce::Graphics& g, int width, int height)
{
    const float a = opacity >= 0.0f ? opacity : 1.0f;
    g.setFont (font);
    g.setColour (Palette::bubbleText.withAlpha (a));
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1);
}

void PopupBubbleComponent::timerCallback()
{
    const int period = getTimerInterval();

    // A hold of 100 ms at 33 ms ticks goes 67, 34, 1, then -32. That tick sets the opacity to 1
    // and returns.
    if (holdTime > 0)
    {
        holdTime -= period;
        if (holdTime <= 0)
        {
            // Fully visible for this tick; the fade starts with the next one.
            opacity = 1.0f;
            holdTime = 0;
            return;
        }
    }

    // No hold has been given yet, so the bubble stays steady and there is nothing to fade.
    if (opacity < 0.0f)
        return;

    // At 33 ms ticks and the default 200 ms fade, each tick removes about 0.165 of the opacity, so
    // the fade takes about 7 ticks.
    opacity -= (float) period / (float) fadeTime;

    if (opacity > 0.0f)
        repaint();
    else if (onFadedOut)
        onFadedOut(); // the owner deletes this bubble here: nothing may follow
}
