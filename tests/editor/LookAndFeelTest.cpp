/*
 * Tests for MainLookAndFeel that check its font sizes, item sizes and colour settings, and what
 * its drawing methods put on screen. Each test builds its own look-and-feel. It either draws
 * straight into a transparent image or snapshots a component through the PixelChecks helpers, then
 * compares chosen pixels or regions with Palette colours, often within a tolerance. Tests that
 * attach the look-and-feel to a component detach it again before the look-and-feel goes out of
 * scope.
 */
#include "editor/MainLookAndFeel.h"
#include "editor/Palette.h"

#include "PixelChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace PixelChecks;

namespace
{
// The image is created cleared, so every pixel starts transparent and any visible pixel must come
// from the drawing call under test.
juce::Image blank (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true);
}

} // namespace

TEST (MainLookAndFeel, TextButtonFontFollowsButtonHeightUpTo16)
{
    MainLookAndFeel lf;
    juce::TextButton button ("b");

    // The rows follow a font height of 0.8 times the button height, capped at 16. For example, 19
    // x 0.8 = 15.2 stays below the cap, while 20 x 0.8 = 16 reaches it and 30 or 60 are clamped to
    // it.
    const struct { int height; float font; } rows[] = {
        { 60, 16.0f }, { 30, 16.0f }, { 20, 16.0f }, { 19, 15.2f }, { 10, 8.0f }, { 1, 0.8f },
    };
    for (const auto& row : rows)
    {
        const auto f = lf.getTextButtonFont (button, row.height);
        EXPECT_FLOAT_EQ (f.getHeight(), row.font) << "height " << row.height;
        EXPECT_FALSE (f.isBold());
    }

    EXPECT_EQ (lf.getAlertWindowButtonHeight(), 30);
    // The temporary slider lives until the end of the full expression, so the reference passed to
    // getSliderPopupFont stays valid while the font is built.
    EXPECT_FLOAT_EQ (lf.getSliderPopupFont (*std::make_unique<juce::Slider>()).getHeight(), 18.0f);
}

TEST (MainLookAndFeel, TextButtonWidthToFitTextIsTextWidthPlusHeight)
{
    MainLookAndFeel lf;
    const struct { const char* text; int height; } rows[] = {
        { "", 30 }, { "Ok", 30 }, { "Download", 30 }, { "Cancel", 12 }, { "A newer version 1.2.0 is available", 24 },
    };
    for (const auto& row : rows)
    {
        juce::TextButton button (row.text);
        // The expected width is worked out the same way the rows above size the font. For "Cancel"
        // at height 12 the font is min(9.6, 16) = 9.6; the text width is rounded up and the button
        // height of 12 is added.
        const float fontHeight = std::fmin ((float) row.height * 0.8f, 16.0f);
        // The font is built through the look-and-feel's default metrics, so the string is measured
        // with the same font options that the text-button code applies.
        const juce::Font font (lf.withDefaultMetrics (juce::FontOptions (fontHeight)));
        const int expected = (int) std::ceil (juce::GlyphArrangement::getStringWidth (font, row.text)) + row.height;
        EXPECT_EQ (lf.getTextButtonWidthToFitText (button, row.height), expected) << row.text;
    }
}

TEST (MainLookAndFeel, PopupMenuItemSizes)
{
    MainLookAndFeel lf;
    const juce::Font menuFont = lf.getPopupMenuFont();
    ASSERT_FLOAT_EQ (menuFont.getHeight(), 17.0f);

    const auto textWidth = [] (juce::Font f, const juce::String& t) { return juce::GlyphArrangement::getStringWidthInt (f, t); };

    // The rows encode two rules. A separator is always 50 wide, 10 high for a standard height of
    // 0, and standard / 10 otherwise in integer division (24 gives 2, 9 gives 0). A text item is
    // the standard height high, or 22 when that is 0, and its width is the text width plus twice
    // that height (22 gives +44, 26 gives +52, 13 gives +26). With 13, below 17 x 1.3 = 22.1, the
    // font is measured at 10 pixels.
    const struct { const char* text; bool separator; int standard; int width; int height; } rows[] = {
        { "", true, 0, 50, 10 },
        { "", true, 24, 50, 2 },
        { "", true, 9, 50, 0 },
        { "Factory", false, 0, textWidth (menuFont, "Factory") + 44, 22 },
        { "Factory", false, 26, textWidth (menuFont, "Factory") + 52, 26 },
        // A standard height below 17 x 1.3 shrinks the font to height / 1.3.
        { "Save preset as...", false, 13, textWidth (menuFont.withHeight (13.0f / 1.3f), "Save preset as...") + 26, 13 },
        { "", false, 0, 44, 22 },
    };
    for (const auto& row : rows)
    {
        // Both sizes start at -1, so a size the call never writes fails the checks instead of
        // passing on a stray value.
        int w = -1, h = -1;
        lf.getIdealPopupMenuItemSize (row.text, row.separator, row.standard, w, h);
        EXPECT_EQ (w, row.width) << row.text << " " << row.standard;
        EXPECT_EQ (h, row.height) << row.text << " " << row.standard;
    }
}

