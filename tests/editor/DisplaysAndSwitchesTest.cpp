/*
 * Tests the level meter, toggle switch container, digit label and pitch display by rendering each
 * into an image and reading pixels back. Colours are matched against cells of the program's
 * embedded image strips by nearest `distance`, or against a synthetic strip whose red channel
 * encodes the glyph, so one pixel row can be read back as text. The mouse-driven switch test calls
 * the component's handlers directly with events built by `mouseEvent`, in press-then-release
 * order.
 */
#include "editor/DigitsLabel.h"
#include "editor/LevelMeter.h"
#include "editor/PitchDisplay.h"
#include "editor/ToggleSwitchButtonContainer.h"

#include "BinaryData.h"

#include "PixelChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

using PixelChecks::drawsNothing;
using PixelChecks::snapshot;

namespace
{
// Sum of the absolute differences of the four 8-bit channels, so 0 for equal colours and at most
// 1020. Callers only compare two such sums to find the nearer reference colour.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) + std::abs ((int) a.getRed() - (int) b.getRed())
         + std::abs ((int) a.getGreen() - (int) b.getGreen()) + std::abs ((int) a.getBlue() - (int) b.getBlue());
}

// Decodes an embedded PNG through JUCE's image cache. A buffer that fails to decode yields an
// invalid image, which the meter test checks before sampling.
juce::Image embedded (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// A single click at the component's centre with default pen values, the same time for press and
// event, and no drag flag; the modifiers decide whether it reads as a press or a release.
juce::MouseEvent mouseEvent (juce::Component& c, juce::ModifierKeys mods)
{
    const auto pos = c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false };
}

// A digit strip of 12 cells of 6 x 4 pixels, each cell one opaque colour whose red channel
// is 20 x (cell + 1), so a rendered label tells which glyph lies where.
juce::Image numberedDigits()
{
    // 72 = 12 cells x 6 pixels, cleared to transparent so only the painted cells carry colour.
    juce::Image strip (juce::Image::ARGB, 72, 4, true);
    // Red runs 20, 40, ... 240 for cells 0 to 11, which stays inside a byte and keeps each cell 20
    // apart for rounding.
    for (int cell = 0; cell < 12; ++cell)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                strip.setPixelAt (cell * 6 + x, y, juce::Colour ((juce::uint8) (20 * (cell + 1)), 0, 0, (juce::uint8) 255));
    return strip;
}

// Reads a rendered label of numberedDigits() glyphs one pixel column at a time along row y:
// '0'-'9', '-' and '.' for a glyph at full opacity, 'g' for a ghost (faint) pixel and ' ' for
// nothing drawn.
std::string readColumns (juce::Component& label, int y)
{
    // Rendered at the label's own size, so each image column is one label column.
    const auto image = snapshot (label);
    // Index order matches the strip: cells 0-9 are digits, 10 is minus and 11 is the point.
    const char cells[] = "0123456789-.";
    std::string out;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto p = image.getPixelAt (x, y);
        // Alpha 0 is nothing drawn; below 64 is taken as the faint ghost; anything more is a full
        // glyph.
        if (p.getAlpha() == 0)
            out += ' ';
        else if (p.getAlpha() < 64)
            out += 'g';
        else
            out += cells[juce::jlimit (0, 11, (int) std::lround (p.getRed() / 20.0) - 1)];
    }
    return out;
}
} // namespace

// ---------------------------------------------------------------------------------------

