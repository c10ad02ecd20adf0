#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A label that draws its text as glyphs copied from a digit strip (one row of 12 cells: 0-9,
// minus, point; the point takes only a third of its cell), right-aligned, over a faint ghost
// of all-segments-lit eights so unlit positions still read as a display. Only digits, "-" and
// "." are drawn; anything else takes no room.
class DigitsLabel : public juce::Label
{
public:
    DigitsLabel();
    ~DigitsLabel() override;

    void paint (juce::Graphics& g) override;

    void setDigitsImage (const juce::Image& strip);

    // Sets the ghost pattern and sizes the label to it.
    void setGhostText (const juce::String& text);

    void setWidthForDigits (int numDigits);

private:
    juce::Image glyphStrip;
    int digitWidth = 0;
    int dotWidth = 0;
    int glyphHeight = 0;
    juce::String ghostText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DigitsLabel)
};