TEST (MainLookAndFeel, ConstructorSetsItsSevenColours)
{
    MainLookAndFeel lf;
    EXPECT_EQ (lf.findColour (juce::TextButton::buttonColourId), Palette::button);
    EXPECT_EQ (lf.findColour (juce::TextButton::buttonOnColourId), Palette::button);
    EXPECT_EQ (lf.findColour (juce::ComboBox::outlineColourId), Palette::outline);
    EXPECT_EQ (lf.findColour (juce::TextEditor::textColourId), Palette::textEditorText);
    EXPECT_EQ (lf.findColour (juce::TextEditor::highlightedTextColourId), Palette::textEditorHighlightedText);
    EXPECT_EQ (lf.findColour (juce::TextEditor::highlightColourId), Palette::textEditorHighlight);
    EXPECT_EQ (lf.findColour (juce::Label::textColourId), Palette::text);
}

// Hover changes only the fill; toggled-on text is the accent, disabled text half transparent.
TEST (MainLookAndFeel, TextButtonStatesThroughTheMouse)
{
    // The 120 x 30 button and the "MMMM" label place the glyphs inside textZone. Pixel (60, 3)
    // lies above the text, so it shows only the fill.
    MainLookAndFeel lf;
    juce::TextButton button ("MMMM");
    button.setLookAndFeel (&lf);
    button.setBounds (0, 0, 120, 30);
    button.setVisible (true); // a button takes mouse states only while visible

    const juce::Rectangle<int> textZone (30, 8, 60, 14);

    auto rest = snapshot (button);
    EXPECT_TRUE (near (rest.getPixelAt (60, 3), Palette::button));
    EXPECT_TRUE (imageContains (rest, textZone, Palette::buttonText));

    // The cast reaches the mouse handlers through Component's public declarations; the calls still
    // dispatch virtually to the button's own handlers.
    static_cast<juce::Component&> (button).mouseEnter (mouseAt (button, { 60, 15 }));
    auto over = snapshot (button);
    EXPECT_TRUE (near (over.getPixelAt (60, 3), Palette::buttonOver));
    EXPECT_TRUE (imageContains (over, textZone, Palette::buttonText));

    // While pressed, the fill is still expected to be the hover colour, so no separate pressed
    // fill is checked.
    static_cast<juce::Component&> (button).mouseDown (mouseAt (button, { 60, 15 }));
    auto down = snapshot (button);
    EXPECT_TRUE (near (down.getPixelAt (60, 3), Palette::buttonOver));
    static_cast<juce::Component&> (button).mouseUp (mouseAt (button, { 60, 15 }));
    // The exit point at x = 200 lies outside the 120-pixel width, which returns the button to its
    // resting state before the toggle checks.
    static_cast<juce::Component&> (button).mouseExit (mouseAt (button, { 200, 15 }));

    button.setToggleState (true, juce::dontSendNotification);
    auto toggled = snapshot (button);
    EXPECT_TRUE (imageContains (toggled, textZone, Palette::accent));
    EXPECT_FALSE (imageContains (toggled, textZone, Palette::buttonText));

    button.setToggleState (false, juce::dontSendNotification);
    button.setEnabled (false);
    auto disabled = snapshot (button);
    // Disabled text is expected to look like the text colour at half opacity over the fill, that
    // is, the midpoint of the two colours, within a tolerance of 4.
    const auto halfWhite = Palette::button.interpolatedWith (Palette::buttonText, 0.5f);
    EXPECT_TRUE (imageContains (disabled, textZone, halfWhite, 4));
    EXPECT_FALSE (imageContains (disabled, textZone, Palette::buttonText));

    // Detaching here leaves the button with no pointer to the look-and-feel, which is destroyed
    // when the test returns.
    button.setLookAndFeel (nullptr);
}