TEST (LevelMeter, LightsPerLevel)
{
    // The meter's own light strip, used as the reference for lit and unlit colours.
    const auto strip = embedded (BinaryData::levelmeter_png, BinaryData::levelmeter_pngSize);
    ASSERT_TRUE (strip.isValid());

    // 96 high gives six lights of 16 pixels each; the two columns start at x 0 and 18.
    LevelMeter meter;
    meter.setSize (36, 96);

    // The lit count of one column, read from the rendered lights: each 16-pixel light centre
    // is compared with the strip's unlit (left) and lit (right) cell of that row.
    const auto litInColumn = [&] (const juce::Image& image, int x)
    {
        // 6 means no lit row found yet, so the function returns 0 lit when the whole column is
        // dark.
        int firstLit = 6;
        for (int row = 0; row < 6; ++row)
        {
            // Samples the centre of each 16-pixel light, rows counted from the top.
            const auto drawn = image.getPixelAt (x + 8, row * 16 + 8);
            // The strip is sampled at row x 15 + 7, column 7 for the unlit cell and column 22 for
            // the lit one.
            const auto unlitCell = strip.getPixelAt (7, row * 15 + 7);
            const auto litCell = strip.getPixelAt (22, row * 15 + 7);
            // A light counts as lit when its colour is nearer the lit reference than the unlit
            // one.
            const bool isLit = distance (drawn, litCell) < distance (drawn, unlitCell);
            if (isLit && firstLit == 6)
                firstLit = row;
            // Once a lit row is seen, every row below it must be lit too, so lit lights form one
            // run ending at the bottom.
            EXPECT_TRUE (isLit || firstLit == 6) << "lights fill from the bottom: row " << row;
        }
        // E.g. first lit row 3 gives 6 - 3 = 3 lights.
        return 6 - firstLit;
    };

    // The boundaries sit 9.6 dB apart at -48, -38.4, -28.8, -19.2, -9.6 and 0, and a level must
    // exceed one to light it: -24 passes -28.8 but not -19.2, so 3. NaN lights nothing.
    const struct
    {
        float level;
        int lit;
    } rows[] = { { -100.0f, 0 }, { -60.0f, 0 }, { -48.0f, 0 }, { -47.99f, 1 }, { -38.4f, 1 }, { -38.39f, 2 },
                 { -24.0f, 3 },  { -9.6f, 4 },  { -9.59f, 5 }, { -0.5f, 5 },   { 0.0f, 5 },    { 0.001f, 6 },
                 { 3.0f, 6 },    { std::nanf (""), 0 } };

    for (const auto& row : rows)
    {
        // The other channel is held at -100 so it must stay dark.
        meter.setLevels (row.level, -100.0f);
        auto image = snapshot (meter);
        EXPECT_EQ (litInColumn (image, 0), row.lit) << "left " << row.level;
        EXPECT_EQ (litInColumn (image, 18), 0) << "right stays dark at " << row.level;

        meter.setLevels (-100.0f, row.level);
        image = snapshot (meter);
        EXPECT_EQ (litInColumn (image, 18), row.lit) << "right " << row.level;
        EXPECT_EQ (litInColumn (image, 0), 0);
    }

    // Storing levels does not repaint; only the last pair shows at the next paint.
    meter.setLevels (3.0f, 3.0f);
    // No snapshot between the two calls, so only this pair can show.
    meter.setLevels (-24.0f, -9.6f);
    // Expected counts 3 and 4 follow the table rows for -24 and -9.6.
    const auto image = snapshot (meter);
    EXPECT_EQ (litInColumn (image, 0), 3);
    EXPECT_EQ (litInColumn (image, 18), 4);
    // The right column starts at row + 2 and the meter uses 34 of its 36 pixels.
    for (int y = 0; y < 96; ++y)
        EXPECT_EQ (image.getPixelAt (35, y).getAlpha(), 0);
}

TEST (ToggleSwitch, FramePerStateDrivenByTheMouse)
{
    // Three 44-wide frames side by side: off, on, pressed.
    const auto strip = embedded (BinaryData::rect_togglebutton_png, BinaryData::rect_togglebutton_pngSize);
    ToggleSwitchButtonContainer container;
    // Layout 1 puts the caption below, leaving the switch at the origin.
    container.setLabelImage (embedded (BinaryData::labeloff_png, BinaryData::labeloff_pngSize), 1);
    auto& button = container.getButton();
    ASSERT_EQ (button.getBounds(), juce::Rectangle<int> (0, 0, 44, 26));

    int clicks = 0;
    // Counts clicks through a reference, so the test sees each click the button reports.
    struct Counter : juce::Button::Listener
    {
        explicit Counter (int& n) : count (n) {}
        void buttonClicked (juce::Button*) override { ++count; }
        int& count;
    } counter (clicks);
    // Registered through the container; the count checked below shows clicks reach it.
    container.addListener (&counter);

    // Which of the strip's three frames (off, on, pressed) the switch shows.
    const auto shownFrame = [&]
    {
        const auto image = snapshot (button);
        // Starts far above any possible sum so the first frame always replaces it.
        int best = -1, bestDistance = 1 << 30;
        for (int frame = 0; frame < 3; ++frame)
        {
            int d = 0;
            // Every second pixel each way, 22 x 13 samples per frame, enough to tell three frames
            // apart.
            for (int y = 0; y < 26; y += 2)
                for (int x = 0; x < 44; x += 2)
                    d += distance (image.getPixelAt (x, y), strip.getPixelAt (frame * 44 + x, y));
            // Strict comparison: on a tie the earlier frame wins.
            if (d < bestDistance)
            {
                bestDistance = d;
                best = frame;
            }
        }
        return best;
    };

    // A fresh switch shows the off frame.
    EXPECT_EQ (shownFrame(), 0);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // Two press and release cycles: the first turns the switch on, the second off again.
    for (const bool expectOn : { true, false })
    {
        // Through Component, where the mouse handlers are public, as the mouse source calls them.
        static_cast<juce::Component&> (button).mouseDown (mouseEvent (button, left));
        EXPECT_EQ (shownFrame(), 2) << "held down, whatever the state";
        // Release with no buttons held, as the mouse source would report it.
        static_cast<juce::Component&> (button).mouseUp (mouseEvent (button, {}));
        EXPECT_EQ (container.getToggleState(), expectOn);
        EXPECT_EQ (shownFrame(), expectOn ? 1 : 0);
    }
    // One click per cycle.
    EXPECT_EQ (clicks, 2);
    // The counter is declared after the container and so is destroyed first; removing it here
    // keeps the button from holding a dangling listener.
    container.getButton().removeListener (&counter);
}

