/*
 * Holds a switch and its caption image; setLabelImage places the two for one of four layouts and
 * sizes the container to just enclose both.
 */
#include "ToggleSwitchButtonContainer.h"

ToggleSwitchButtonContainer::ToggleSwitchButtonContainer()
    : caption (juce::String())
{
    // The caption is added after the switch, so it is drawn in front where the two overlap.
    addAndMakeVisible (button);
    addAndMakeVisible (caption);
}

ToggleSwitchButtonContainer::~ToggleSwitchButtonContainer() = default;

void ToggleSwitchButtonContainer::paint (juce::Graphics&)
{
}

void ToggleSwitchButtonContainer::setLabelImage (const juce::Image& image, int layout)
{
    caption.setImage (image, juce::RectanglePlacement::centred);
    caption.setSize (image.getWidth(), image.getHeight());

    const int sw = button.getWidth(), sh = button.getHeight();
    const int lw = caption.getWidth(), lh = caption.getHeight();
    // Centres along the shared axis use the larger size, rounded up: a 44-wide switch over a
    // 61-wide caption both centre at x 31.
    const int maxW = juce::jmax (sw, lw);
    const int maxH = juce::jmax (sh, lh);
    // Beside the switch the caption is centred on it; one taller than the switch sets the
    // container's height and starts at its top, so it is never cut off.
    const int besideY = (maxH - lh) / 2;

    switch (layout)
    {
        case captionAbove:
            // Above: the caption runs from y 0 to lh, the switch starts right under it, and the
            // container ends at the switch's bottom.
            button.setCentrePosition ((maxW + 1) / 2, lh + (sh + 1) / 2);
            caption.setCentrePosition ((maxW + 1) / 2, (lh + 1) / 2);
            setSize (maxW, button.getBottom());
            break;

        case captionBelow:
            button.setCentrePosition ((maxW + 1) / 2, (sh + 1) / 2);
            caption.setCentrePosition ((maxW + 1) / 2, button.getBottom() + (lh + 1) / 2);
            setSize (maxW, caption.getBottom());
            break;

        case captionRight:
            button.setCentrePosition ((sw + 1) / 2, (maxH + 1) / 2);
            // Beside: the container is as wide as switch and caption together and as tall as the
            // taller of the two.
            caption.setTopLeftPosition (button.getRight(), besideY);
            setSize (caption.getRight(), maxH);
            break;

        case captionLeft:
            button.setCentrePosition (lw + (sw + 1) / 2, (maxH + 1) / 2);
            caption.setTopRightPosition (button.getX(), besideY);
            setSize (button.getRight(), maxH);
            break;

        // Any other code keeps the earlier arrangement and size, although the caption image and
        // its size have already changed.
        default:
            break;
    }
}