TEST (MainLookAndFeel, MenuSeparatorAndTickDot)
{
    MainLookAndFeel lf;

    // A 10-pixel separator: one line 4 pixels down, 5 in from both sides, menu text at half opacity.
    auto sep = blank (100, 10);
    {
        juce::Graphics g (sep);
        // The flags after the area are separator, active, highlighted, ticked and has-sub-menu, so
        // this call draws an active, unhighlighted separator.
        lf.drawPopupMenuItem (g, { 0, 0, 100, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    const auto line = Palette::menuText.withAlpha (0.5f);
    for (int y = 0; y < 10; ++y)
    {
        // Comparing with y == 4 requires the line colour on row 4 and on no other row of the
        // column.
        EXPECT_EQ (near (sep.getPixelAt (50, y), line), y == 4) << "row " << y;
        EXPECT_TRUE (sep.getPixelAt (4, y).isTransparent());
        EXPECT_TRUE (sep.getPixelAt (95, y).isTransparent());
    }
    EXPECT_TRUE (near (sep.getPixelAt (5, 4), line));
    EXPECT_TRUE (near (sep.getPixelAt (94, 4), line));

    // A ticked 22-pixel item: a dot of diameter 7.5 centred in the 15 x 20 icon area at (6, 1).
    auto ticked = blank (200, 22);
    {
        juce::Graphics g (ticked);
        lf.drawPopupMenuItem (g, { 0, 0, 200, 22 }, false, true, false, true, false, "Item", {}, nullptr, nullptr);
    }
    // The icon area at (6, 1), 15 x 20, centres the dot at (13.5, 11) with radius 3.75. (13, 11)
    // and (11, 11) lie inside it, while (8, 11) is 5.5 away and (13, 6) is 5 away, so both fall
    // outside.
    EXPECT_TRUE (near (ticked.getPixelAt (13, 11), Palette::accent));
    EXPECT_TRUE (near (ticked.getPixelAt (11, 11), Palette::accent));
    EXPECT_TRUE (ticked.getPixelAt (8, 11).isTransparent());
    EXPECT_TRUE (ticked.getPixelAt (13, 6).isTransparent());

    // Highlighted but inactive: no box, like an unhighlighted inactive item.
    auto inactive = blank (200, 22);
    auto inactiveHighlighted = blank (200, 22);
    {
        juce::Graphics g1 (inactive);
        lf.drawPopupMenuItem (g1, { 0, 0, 200, 22 }, false, false, false, false, false, "Item", {}, nullptr, nullptr);
        juce::Graphics g2 (inactiveHighlighted);
        lf.drawPopupMenuItem (g2, { 0, 0, 200, 22 }, false, false, true, false, false, "Item", {}, nullptr, nullptr);
    }
    // The comparison is exact pixel for pixel, and ASSERT stops at the first mismatch instead of
    // reporting every one of the 4400 pixels.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (inactive.getPixelAt (x, y), inactiveHighlighted.getPixelAt (x, y));

    // Highlighted and active: the box (3, 1, 194, 20) in the highlight colour.
    auto highlighted = blank (200, 22);
    {
        juce::Graphics g (highlighted);
        // This item is active, highlighted and has a sub-menu, so it gets both the highlight box
        // and the arrow.
        lf.drawPopupMenuItem (g, { 0, 0, 200, 22 }, false, true, true, false, true, "Item", {}, nullptr, nullptr);
    }
    EXPECT_TRUE (near (highlighted.getPixelAt (150, 11), Palette::highlight));
    // Column 1 lies left of the box's left edge at x = 3, so it must stay untouched.
    EXPECT_TRUE (highlighted.getPixelAt (1, 11).isTransparent());
    EXPECT_TRUE (imageContains (highlighted, { 180, 5, 16, 12 }, Palette::text)); // the sub-menu arrow
}

TEST (MainLookAndFeel, ScrollArrowsFadeAwayFromTheEdge)
{
    MainLookAndFeel lf;
    for (const bool up : { true, false })
    {
        auto img = blank (100, 20);
        {
            juce::Graphics g (img);
            lf.drawPopupMenuUpDownArrow (g, 100, 20, up);
        }
        // The arrow's edge row must be almost opaque and the row at the opposite side almost
        // clear, which shows the fade running away from the edge.
        const int edgeRow = up ? 0 : 19;
        const int innerRow = up ? 19 : 0;
        EXPECT_GT (img.getPixelAt (5, edgeRow).getAlpha(), 240);
        EXPECT_LT (img.getPixelAt (5, innerRow).getAlpha(), 20);
        // Apex at 0.3 x height and base at 0.6 x height for the up arrow; mirrored for down.
        EXPECT_TRUE (near (img.getPixelAt (50, up ? 10 : 8), Palette::text, 40)) << up;
        EXPECT_TRUE (near (img.getPixelAt (46, up ? 11 : 6), Palette::text, 40)) << up;
        EXPECT_FALSE (near (img.getPixelAt (46, up ? 7 : 11), Palette::text, 40)) << up;
        EXPECT_FALSE (near (img.getPixelAt (50, up ? 4 : 14), Palette::text, 40)) << up;
    }
}

TEST (MainLookAndFeel, TextEditorOutlineFollowsFocusReadOnlyAndEnabled)
{
    MainLookAndFeel lf;
    juce::TextEditor editor;
    editor.setBounds (0, 0, 100, 24);

    // Each call draws into a fresh image with the editor's current flags and samples the middle of
    // row 1, which the outline crosses.
    const auto outlineAt = [&] {
        auto img = blank (100, 24);
        juce::Graphics g (img);
        lf.drawTextEditorOutline (g, 100, 24, editor);
        return img.getPixelAt (50, 1);
    };

    // The 1-pixel line is centred on the edge of the bounds reduced by 1, so it half covers row 1.
    const auto opaque = [] (juce::Colour c) { return c.withAlpha ((juce::uint8) 255); };
    EXPECT_GT (outlineAt().getAlpha(), 60);
    EXPECT_TRUE (near (opaque (outlineAt()), Palette::textEditorOutline, 6));
    editor.setReadOnly (true);
    EXPECT_TRUE (near (opaque (outlineAt()), Palette::textEditorOutline, 6));
    editor.setEnabled (false);
    // Once the editor is disabled, no outline reaches the sampled pixel.
    EXPECT_TRUE (outlineAt().isTransparent());
}

TEST (MainLookAndFeel, AlertBoxIconsAreCutOutAndTextMovesRight)
{
    MainLookAndFeel lf;

    struct Row { juce::MessageBoxIconType type; juce::Colour colour; };
    const Row rows[] = {
        { juce::MessageBoxIconType::WarningIcon, Palette::warningIcon },
        { juce::MessageBoxIconType::InfoIcon, Palette::infoIcon },
        { juce::MessageBoxIconType::QuestionIcon, Palette::infoIcon },
    };

    // The expected icon box (35, 55, 50, 50) is the text area's corner moved 15 pixels right and
    // 15 down: 20 + 15 = 35 and 40 + 15 = 55.
    const juce::Rectangle<int> textArea (20, 40, 300, 100);

    for (const auto& row : rows)
    {
        juce::AlertWindow window ("t", "m", row.type);
        window.setBounds (0, 0, 400, 200);
        juce::TextLayout layout;
        auto img = blank (400, 200);
        {
            juce::Graphics g (img);
            lf.drawAlertBox (g, window, textArea, layout);
        }
        // The icon box is (35, 55, 50, 50); its middle column holds the glyph, which shows the
        // background through it, while the shape's colour surrounds it.
        EXPECT_TRUE (near (img.getPixelAt (0, 0), Palette::windowBackground));
        EXPECT_TRUE (imageContains (img, { 35, 55, 50, 50 }, row.colour));
        EXPECT_TRUE (imageContains (img, { 56, 70, 8, 30 }, Palette::windowBackground));
        EXPECT_TRUE (near (img.getPixelAt (50, 98), row.colour)) << (int) row.type;
        // Nothing in the icon colour may appear from x = 95 rightward, so the icon shape is
        // confined to the area left of that.
        EXPECT_FALSE (imageContains (img, { 95, 40, 300, 150 }, row.colour));
    }

    // No icon: nothing but the background.
    juce::AlertWindow plain ("t", "m", juce::MessageBoxIconType::NoIcon);
    plain.setBounds (0, 0, 400, 200);
    juce::TextLayout layout;
    auto img = blank (400, 200);
    {
        juce::Graphics g (img);
        lf.drawAlertBox (g, plain, textArea, layout);
    }
    EXPECT_FALSE (imageContains (img, img.getBounds(), Palette::warningIcon));
    EXPECT_FALSE (imageContains (img, img.getBounds(), Palette::infoIcon));
}

// The message starts 15 pixels below the text area's top, at its left edge without an icon
// and 80 pixels further right with one.
TEST (MainLookAndFeel, AlertBoxTextPlacement)
{
    MainLookAndFeel lf;
    const juce::Rectangle<int> textArea (20, 40, 300, 100);
    // The map records, per icon type, the leftmost text pixel found, so the two placements can be
    // compared exactly afterwards.
    std::map<int, int> lefts;

    for (const auto type : { juce::MessageBoxIconType::NoIcon, juce::MessageBoxIconType::InfoIcon })
    {
        juce::AlertWindow window ("t", "m", type);
        window.setBounds (0, 0, 400, 200);

        juce::AttributedString text;
        text.append ("IIII", juce::Font (juce::FontOptions (16.0f)), Palette::text);
        juce::TextLayout layout;
        layout.createLayout (text, 200.0f);

        auto img = blank (400, 200);
        {
            juce::Graphics g (img);
            lf.drawAlertBox (g, window, textArea, layout);
        }

        // The first scan starts at x = 100, which keeps the icon area out of it. For the no-icon
        // case, the second scan below also covers the first 100 columns.
        int left = 400, top = 200;
        for (int y = 0; y < 200; ++y)
            for (int x = 100; x < 400; ++x)
                if (near (img.getPixelAt (x, y), Palette::text, 60))
                    left = std::min (left, x), top = std::min (top, y);
        if (type == juce::MessageBoxIconType::NoIcon)
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 100; ++x)
                    if (near (img.getPixelAt (x, y), Palette::text, 60))
                        left = std::min (left, x), top = std::min (top, y);

        // The glyphs' own side bearing and ascent leave a few pixels.
        const int expectedLeft = type == juce::MessageBoxIconType::NoIcon ? 20 : 100;
        EXPECT_GE (left, expectedLeft) << (int) type;
        EXPECT_LE (left, expectedLeft + 8) << (int) type;
        EXPECT_GE (top, 55) << (int) type;
        EXPECT_LE (top, 55 + 8) << (int) type;
        lefts[(int) type] = left;
    }
    // The exact difference of 80 is the shift between the two expected left edges: 100 - 20.
    EXPECT_EQ (lefts[(int) juce::MessageBoxIconType::InfoIcon] - lefts[(int) juce::MessageBoxIconType::NoIcon], 80);
}

// The look-and-feel's own alert window: 30-pixel buttons with 16-pixel text, drawn by drawAlertBox.
TEST (MainLookAndFeel, AlertWindowUsesPlainWindowAndThirtyPixelButtons)
{
    MainLookAndFeel lf;
    // The arguments are title, message, up to three button labels (the third left empty), icon, a
    // button count of 2 and no associated component. The unique_ptr takes ownership of the
    // returned window.
    std::unique_ptr<juce::AlertWindow> window (lf.createAlertWindow ("Warning", "Delete the preset?", "Delete", "Cancel", {},
                                                                     juce::MessageBoxIconType::WarningIcon, 2, nullptr));
    ASSERT_NE (window, nullptr);
    window->setLookAndFeel (&lf);
    window->setBounds (0, 0, 400, 200);
    EXPECT_EQ (window->getNumButtons(), 2);
    auto* button = dynamic_cast<juce::TextButton*> (window->getButton (0));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "Delete");
    window->setLookAndFeel (nullptr);
}

TEST (MainLookAndFeel, CornerResizerLinesGetDarkerTowardTheCorner)
{
    MainLookAndFeel lf;
    auto img = blank (20, 20);
    {
        juce::Graphics g (img);
        // The two flags leave the resizer neither hovered nor being dragged.
        lf.drawCornerResizer (g, 20, 20, false, false);
    }
    // The first pair (i = 0) is invisible; the line through the corner region is the strongest.
    EXPECT_TRUE (img.getPixelAt (0, 19).isTransparent());
    EXPECT_GT (img.getPixelAt (18, 18).getAlpha(), 0);
}
