/*
 * Renders the toolbar's icon button and the preset button to images with PixelChecks' snapshot and
 * compares pixels with the icon strip in the binary data or with Palette colours. Mouse states
 * come from calling the Component mouse handlers directly with events built by mouseAt, not
 * through a window. The preset fixture sets a MainLookAndFeel on the button and clears it in its
 * destructor body, which runs before either member is destroyed.
 */
#include "BinaryData.h"
#include "editor/MainLookAndFeel.h"
#include "editor/Palette.h"
#include "editor/PresetButton.h"
#include "editor/ToolBarButton.h"

#include "PixelChecks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PixelChecks;

namespace
{
// The colour of the most opaque pixel: a fully covered part of the icon shows its fill colour.
juce::Colour strongestPixel (const juce::Image& img)
{
    // Starting from transparent black means an image with no visible pixel returns alpha 0, which
    // the out-of-range index check relies on. The strict comparison keeps the first pixel found at
    // the highest alpha, scanning row by row.
    juce::Colour best = juce::Colours::transparentBlack;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = img.getPixelAt (x, y);
    return best;
}
} // namespace

// At 32 x 32 the 30-pixel icon is drawn 1:1 with a 1-pixel margin, so the button's alpha is the
// alpha of strip rows 30 n to 30 n + 29.
TEST (ToolBarButton, DrawsTheIconRowOfItsIndex)
{
    const auto strip = juce::ImageCache::getFromMemory (BinaryData::toolbar_png, BinaryData::toolbar_pngSize);
    // 450 / 30 gives 15 icon rows of 30 pixels each, so 15 is the first index past the strip in
    // the out-of-range cases below.
    ASSERT_EQ (strip.getWidth(), 30);
    ASSERT_EQ (strip.getHeight(), 450);

    ToolBarButton button;
    button.setBounds (0, 0, 32, 32);

    for (int index = 0; index < ToolBarButton::numIcons; ++index)
    {
        button.setIconIndex (index);
        EXPECT_EQ (button.getIconIndex(), index);
        // Button pixel (x + 1, y + 1) is compared with strip pixel (x, index * 30 + y); for icon 3
        // that is strip rows 90 to 119. A difference of up to 2 in alpha is allowed for rounding.
        const auto img = snapshot (button);
        int worst = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                worst = std::max (worst, std::abs ((int) img.getPixelAt (x + 1, y + 1).getAlpha()
                                                   - (int) strip.getPixelAt (x, index * 30 + y).getAlpha()));
        EXPECT_LE (worst, 2) << "icon " << index;
        // Row 0 and column 0 stay empty: the 1-pixel margin on the top and left.
        for (int i = 0; i < 32; ++i)
            EXPECT_TRUE (img.getPixelAt (i, 0).isTransparent() && img.getPixelAt (0, i).isTransparent());
    }

    // An index outside the strip draws nothing.
    for (const int index : { -1, 15, 1000 })
    {
        button.setIconIndex (index);
        EXPECT_EQ (strongestPixel (snapshot (button)).getAlpha(), 0) << index;
    }
}

TEST (ToolBarButton, IconColourForEachStateThroughTheMouse)
{
    // Per the table, a disabled button uses the icon colour at 30 % alpha whatever its active or
    // mouse state.
    const juce::Colour disabled = Palette::icon.withAlpha (0.3f);
    const struct { bool enabled; bool active; int mouse; juce::Colour colour; } rows[] = {
        // mouse: 0 away, 1 over, 2 pressed
        { true, false, 0, Palette::icon },
        { true, false, 1, Palette::iconOver },
        { true, false, 2, Palette::accent },
        { true, true, 0, Palette::iconActive },
        { true, true, 1, Palette::iconOver },
        { true, true, 2, Palette::accent },
        { false, false, 0, disabled },
        { false, true, 0, disabled },
        { false, true, 1, disabled },
        { false, true, 2, disabled },
    };

    for (const auto& row : rows)
    {
        // A fresh button for each row, so no hover or press state carries over from the previous
        // row.
        ToolBarButton button;
        button.setBounds (0, 0, 22, 22);
        button.setVisible (true); // a button takes mouse states only while visible
        button.setIconIndex (10); // "A": a solid letter
        button.setActive (row.active);
        EXPECT_EQ (button.isActive(), row.active);
        button.setEnabled (row.enabled);
        // Level 1 only enters; level 2 enters and then presses, the order a real press arrives in.
        if (row.mouse >= 1)
            static_cast<juce::Component&> (button).mouseEnter (mouseAt (button, { 11, 11 }));
        if (row.mouse == 2)
            static_cast<juce::Component&> (button).mouseDown (mouseAt (button, { 11, 11 }));

        // The most opaque pixel lies inside the solid letter, so antialiased edges do not lighten
        // the colour compared, within a tolerance of 4.
        const auto c = strongestPixel (snapshot (button));
        EXPECT_TRUE (near (c, row.colour, 4))
            << row.enabled << row.active << row.mouse << " got " << c.toDisplayString (true);

        if (row.mouse == 2)
            static_cast<juce::Component&> (button).mouseUp (mouseAt (button, { 11, 11 }));
    }
}

