/*
 * Draws the preset button by hand: a rounded box, the button's text indented on the left, and a
 * filled triangle in a square at the right end. The button never takes the keyboard focus.
 */
#include "PresetButton.h"

#include "Palette.h"

PresetButton::PresetButton()
{
    // A click leaves the keyboard with the host: the button answers no keys.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

PresetButton::~PresetButton() = default;

void PresetButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    g.setColour (shouldDrawButtonAsHighlighted ? Palette::highlight : Palette::presetButton);
    g.fillRoundedRectangle (getLocalBounds().reduced (1).toFloat(), 4.0f);

    // The font is 80% of the height, capped at 16. A button 24 high gets 16.
    const float fontHeight = juce::jmin ((float) getHeight() * 0.8f, 16.0f);
    const juce::Font font (getLookAndFeel().withDefaultMetrics (juce::FontOptions (fontHeight, juce::Font::bold)));
    g.setFont (font);

    // Hover or press gives the brighter text colour. A disabled button keeps the plain colour at
    // half alpha.
    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
        g.setColour (Palette::presetTextOver);
    else
        g.setColour (Palette::presetText.withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));

    // The classic text-button indents, left-aligned; the name may run under the triangle.
    const int yIndent = juce::jmin (4, proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (getHeight(), getWidth()) / 2;
    const int indentCap = juce::roundToInt (font.getHeight() * 0.6f);
    // For a button 24 by 200: the corner size is 12, the cap is round(9.6) = 10, and the left
    // indent is min(10, 2 + 6) = 8. A side connected to a neighbour uses a quarter of the corner
    // size instead of a half.
    const int leftIndent = juce::jmin (indentCap, 2 + cornerSize / (isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (indentCap, 2 + cornerSize / (isConnectedOnRight() ? 4 : 2));
    const int textWidth = getWidth() - leftIndent - rightIndent;

    // A button too narrow for both indents draws no text.
    if (textWidth > 0)
        g.drawFittedText (getButtonText(), leftIndent, yIndent, textWidth, getHeight() - yIndent * 2,
                          juce::Justification::left, 2, 0.0f);

    g.setColour (shouldDrawButtonAsHighlighted ? Palette::text : Palette::icon);

    auto bounds = getLocalBounds();
    // The triangle's square is as wide as the smaller of the height and width, shrunk by 2 pixels
    // on each side.
    const auto zone = bounds.removeFromRight (juce::jmin (getHeight(), getWidth())).reduced (2);
    const float cx = (float) (zone.getX() + zone.getWidth() / 2);
    const float cy = (float) (zone.getY() + zone.getHeight() / 2);
    const float hh = (float) getHeight() * 0.5f;
    const float top = cy - hh * 0.25f;

    juce::Path triangle;
    // The triangle points down: its top edge is half the height wide, and its tip is 0.3 of the
    // height below that edge. At a height of 24, the top edge is 3 pixels above the centre and the
    // tip is 4.2 pixels below it.
    triangle.addTriangle (cx - hh * 0.5f, top, cx, top + hh * 0.6f, cx + hh * 0.5f, top);
    g.fillPath (triangle);
}
