/*
 * Draws the editor's text buttons, alert boxes, text editors, bubbles, popup menus, tooltips and
 * corner resizer in Palette colours. The constructor sets a few colour ids for code that reads
 * them. Every font comes from makeFont, which applies this look-and-feel's default metrics. Button
 * text is drawn inside an area that classicTextArea computes from the same font getTextButtonFont
 * returns. Alert windows are built by LookAndFeel_V2 and painted by drawAlertBox, whose offsets
 * come from getAlertWindowButtonHeight. getIdealPopupMenuItemSize caps the font by the same 1.3
 * ratio that drawPopupMenuItem uses, so measured and drawn items agree.
 */
#include "MainLookAndFeel.h"

#include "Palette.h"

namespace
{
// Wrapping the options with withDefaultMetrics gives every font here the metrics this
// look-and-feel chooses.
juce::Font makeFont (const juce::LookAndFeel& lf, float height, int styleFlags)
{
    return juce::Font (lf.withDefaultMetrics (juce::FontOptions (height, styleFlags)));
}

// The classic text-button text area: indents that grow with the font up to the rounded end.
juce::Rectangle<int> classicTextArea (const juce::TextButton& button, const juce::Font& font)
{
    // Example for a 100 x 24 button with a 16 px font: yIndent = min(4, 7) = 4, cornerSize = 12
    // and fontHeight = 10. Both side indents are min(10, 2 + 6) = 8, so the area is (8, 4, 84,
    // 16). A side connected to a neighbour uses a quarter of the corner instead of a half.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    return { leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent, button.getHeight() - yIndent * 2 };
}
} // namespace

MainLookAndFeel::MainLookAndFeel()
{
    setColour (juce::TextButton::buttonOnColourId, Palette::button);
    setColour (juce::TextButton::buttonColourId, Palette::button);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
    setColour (juce::TextEditor::textColourId, Palette::textEditorText);
    setColour (juce::TextEditor::highlightedTextColourId, Palette::textEditorHighlightedText);
    setColour (juce::TextEditor::highlightColourId, Palette::textEditorHighlight);
    setColour (juce::Label::textColourId, Palette::text);
}

MainLookAndFeel::~MainLookAndFeel() = default;

// The passed colour and the down state are ignored; only hovering changes the fill. The outline is
// 1 px with 8 px corners.
void MainLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool shouldDrawButtonAsHighlighted, bool)
{
    const auto r = button.getLocalBounds().toFloat();
    g.setColour (shouldDrawButtonAsHighlighted ? Palette::buttonOver : Palette::button);
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (r, 8.0f, 1.0f);
}

juce::Font MainLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font is 80% of the button height, capped at 16 px: a 15 px button gets 12 px, a 30 px
    // button gets 16 px.
    return makeFont (*this, juce::jmin ((float) buttonHeight * 0.8f, 16.0f), juce::Font::plain);
}

void MainLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The same font the indents are measured from, so the text area and the drawn text agree.
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    // A toggled-on button's text is in the accent colour, and a disabled one's at half alpha.
    g.setColour ((button.getToggleState() ? Palette::accent : Palette::buttonText)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto area = classicTextArea (button, font);
    // When the indents leave no width, as on a very narrow button, nothing is drawn.
    if (area.getWidth() > 0)
        g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 2, 0.0f);
}

juce::AlertWindow* MainLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                       const juce::String& button1, const juce::String& button2,
                                                       const juce::String& button3, juce::MessageBoxIconType iconType,
                                                       int numButtons, juce::Component* associatedComponent)
{
    // The plain window: no enlargement or button shift of the newer look.
    return juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                    numButtons, associatedComponent);
}

void MainLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                    const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // Half the fixed 30 px button height, so 15 px: the icon and the text both start this far
    // below the text area's top.
    const int half = getAlertWindowButtonHeight() / 2;

    g.setColour (Palette::windowBackground);
    g.fillRect (alert.getLocalBounds());

    int iconSpace = 0;
    const auto iconType = alert.getAlertType();

    if (iconType != juce::MessageBoxIconType::NoIcon)
    {
        // The 50 x 50 icon box sits 15 px in from the text area's left edge.
        const juce::Rectangle<float> box ((float) (textArea.getX() + 15), (float) (textArea.getY() + half), 50.0f, 50.0f);

        juce::Path icon;
        juce::Colour colour;
        juce::String glyph;
        // The bold 50 px font is the default for the round icons. The warning icon swaps it below.
        juce::Font font = makeFont (*this, 50.0f, juce::Font::bold);
        auto justification = juce::Justification::centred;

        if (iconType == juce::MessageBoxIconType::WarningIcon)
        {
            juce::Path triangle;
            // Apex at the top centre, base along the box's bottom edge.
            triangle.addTriangle (box.getX() + 25.0f, box.getY(),
                                  box.getX() + 50.0f, box.getY() + 50.0f,
                                  box.getX(), box.getY() + 50.0f);
            icon = triangle.createPathWithRoundedCorners (8.0f);
            colour = Palette::warningIcon;
            glyph = "!";
            // A smaller glyph, aligned to the bottom, so the "!" sits in the triangle's wide lower
            // part.
            font = makeFont (*this, 42.5f, juce::Font::bold);
            justification = juce::Justification::centredBottom;
        }
        else
        {
            icon.addEllipse (box);
            colour = Palette::infoIcon;
            // "i" for the info icon; any other type that is neither warning nor info gets "?".
            glyph = iconType == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        }

        juce::GlyphArrangement ga;
        ga.addFittedText (font, glyph, box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification, 0);
        // The glyph's outline is appended to the icon shape so both fill in one pass.
        ga.createPath (icon);

        // Even-odd filling cuts the glyph out of the shape: the background shows through it.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);

        // The text is shifted 80 px right only when an icon was drawn; without one it uses the
        // full width.
        iconSpace = 80;
    }

    g.setColour (Palette::text);
    textLayout.draw (g, juce::Rectangle<int> (textArea.getX() + iconSpace, textArea.getY() + half,
                                              textArea.getWidth() - iconSpace, textArea.getHeight() - half)
                            .toFloat());
}

int MainLookAndFeel::getAlertWindowButtonHeight()
{
    // Also sets the 15 px top offset in drawAlertBox.
    return 30;
}

void MainLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    g.setColour (Palette::textEditorBackground);
    // Inset 1 px with 4 px corners, the same shape the outline below strokes, so fill and outline
    // line up.
    g.fillRoundedRectangle (editor.getLocalBounds().reduced (1).toFloat(), 4.0f);
}

void MainLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    // Disabled editors get no outline at all.
    if (! editor.isEnabled())
        return;

    // The focus colour shows only when the editor or a child holds focus and the text can be
    // edited.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (focused ? Palette::textEditorFocus : Palette::textEditorOutline);
    g.drawRoundedRectangle (editor.getLocalBounds().reduced (1).toFloat(), 4.0f, 1.0f);
}

void MainLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                  const juce::Rectangle<float>& body)
{
    const juce::Rectangle<float> tipRect (tip.x, tip.y, 1.0f, 1.0f);
    // The tip becomes a 1 px rectangle so the union leaves addBubble room to reach it. With an
    // empty body, the area is just the tip.
    const auto maximumArea = body.isEmpty() ? tipRect : body.getUnion (tipRect);
    // The arrow base is at most 15 px and 20% of the smaller side: a 50 x 30 body gives min(15,
    // 10, 6) = 6.
    const float arrowBase = juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f);

    juce::Path p;
    // Inset by half a pixel so the 1 px stroke below stays within the body.
    p.addBubble (body.reduced (0.5f), maximumArea, tip, 5.0f, arrowBase);

    g.setColour (Palette::background.withAlpha (0.7f));
    g.fillPath (p);
    g.setColour (Palette::outline);
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

void MainLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Palette::background);
    g.setColour (Palette::outline);
    g.drawRect (0, 0, width, height, 1);
}

void MainLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                         bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                         bool hasSubMenu, const juce::String& text,
                                         const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                         const juce::Colour*)
{
    if (isSeparator)
    {
        // A separator is one 1 px line, 5 px in from each side, at the vertical middle: for an 11
        // px row, 5 rows are skipped.
        auto r = area.reduced (5, 0);
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (Palette::menuText.withAlpha (0.5f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto r = area.reduced (1);
    auto textColour = Palette::menuText;
    auto markColour = Palette::icon;

    // Only an active item takes the highlight box; an inactive hovered item keeps its plain,
    // half-faded look.
    if (isHighlighted && isActive)
    {
        const auto box = r.reduced (2, 0).toFloat();
        g.setColour (Palette::highlight);
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (Palette::outline);
        g.drawRoundedRectangle (box, 4.0f, 1.0f);
        textColour = Palette::text;
        markColour = Palette::text;
    }
    else
    {
        textColour = textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f);
    }

    // The horizontal inset is min(5, width / 20): a 60 px menu gets 3 px.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // The font is capped at row height / 1.3: a 26 px row allows 20 px.
    const float maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // A left column one font-height wide is reserved even without an icon or tick, so all item
    // texts start at the same x.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea,
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        // An extra half-height gap follows only a real icon.
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const float side = juce::jmin (iconArea.getWidth(), iconArea.getHeight());
        // The tick is a dot half the column's shorter side, centred in the column.
        const auto dot = juce::Rectangle<float> (side, side).withCentre (iconArea.getCentre()).reduced (side * 0.25f);
        g.setColour (Palette::accent);
        g.fillEllipse (dot);
    }

    // The text takes the full width: a long text runs under the sub-menu arrow.
    g.setColour (textColour);
    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (hasSubMenu)
    {
        g.setColour (markColour);
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        // The arrow's strip comes off r's right end after the text is drawn. It is 60% of the
        // ascent wide, with a triangle 0.6 times that deep.
        const float x = (float) r.removeFromRight ((int) arrowH).getX();
        const float cy = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.addTriangle (x, cy - arrowH * 0.5f, x + arrowH * 0.6f, cy, x, cy + arrowH * 0.5f);
        g.fillPath (arrow);
    }

    // r has already lost the arrow's strip, so the shortcut ends left of the arrow.
    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (markColour);
        auto f2 = font;
        f2.setHeight (f2.getHeight() * 0.75f);
        // The shortcut is drawn in a font 75% as tall and 95% as wide.
        f2.setHorizontalScale (0.95f);
        g.setFont (f2);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void MainLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont());
    g.setColour (Palette::menuText);
    // The header is inset 12 px on the left and 4 px on the right, and bottom-aligned within the
    // top 80% of the area.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

void MainLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const float h = (float) height;
    // Opaque at the menu's edge, fading toward the items.
    g.setGradientFill (juce::ColourGradient (Palette::background, 0.0f, isScrollUpArrow ? 0.0f : h,
                                             Palette::background.withAlpha (0.0f), 0.0f, isScrollUpArrow ? h : 0.0f,
                                             false));
    g.fillRect (0, 0, width, height);

    // The arrow is centred across the width, with a half-width of 30% of the height. An up arrow
    // has its base at 60% and its point at 30%; a down arrow is the reverse.
    const float hw = (float) width / 2.0f;
    const float arrowW = h * 0.3f;
    const float y1 = h * (isScrollUpArrow ? 0.6f : 0.3f);
    const float y2 = h * (isScrollUpArrow ? 0.3f : 0.6f);

    juce::Path p;
    p.addTriangle (hw - arrowW, y1, hw + arrowW, y1, hw, y2);
    g.setColour (Palette::text);
    g.fillPath (p);
}

void MainLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                 int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // A separator is 50 px wide and a tenth of the standard height, or 10 px when none is
        // given.
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    // The same 1.3 cap as drawPopupMenuItem, so the measured width fits the font that item is
    // drawn with.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
    // Twice the height is added to the text width, leaving room for the tick column and the
    // sub-menu arrow.
    idealWidth = juce::GlyphArrangement::getStringWidthInt (font, text) + idealHeight * 2;
}

juce::Font MainLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    // Slider value popups always use an 18 px plain font, whatever the slider.
    return makeFont (*this, 18.0f, juce::Font::plain);
}

void MainLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // A flat fill with a 1 px border.
    g.setColour (Palette::tooltipBackground);
    g.fillRect (0, 0, width, height);
    g.setColour (Palette::tooltipOutline);
    g.drawRect (0, 0, width, height, 1);

    // JUCE sizes the window for bold text, so the plain text always fits.
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, makeFont (*this, 13.0f, juce::Font::plain), Palette::tooltipText);

    juce::TextLayout layout;
    // Lines are balanced in length and wrap at 400 px at most.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    layout.draw (g, juce::Rectangle<float> ((float) width, (float) height));
}

void MainLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    const float fw = (float) w;
    const float fh = (float) h;
    // Line thickness is 5% of the shorter side. The loop runs for i = 0, 0.15, up to 0.9, giving
    // seven white and black pairs. Each pair runs from the bottom edge to the right edge, and
    // lines nearer the corner are more opaque; the first, at alpha 0, is invisible.
    const float t = juce::jmin (fw, fh) * 0.05f;

    for (float i = 0.0f; i < 1.0f; i += 0.15f)
    {
        g.setColour (juce::Colours::white.withAlpha (i * 0.5f));
        g.drawLine (fw * i, fh + 1.0f, fw + 1.0f, fh * i, t);
        g.setColour (juce::Colours::black.withAlpha (i * 0.5f));
        g.drawLine (fw * i + t, fh + 1.0f, fw + 1.0f, fh * i + t, t);
    }
}