namespace
{
struct PresetFixture
{
    PresetFixture()
    {
        button.setLookAndFeel (&lf);
        button.setBounds (0, 0, 400, 22);
        button.setVisible (true);
    }
    ~PresetFixture() { button.setLookAndFeel (nullptr); }

    MainLookAndFeel lf;
    PresetButton button;
};

// Where the left-aligned button text is expected: x 7 to 126, y 4 to 17.
const juce::Rectangle<int> textZone (7, 4, 120, 14);
} // namespace

TEST (PresetButton, BoxTextAndTriangleAtRest)
{
    PresetFixture f;
    f.button.setButtonText ("MMMMMM");
    const auto img = snapshot (f.button);

    // (200, 19) lies inside the box but clear of both the text zone and the triangle, so it shows
    // the plain fill.
    EXPECT_TRUE (near (img.getPixelAt (200, 19), Palette::presetButton));
    EXPECT_TRUE (img.getPixelAt (200, 0).isTransparent()); // the box is inset by 1
    EXPECT_TRUE (imageContains (img, textZone, Palette::presetText));
    // The triangle: top edge 383.5 to 394.5 at y 8.25, apex (389, 14.85).
    EXPECT_TRUE (near (img.getPixelAt (389, 10), Palette::icon));
    // (385, 9) is near the triangle's sloping left edge, where antialiasing blends it with the
    // fill, hence the wider tolerance of 60.
    EXPECT_TRUE (near (img.getPixelAt (385, 9), Palette::icon, 60));
    // Just below the apex at 14.85 and just above the top edge at 8.25, the box fill shows.
    EXPECT_TRUE (near (img.getPixelAt (389, 16), Palette::presetButton));
    EXPECT_TRUE (near (img.getPixelAt (389, 7), Palette::presetButton));
}

TEST (PresetButton, HoverPressAndDisabledThroughTheMouse)
{
    PresetFixture f;
    f.button.setButtonText ("MMMMMM");

    static_cast<juce::Component&> (f.button).mouseEnter (mouseAt (f.button, { 100, 11 }));
    auto over = snapshot (f.button);
    EXPECT_TRUE (near (over.getPixelAt (200, 19), Palette::highlight));
    EXPECT_TRUE (imageContains (over, textZone, Palette::presetTextOver));
    EXPECT_TRUE (near (over.getPixelAt (389, 10), Palette::text));

    // Pressing changes only the text colour: the box keeps the highlighted fill.
    static_cast<juce::Component&> (f.button).mouseDown (mouseAt (f.button, { 100, 11 }));
    auto down = snapshot (f.button);
    EXPECT_TRUE (near (down.getPixelAt (200, 19), Palette::highlight));
    EXPECT_TRUE (imageContains (down, textZone, Palette::presetTextOver));
    static_cast<juce::Component&> (f.button).mouseUp (mouseAt (f.button, { 100, 11 }));
    static_cast<juce::Component&> (f.button).mouseExit (mouseAt (f.button, { 500, 11 }));

    f.button.setEnabled (false);
    auto disabled = snapshot (f.button);
    // Disabled text is drawn halfway between the box fill and the normal text colour, and the full
    // text colour appears nowhere in the zone.
    EXPECT_TRUE (imageContains (disabled, textZone, Palette::presetButton.interpolatedWith (Palette::presetText, 0.5f), 4));
    EXPECT_FALSE (imageContains (disabled, textZone, Palette::presetText));
}

TEST (PresetButton, EmptyTextDrawsOnlyBoxAndTriangle)
{
    PresetFixture f;
    const auto img = snapshot (f.button);
    // The scan covers the text zone and runs on to x 369, stopping short of the triangle, whose
    // top edge starts at 383.5.
    for (int y = 4; y < 18; ++y)
        for (int x = 7; x < 370; ++x)
            ASSERT_TRUE (near (img.getPixelAt (x, y), Palette::presetButton)) << x << "," << y;
    EXPECT_TRUE (near (img.getPixelAt (389, 10), Palette::icon));
}
