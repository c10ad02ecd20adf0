/*
 * Draws the label's text by copying cells from a strip of twelve equal glyph cells instead of
 * using a font. setDigitsImage derives the cell sizes from the strip, and setGhostText and
 * setWidthForDigits size the label from those sizes. paint lays a faint ghost pattern from left to
 * right, then the text from right to left. Call setDigitsImage first: before it every width is
 * zero and paint draws nothing.
 */
#include "DigitsLabel.h"

DigitsLabel::DigitsLabel()
    : juce::Label (juce::String(), juce::String())
{
}

DigitsLabel::~DigitsLabel() = default;

void DigitsLabel::setDigitsImage (const juce::Image& strip)
{
    glyphStrip = strip;
    digitWidth = glyphStrip.getWidth() / 12;
    // A third of a cell, rounded up: a 20-pixel cell gives (20 + 2) / 3 = 7.
    dotWidth = (digitWidth + 2) / 3;
    glyphHeight = glyphStrip.getHeight();
}

void DigitsLabel::setGhostText (const juce::String& text)
{
    ghostText = text;

    int width = 0;
    // Only '8' and '.' take room, matching what paint draws for the ghost.
    for (auto p = ghostText.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '8')
            width += digitWidth;
        else if (c == '.')
            width += dotWidth;
    }

    setSize (width, glyphHeight);
}

void DigitsLabel::setWidthForDigits (int numDigits)
{
    setSize (numDigits * digitWidth, glyphHeight);
}

void DigitsLabel::paint (juce::Graphics& g)
{
    if (! glyphStrip.isValid())
        return;

    const int top = getBorderSize().getTop();
    const auto text = getText();

    // Glyphs keep the strip's own colours; the drawing colour only gives their opacity.
    const auto drawCell = [&] (int cell, int x, int width)
    {
        g.drawImage (glyphStrip, x, top, width, glyphHeight, cell * digitWidth, 0, width, glyphHeight, false);
    };

    // The ghost: every segment lit, faintly, so unlit positions still read as a display.
    g.setColour (juce::Colours::darkgrey.withAlpha (0.1f));
    int x = 0;
    for (auto p = ghostText.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '8')
        {
            drawCell (8, x, digitWidth);
            x += digitWidth;
        }
        else if (c == '.')
        {
            drawCell (11, x, dotWidth);
            x += dotWidth;
        }
    }

    // The text, right-aligned, from its last character back.
    g.setColour (juce::Colours::white);
    int r = getWidth() - getBorderSize().getRight();
    // Each glyph is placed left of the previous one, so the text ends flush with the right border.
    for (int i = text.length(); --i >= 0;)
    {
        const auto c = text[i];
        if (c >= '0' && c <= '9')
        {
            r -= digitWidth;
            // The cell index is the digit's value, so '7' is copied from x = 7 * digitWidth in the
            // strip.
            drawCell ((int) (c - '0'), r, digitWidth);
        }
        else if (c == '-')
        {
            r -= digitWidth;
            drawCell (10, r, digitWidth);
        }
        else if (c == '.')
        {
            r -= dotWidth;
            drawCell (11, r, dotWidth);
        }
    }
}