TEST (ToggleSwitchContainer, GeometryForEachLayout)
{
    // Blank 20 x 40 caption, taller than the 26-pixel switch.
    juce::Image tall (juce::Image::ARGB, 20, 40, true);

    // Layout codes 0 to 3 put the caption above, below, right and left. The narrower part is
    // centred: a 36-wide caption over a 44-wide switch sits at x 4; beside a 26-high switch a
    // 12-high caption sits at y (26 - 12) / 2 = 7.
    const struct
    {
        const char* name;
        juce::Image caption;
        int layout;
        juce::Rectangle<int> switchBounds, captionBounds;
        int width, height;
    } rows[] = {
        { "above", embedded (BinaryData::labellink_png, BinaryData::labellink_pngSize), 0, { 0, 12, 44, 26 }, { 4, 0, 36, 12 }, 44, 38 },
        { "above, wide", embedded (BinaryData::labelshifterslink_png, BinaryData::labelshifterslink_pngSize), 0, { 26, 12, 44, 26 }, { 0, 0, 96, 12 }, 96, 38 },
        { "below", embedded (BinaryData::labellink_png, BinaryData::labellink_pngSize), 1, { 0, 0, 44, 26 }, { 4, 26, 36, 12 }, 44, 38 },
        { "below, two lines", embedded (BinaryData::labelmode_png, BinaryData::labelmode_pngSize), 1, { 0, 0, 44, 26 }, { 6, 26, 32, 24 }, 44, 50 },
        { "right", embedded (BinaryData::labelmono_png, BinaryData::labelmono_pngSize), 2, { 0, 0, 44, 26 }, { 44, 7, 33, 12 }, 77, 26 },
        { "right, two lines", embedded (BinaryData::labelstereofb_png, BinaryData::labelstereofb_pngSize), 2, { 0, 0, 44, 26 }, { 44, 1, 86, 24 }, 130, 26 },
        { "left", embedded (BinaryData::labelpanlink_png, BinaryData::labelpanlink_pngSize), 3, { 25, 0, 44, 26 }, { 0, 7, 25, 12 }, 69, 26 },
        // A caption taller than the switch sets the height and stays inside the container.
        { "right, tall", tall, 2, { 0, 7, 44, 26 }, { 44, 0, 20, 40 }, 64, 40 },
        { "left, tall", tall, 3, { 20, 7, 44, 26 }, { 0, 0, 20, 40 }, 64, 40 },
    };

    for (const auto& row : rows)
    {
        ToggleSwitchButtonContainer container;
        // Before any caption the container has no size.
        EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (0, 0, 0, 0));
        container.setLabelImage (row.caption, row.layout);
        // The switch is always child 0 and the caption child 1.
        ASSERT_EQ (container.getNumChildComponents(), 2);
        EXPECT_EQ (container.getChildComponent (0), &container.getButton());
        EXPECT_EQ (container.getButton().getBounds(), row.switchBounds) << row.name;
        EXPECT_EQ (container.getChildComponent (1)->getBounds(), row.captionBounds) << row.name;
        EXPECT_EQ (container.getWidth(), row.width) << row.name;
        EXPECT_EQ (container.getHeight(), row.height) << row.name;
    }

    // Any other code only sets the caption: the arrangement stays as it was.
    ToggleSwitchButtonContainer fresh;
    // Code 4 is none of the four layouts, so only the caption takes its image size and the
    // container stays empty.
    fresh.setLabelImage (embedded (BinaryData::labelmono_png, BinaryData::labelmono_pngSize), 4);
    EXPECT_EQ (fresh.getBounds(), juce::Rectangle<int> (0, 0, 0, 0));
    EXPECT_EQ (fresh.getChildComponent (1)->getBounds(), juce::Rectangle<int> (0, 0, 33, 12));

    ToggleSwitchButtonContainer arranged;
    arranged.setLabelImage (embedded (BinaryData::labelmono_png, BinaryData::labelmono_pngSize), 2);
    // -1 keeps the earlier layout's placement: the caption stays at (44, 7) with the new image's
    // size, and the container is not resized.
    arranged.setLabelImage (embedded (BinaryData::labelmode_png, BinaryData::labelmode_pngSize), -1);
    EXPECT_EQ (arranged.getBounds(), juce::Rectangle<int> (0, 0, 77, 26));
    EXPECT_EQ (arranged.getChildComponent (1)->getBounds(), juce::Rectangle<int> (44, 7, 32, 24));
}

