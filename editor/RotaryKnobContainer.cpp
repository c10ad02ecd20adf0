#include "RotaryKnobContainer.h"

#include "BinaryData.h"

RotaryKnobContainerBase::RotaryKnobContainerBase()
    : ring (juce::String()), shadow (juce::String())
{
}

RotaryKnobContainerBase::~RotaryKnobContainerBase() = default;

void RotaryKnobContainerBase::paint (juce::Graphics&)
{
    // The panel's background shows around the ring.
}

void RotaryKnobContainerBase::setupKnob (bool big)
{
    auto& knob = getRotaryKnobSlider();

    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 50, 15);
    // The knob's own bubble replaces JUCE's value pop-up.
    knob.setPopupDisplayEnabled (false, false, nullptr, 2000);
    // Null while the container is being built, so the bubble is a desktop window: it may then
    // reach outside the (scaled) panel.
    knob.setBubbleParent (getParentComponent());
    knob.setVelocityBasedMode (true);
    knob.setVelocityModeParameters (1.0, 1, (double) 0.05f, true, juce::ModifierKeys::ctrlAltCommandModifiers);

    const auto filmStrip = big ? juce::ImageCache::getFromMemory (BinaryData::knob96_png, BinaryData::knob96_pngSize)
                               : juce::ImageCache::getFromMemory (BinaryData::newknob64_png, BinaryData::newknob64_pngSize);
    const auto shadowImage = big ? juce::ImageCache::getFromMemory (BinaryData::shadow96_png, BinaryData::shadow96_pngSize)
                                 : juce::ImageCache::getFromMemory (BinaryData::shadow64_png, BinaryData::shadow64_pngSize);

    knob.setImages (filmStrip, juce::Image());

    shadow.setImage (shadowImage, juce::RectanglePlacement::centred);
    shadow.setBounds (0, 0, shadowImage.getWidth(), shadowImage.getHeight());
    shadow.setTopLeftPosition (knob.getPosition());

    addAndMakeVisible (ring);
    addAndMakeVisible (shadow);
    addAndMakeVisible (knob);

    setSize (knob.getWidth(), knob.getHeight());
}

void RotaryKnobContainerBase::setRingImage (const juce::Image& image)
{
    ring.setImage (image, juce::RectanglePlacement::centred);
    ring.setBounds (0, 0, image.getWidth(), image.getHeight());

    setSize (ring.getWidth(), ring.getHeight());

    auto& knob = getRotaryKnobSlider();
    knob.setCentrePosition (ring.getX() + ring.getWidth() / 2, ring.getY() + ring.getHeight() / 2);

    // The shadow shares the knob's top-left and falls down and to the right.
    shadow.setTopLeftPosition (knob.getPosition());
}

juce::Point<int> RotaryKnobContainerBase::getCentreInParent() const
{
    return { getX() + getWidth() / 2, getY() + getHeight() / 2 };
}
