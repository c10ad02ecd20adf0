/*
 * Builds the readout from an embedded background plate and two digit labels, and fills the labels
 * from setValues. The plate's image sets the size of the whole component.
 */
#include "PitchDisplay.h"

#include "BinaryData.h"

PitchDisplay::PitchDisplay()
    : background (juce::String())
{
    // The plate's size becomes the component's size at the end of the constructor.
    const auto plate = juce::ImageCache::getFromMemory (BinaryData::displayBackground_png, BinaryData::displayBackground_pngSize);
    background.setImage (plate, juce::RectanglePlacement::centred);
    background.setBounds (0, 0, plate.getWidth(), plate.getHeight());

    ratioLabel.setBorderSize ({ 0, 0, 0, 0 });
    centsLabel.setBorderSize ({ 0, 0, 0, 0 });

    ratioLabel.setDigitsImage (juce::ImageCache::getFromMemory (BinaryData::digitsred32_png, BinaryData::digitsred32_pngSize));
    centsLabel.setDigitsImage (juce::ImageCache::getFromMemory (BinaryData::digitsred26_png, BinaryData::digitsred26_pngSize));

    // The background goes in first so that it sits behind both labels.
    addAndMakeVisible (background);
    addAndMakeVisible (centsLabel);
    addAndMakeVisible (ratioLabel);

    ratioLabel.setGhostText ("8.888");
    centsLabel.setGhostText ("88888");

    ratioLabel.setTopLeftPosition (ratioLabelPosition);
    // The rows are right-aligned with each other.
    centsLabel.setTopLeftPosition (ratioLabel.getRight() - centsLabel.getWidth(), ratioLabel.getBottom() + rowGap);

    setSize (plate.getWidth(), plate.getHeight());
}

PitchDisplay::~PitchDisplay() = default;

// Nothing is drawn here: the plate image covers the whole area.
void PitchDisplay::paint (juce::Graphics&)
{
}

void PitchDisplay::setValues (int cents, float ratio)
{
    // Label::setText repaints only when the text changes.
    ratioLabel.setText (active ? juce::String (ratio, 3) : juce::String(), juce::dontSendNotification);
    centsLabel.setText (active ? juce::String (cents) : juce::String(), juce::dontSendNotification);
}