// An eight takes one digit cell and a point (cell + 2) / 3. With the 26-high strip the cell is 20
// and the point 22 / 3 = 7, so "8.8" is 47 wide.
TEST (DigitsLabel, SizesFromTheGhostText)
{
    const struct
    {
        const char* strip;
        int stripSize;
        const char* ghost;
        int width, height;
    } rows[] = {
        { BinaryData::digitsred32_png, BinaryData::digitsred32_pngSize, "8.888", 104, 32 },
        { BinaryData::digitsred26_png, BinaryData::digitsred26_pngSize, "88888", 100, 26 },
        { BinaryData::digitsred26_png, BinaryData::digitsred26_pngSize, "8.8", 47, 26 },
        // Anything but eights and points takes no room, a multi-byte character included.
        { BinaryData::digitsred32_png, BinaryData::digitsred32_pngSize, "8 x-1\xc3\xa9.", 32, 32 },
        { BinaryData::digitsred32_png, BinaryData::digitsred32_pngSize, "", 0, 32 },
    };

    for (const auto& row : rows)
    {
        DigitsLabel label;
        label.setDigitsImage (embedded (row.strip, row.stripSize));
        label.setGhostText (juce::String::fromUTF8 (row.ghost));
        EXPECT_EQ (label.getWidth(), row.width) << row.ghost;
        EXPECT_EQ (label.getHeight(), row.height) << row.ghost;
    }

    DigitsLabel label;
    label.setDigitsImage (embedded (BinaryData::digitsred26_png, BinaryData::digitsred26_pngSize));
    // Three digit cells of 20 without a point; the height still comes from the strip.
    label.setWidthForDigits (3);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 60, 26));
}

TEST (DigitsLabel, GlyphChoiceRightAlignedOverTheGhost)
{
    // Cells are 6 wide, the point (6 + 2) / 3 = 2 wide; the ghost "8.888" is 6+2+18 = 26 wide.
    const auto cols = [] (std::initializer_list<std::pair<char, int>> runs)
    {
        // Expands (character, count) runs into the string that readColumns returns.
        std::string s;
        for (const auto& run : runs)
            s.append ((size_t) run.second, run.first);
        return s;
    };

    const struct
    {
        const char* text;
        std::string columns;
    } rows[] = {
        { "1.000", cols ({ { '1', 6 }, { '.', 2 }, { '0', 18 } }) },
        { "0.500", cols ({ { '0', 6 }, { '.', 2 }, { '5', 6 }, { '0', 12 } }) },
        { "", cols ({ { 'g', 26 } }) },
        { "7", cols ({ { 'g', 20 }, { '7', 6 } }) },
        { "-12", cols ({ { 'g', 8 }, { '-', 6 }, { '1', 6 }, { '2', 6 } }) },
        // Anything but digits, minus and point takes no room.
        { "a 3b", cols ({ { 'g', 20 }, { '3', 6 } }) },
        // Longer than the ghost: runs off the left edge.
        { "1234567", cols ({ { '3', 2 }, { '4', 6 }, { '5', 6 }, { '6', 6 }, { '7', 6 } }) },
    };

    for (const auto& row : rows)
    {
        DigitsLabel label;
        // No border, so the label's size is exactly the ghost's width and the strip's height.
        label.setBorderSize ({ 0, 0, 0, 0 });
        label.setDigitsImage (numberedDigits());
        label.setGhostText ("8.888");
        // "8.888" measured with 6-wide cells and a 2-wide point gives 26 x 4.
        ASSERT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 26, 4));
        label.setText (row.text, juce::dontSendNotification);
        // Row 1 lies inside the 4-pixel-high glyphs.
        EXPECT_EQ (readColumns (label, 1), row.columns) << row.text;
    }

    // The label's own border insets: glyphs start at the top inset and the text ends at the
    // right inset, while the ghost still starts at x = 0.
    DigitsLabel framed;
    framed.setDigitsImage (numberedDigits());
    // Order is top, left, bottom, right: glyphs begin at y 2 and the text ends at 16 - 4 = 12, so
    // "9" covers columns 6-11 over the 12-wide ghost drawn from x 0.
    framed.setBorderSize ({ 2, 5, 0, 4 });
    framed.setGhostText ("88");
    framed.setSize (16, 6);
    framed.setText ("9", juce::dontSendNotification);
    EXPECT_EQ (readColumns (framed, 0), "                ");
    EXPECT_EQ (readColumns (framed, 2), "gggggg999999    ");
}

