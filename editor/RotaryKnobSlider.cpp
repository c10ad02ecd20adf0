#include "RotaryKnobSlider.h"

#include "PopupBubbleComponent.h"

#include <cmath>

RotaryKnobSlider::RotaryKnobSlider()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);

    // A click on a knob leaves the keyboard with the host.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

RotaryKnobSlider::~RotaryKnobSlider()
{
    // A visible bubble is a desktop window: it must go with its knob.
    hidePopupBubble();
}

void RotaryKnobSlider::setImages (const juce::Image& newFilmStrip, const juce::Image& newBackImage)
{
    filmStrip = newFilmStrip;
    backImage = newBackImage;
    setSize (filmStrip.getWidth(), filmStrip.getWidth());
}

void RotaryKnobSlider::setBubbleParent (juce::Component* parent)
{
    bubbleParent = parent;
}

void RotaryKnobSlider::paint (juce::Graphics& g)
{
    if (! filmStrip.isValid())
        return;

    const int fw = filmStrip.getWidth();
    const int fh = filmStrip.getHeight() / 128;

    // A strip shorter than 128 rows has no frames to show.
    if (fh <= 0)
        return;

    // Frame 0 only at the very minimum: any value above it already moves the knob.
    // A range the mapping cannot place (a delay knob whose maximum is not above 500 ms) gives
    // a proportion outside 0..1 or none at all; the frame stays within the strip.
    double p = valueToProportionOfLength (getValue());
    if (! std::isfinite (p))
        p = 0.0;
    const int frame = (int) std::ceil (juce::jlimit (0.0, 1.0, p) * 127.0);

    const int x = (getWidth() - fw) / 2;
    const int y = (getHeight() - fh) / 2;

    if (backImage.isValid())
        g.drawImage (backImage, x, y, backImage.getWidth(), backImage.getHeight(),
                     0, 0, backImage.getWidth(), backImage.getHeight());

    g.drawImage (filmStrip, x, y, fw, fh, 0, frame * fh, fw, fh, false);
}

void RotaryKnobSlider::showPopupBubble()
{
    if (bubble != nullptr)
        return;

    bubble = std::make_unique<PopupBubbleComponent> (*this, bubbleParent == nullptr, [this] { hidePopupBubble(); });

    if (bubbleParent != nullptr)
        bubbleParent->addChildComponent (*bubble);
    else
        bubble->addToDesktop (juce::ComponentPeer::windowIsTemporary
                                  | juce::ComponentPeer::windowIgnoresMouseClicks
                                  | juce::ComponentPeer::windowIgnoresKeyPresses,
                              nullptr);

    updateBubbleText();
    bubble->setFadeTime (fadeTime);
    bubble->setVisible (true);
}

void RotaryKnobSlider::updateBubbleText()
{
    if (bubble != nullptr)
        bubble->setText (getTextFromValue (getValue()));
}

void RotaryKnobSlider::hidePopupBubble()
{
    bubble.reset();
    lastBubbleTime = juce::Time::getMillisecondCounterHiRes();
}

void RotaryKnobSlider::mouseMove (const juce::MouseEvent&)
{
    const double now = juce::Time::getMillisecondCounterHiRes();

    // Right after a bubble faded out, a small twitch of the mouse should not bring it back.
    if (now - lastBubbleTime <= hoverGap)
        return;

    if (! isMouseOver (true))
        return;

    if (bubble == nullptr)
        showPopupBubble();

    if (bubble != nullptr)
        bubble->setHoldTime (hoverHold);
}

void RotaryKnobSlider::mouseExit (const juce::MouseEvent&)
{
    if (bubble != nullptr)
        bubble->setHoldTime (releaseHold);
}

void RotaryKnobSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    setMouseCursor (juce::MouseCursor::NoCursor);
    pressPosition = juce::Desktop::getMousePosition();

    if (isEnabled())
    {
        showPopupBubble();

        // A bubble that was already fading comes back in full for the whole drag.
        if (bubble != nullptr)
            bubble->resetFade();
    }
}

void RotaryKnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    juce::Slider::mouseDrag (e);
    updateBubbleText();
}

void RotaryKnobSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);

    // Wherever the velocity drag left the pointer, it reappears where the user grabbed the knob.
    juce::Desktop::setMousePosition (pressPosition);
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (isEnabled() && bubble != nullptr)
        bubble->setHoldTime (releaseHold);
}