TEST (DigitsLabel, MissingOrWrongSizedStripDrawsNothing)
{
    // An invalid image and a blank image of a size unlike a digit strip.
    const juce::Image strips[] = { juce::Image(), juce::Image (juce::Image::ARGB, 10, 5, true) };
    for (const auto& strip : strips)
    {
        DigitsLabel label;
        label.setDigitsImage (strip);
        label.setGhostText ("8.888");
        label.setSize (40, 10);
        label.setText ("-1.25", juce::dontSendNotification);
        // Neither ghost nor text may leave a pixel, for either strip.
        EXPECT_TRUE (drawsNothing (label));
    }
}

TEST (PitchDisplay, LayoutAndTexts)
{
    // The default layout is fixed at construction, with no size set by the test.
    PitchDisplay display;
    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (0, 0, 164, 80));
    EXPECT_EQ (display.getRatioLabel().getBounds(), juce::Rectangle<int> (30, 8, 104, 32));
    EXPECT_EQ (display.getCentsLabel().getBounds(), juce::Rectangle<int> (34, 46, 100, 26));
    // Bottom to top: background, cents, ratio.
    ASSERT_EQ (display.getNumChildComponents(), 3);
    EXPECT_EQ (display.getChildComponent (1), &display.getCentsLabel());
    EXPECT_EQ (display.getChildComponent (2), &display.getRatioLabel());
    // The ratio label stays empty until the first setValues.
    EXPECT_TRUE (display.getRatioLabel().getText().isEmpty());

    const struct
    {
        int cents;
        float ratio;
        const char* ratioText;
        const char* centsText;
    } rows[] = { { 0, 1.0f, "1.000", "0" }, { -1200, 0.5f, "0.500", "-1200" }, { 1200, 2.0f, "2.000", "1200" },
                 { 600, 1.4142135f, "1.414", "600" }, { 50, 1.0293022f, "1.029", "50" }, { -5, 0.99711f, "0.997", "-5" } };

    for (const auto& row : rows)
    {
        display.setValues (row.cents, row.ratio);
        EXPECT_EQ (display.getRatioLabel().getText(), row.ratioText);
        EXPECT_EQ (display.getCentsLabel().getText(), row.centsText);
    }

    // Inactive: the next setValues blanks both rows; active again brings the numbers back.
    display.setActive (false);
    EXPECT_EQ (display.getRatioLabel().getText(), "0.997");
    display.setValues (600, 1.4142135f);
    EXPECT_TRUE (display.getRatioLabel().getText().isEmpty());
    EXPECT_TRUE (display.getCentsLabel().getText().isEmpty());
    display.setActive (true);
    display.setValues (600, 1.4142135f);
    EXPECT_EQ (display.getRatioLabel().getText(), "1.414");
    EXPECT_EQ (display.getCentsLabel().getText(), "600");
}

TEST (PitchDisplay, FullTextsCoverTheGhostCompletely)
{
    PitchDisplay display;
    // The label's bounds are in the display's coordinates, matching the display's snapshot.
    const auto ratioArea = display.getRatioLabel().getBounds();

    // Lit glyph pixels are at least as opaque with the full text as with the ghost alone.
    const auto opaqueCount = [&]
    {
        const auto image = snapshot (display);
        int n = 0;
        for (int y = ratioArea.getY(); y < ratioArea.getBottom(); ++y)
            for (int x = ratioArea.getX(); x < ratioArea.getRight(); ++x)
                n += image.getPixelAt (x, y).getRed() > 200 ? 1 : 0;
        return n;
    };

    const int ghostOnly = opaqueCount();
    display.setValues (-1200, 0.5f);
    const int withText = opaqueCount();
    // More than 100 extra lit pixels shows the text's glyphs add coverage beyond the ghost alone.
    EXPECT_GT (withText, ghostOnly + 100);
}
