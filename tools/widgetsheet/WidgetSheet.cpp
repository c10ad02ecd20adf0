// Draws every editor widget in its states into one contact sheet, through the widgets' own
// painting and the program's look-and-feel, as a musician would see them at a window scale.
//
//   MorvalentWidgetSheet <out.png> [--scale <factor> <out.png>]...
//
// The first picture is at scale 1.0; each --scale pair adds one at that scale. Panel widgets
// are shown at the editor's two-thirds panel scale, toolbar parts, menus and boxes at full size,
// as in the editor. Needs an X display (Xvfb in CI): the knob's value bubble is a desktop window.

#include "BinaryData.h"
#include "dsp/DspHelpers.h"
#include "dsp/ParameterTexts.h"
#include "editor/CustomResizer.h"
#include "editor/DelayKnobSlider.h"
#include "editor/LevelMeter.h"
#include "editor/MainLookAndFeel.h"
#include "editor/Palette.h"
#include "editor/PitchDisplay.h"
#include "editor/PitchKnobSlider.h"
#include "editor/PopupBubbleComponent.h"
#include "editor/PresetButton.h"
#include "editor/RotaryKnobContainer.h"
#include "editor/ToggleSwitchButtonContainer.h"
#include "editor/ToolBarButton.h"
#include "storage/FactoryPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
// The editor shows its main panel at two thirds of its laid-out size.
constexpr float panelScale = 0.6666667f;

// Fill for the light sections. Sections marked dark use Palette::background instead; the toolbar
// and the menu sections are the dark ones.
const juce::Colour panelColour { 0xff1f2124 };
const juce::Colour captionColour { 0xffb8bbc0 };

// Loads a picture compiled into the program. The ImageCache may hand back the same image again
// when the same data is asked for twice, as happens with the level ring.
juce::Image embedded (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// Pastes the resource name onto both arguments. For example, SHEET_IMAGE (gradpitch96_png) becomes
// embedded (BinaryData::gradpitch96_png, BinaryData::gradpitch96_pngSize).
#define SHEET_IMAGE(name) embedded (BinaryData::name, BinaryData::name##Size)

// Builds a mouse event in c's own coordinates from the main mouse source. Pressure, orientation,
// rotation and tilt are zero, and c is both event and originator component. The press position and
// time equal the current ones, with a click count of one. The left-button modifier is set only
// when buttonDown is true.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, bool buttonDown = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), pos,
             buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, pos, now, 1, false };
}

// What the user's mouse does to a widget: these go through the widget's own handlers.
void hover (juce::Component& c)
{
    // Calls the widget's handler directly, so only what its own mouseEnter does takes effect. The
    // real pointer stays where it is.
    c.mouseEnter (mouseAt (c, c.getLocalBounds().getCentre().toFloat()));
}

// Enters before pressing, so the widget sees the same order of events as from a real pointer.
void press (juce::Component& c)
{
    hover (c);
    c.mouseDown (mouseAt (c, c.getLocalBounds().getCentre().toFloat(), true));
}

//==============================================================================
// A pop-up menu drawn item by item through the look-and-feel, laid out as JUCE does.
struct MenuPicture : public juce::Component
{
    // scrollDown stands for the arrow row at the bottom of a menu that does not fit its screen. It
    // has no text and a fixed height.
    enum Kind { item, separator, header, scrollDown };

    // The flags go straight to drawPopupMenuItem as its active, highlighted, ticked and sub-menu
    // arguments. The designated order of the braced rows in buildMenusAndBoxes follows this field
    // order.
    struct Row
    {
        Kind kind = item;
        juce::String text;
        bool ticked = false;
        bool active = true;
        bool highlighted = false;
        bool subMenu = false;
        juce::String shortcut;
    };

    // Measures each row with the look-and-feel's own sizing calls: headers as section headers, the
    // arrow at 16 px, items and separators as menu items. The menu is as wide as its widest row
    // and as tall as all rows together, plus the border on each side. For example, rows of 22, 10
    // and 22 px with a border of 2 give a height of 58.
    MenuPicture (juce::LookAndFeel& laf, std::vector<Row> menuRows) : lf (laf), rows (std::move (menuRows))
    {
        const int border = lf.getPopupMenuBorderSize();
        int width = 0;
        int height = 0;
        for (const auto& row : rows)
        {
            int w = 0, h = 0;
            if (row.kind == header)
                lf.getIdealPopupMenuSectionHeaderSizeWithOptions (row.text, 0, w, h, {});
            else if (row.kind == scrollDown)
                h = 16;
            else
                lf.getIdealPopupMenuItemSize (row.text, row.kind == separator, 0, w, h);
            // Kept per row so paint lays rows out at exactly the measured heights; heights[i]
            // belongs to rows[i].
            heights.push_back (h);
            width = std::max (width, w);
            height += h;
        }
        setSize (width + 2 * border, height + 2 * border);
    }

    // Paints the background first, then walks the rows downward from the border. Each row spans
    // the full inner width.
    void paint (juce::Graphics& g) override
    {
        lf.drawPopupMenuBackground (g, getWidth(), getHeight());
        const int border = lf.getPopupMenuBorderSize();
        int y = border;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            const juce::Rectangle<int> area (border, y, getWidth() - 2 * border, heights[i]);
            if (row.kind == header)
                lf.drawPopupMenuSectionHeader (g, area, row.text);
            else if (row.kind == scrollDown)
            {
                // The arrow is drawn at the origin, so the origin is moved to the row. The saved
                // state restores it for the rows after it.
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (area.getPosition());
                // The false argument asks for the downward arrow.
                lf.drawPopupMenuUpDownArrow (g, area.getWidth(), area.getHeight(), false);
            }
            else
                lf.drawPopupMenuItem (g, area, row.kind == separator, row.active, row.highlighted, row.ticked,
                                      row.subMenu, row.text, row.shortcut, nullptr, nullptr);
            y += heights[i];
        }
    }

    juce::LookAndFeel& lf;
    std::vector<Row> rows;
    std::vector<int> heights;
};

// A tooltip window's face, sized as JUCE sizes tooltips.
struct TooltipPicture : public juce::Component
{
    // Sizes the face from the tooltip bounds inside a 2000 x 2000 parent area, large enough that
    // the text is not wrapped or pushed by the edge. Only the width and height are kept.
    TooltipPicture (juce::LookAndFeel& laf, juce::String tip) : lf (laf), text (std::move (tip))
    {
        setSize (lf.getTooltipBounds (text, {}, { 0, 0, 2000, 2000 }).getWidth(),
                 lf.getTooltipBounds (text, {}, { 0, 0, 2000, 2000 }).getHeight());
    }

    void paint (juce::Graphics& g) override { lf.drawTooltip (g, text, getWidth(), getHeight()); }

    juce::LookAndFeel& lf;
    juce::String text;
};

//==============================================================================
// The sheet: sections with captions; panel widgets live in a child scaled to two thirds.
class Sheet : public juce::Component
{
public:
    // The panel child is scaled to two thirds and lets clicks through to its widgets only. The
    // build steps stack downward, each taking the top of its section and returning its bottom.
    // Sections begin 24 px apart so each title, drawn 20 px above its section, fits in the gap.
    explicit Sheet (MainLookAndFeel& laf) : lf (laf)
    {
        setLookAndFeel (&lf);
        addAndMakeVisible (panel);
        panel.setTransform (juce::AffineTransform::scale (panelScale));
        panel.setInterceptsMouseClicks (false, true);

        int y = 62;
        y = buildKnobs (y);
        y = buildSwitchesAndMeters (y + 24);
        y = buildPitchDisplays (y + 24);
        y = buildToolbar (y + 24);
        y = buildMenusAndBoxes (y + 24);

        // The height is known only after every section is built. The panel is sized last, in
        // unscaled units, so that after scaling it covers the whole sheet: 1180 / 0.6666667 rounds
        // up to 1770.
        setSize (width, y + 16);
        panel.setBounds (0, 0, (int) std::ceil ((float) getWidth() / panelScale), (int) std::ceil ((float) getHeight() / panelScale));
    }

    // Clears the look-and-feel pointers set on the alerts and the sheet before they are destroyed.
    // The look-and-feel object in main outlives the sheet.
    ~Sheet() override
    {
        for (auto& alert : alerts)
            alert->setLookAndFeel (nullptr);
        setLookAndFeel (nullptr);
    }

    // Draws behind the children: the section panels with their titles above them, then the
    // captions, then the heading in the space left above the first section at y 62.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (Palette::windowBackground);

        for (const auto& s : sections)
        {
            g.setColour (s.dark ? Palette::background : panelColour);
            g.fillRoundedRectangle (s.area.toFloat(), 6.0f);
            g.setColour (Palette::accent);
            g.setFont (juce::Font (lf.withDefaultMetrics (juce::FontOptions (14.0f, juce::Font::bold))));
            g.drawText (s.title, s.area.getX() + 10, s.area.getY() - 20, s.area.getWidth() - 20, 18,
                        juce::Justification::centredLeft);
        }

        g.setColour (captionColour);
        g.setFont (juce::Font (lf.withDefaultMetrics (juce::FontOptions (12.0f))));
        for (const auto& c : captions)
            g.drawFittedText (c.text, c.area, juce::Justification::centredTop, 3, 1.0f);

        g.setColour (Palette::text);
        g.setFont (juce::Font (lf.withDefaultMetrics (juce::FontOptions (18.0f, juce::Font::bold))));
        g.drawText ("Morvalent editor widgets", 16, 8, 600, 24, juce::Justification::centredLeft);
    }

    // The knobs' value bubbles are desktop windows: they are drawn at their screen places,
    // which are sheet coordinates because the sheet itself is not on the desktop.
    juce::Image render (float scale)
    {
        // Panel widgets pass through two scalings here: the panel's two-thirds transform and then
        // the snapshot scale. At scale 1.5 a 96 px knob ends up 96 px wide.
        auto image = createComponentSnapshot (getLocalBounds(), true, scale);
        juce::Graphics g (image);
        // The bubbles are not children of the sheet and miss the snapshot. The same scale is
        // applied to them so they line up with the knobs.
        g.addTransform (juce::AffineTransform::scale (scale));
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* bubble = dynamic_cast<PopupBubbleComponent*> (juce::Desktop::getInstance().getComponent (i)))
                if (bubble->isVisible())
                {
                    juce::Graphics::ScopedSaveState state (g);
                    g.setOrigin (bubble->getPosition());
                    bubble->paintEntireComponent (g, true);
                }
        return image;
    }

private:
    struct Section
    {
        juce::String title;
        juce::Rectangle<int> area;
        bool dark = false;
    };

    struct Caption
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    // Width of the sheet in sheet pixels; every section spans it less 8 px on each side.
    static constexpr int width = 1180;

    // A panel widget whose top-left is at sheet position (x, y).
    void placeInPanel (juce::Component& c, int x, int y)
    {
        // Converts sheet coordinates into the panel's unscaled ones. For example, sheet x 16
        // becomes panel x 24, because 16 / 0.6666667 rounds to 24.
        panel.addAndMakeVisible (c);
        c.setTopLeftPosition (juce::roundToInt ((float) x / panelScale), juce::roundToInt ((float) y / panelScale));
    }

    // The size the widget takes up on the sheet after the panel's scaling; a 96 px wide widget
    // covers 64.
    int sheetWidthOf (const juce::Component& c) const { return juce::roundToInt ((float) c.getWidth() * panelScale); }
    int sheetHeightOf (const juce::Component& c) const { return juce::roundToInt ((float) c.getHeight() * panelScale); }

    // The default height of 32 leaves room for two lines of caption text.
    void caption (const juce::String& text, int x, int y, int w, int h = 32)
    {
        captions.push_back ({ text, { x, y, w, h } });
    }

    // Knobs of every type share one vector of base-class owners. The returned reference stays
    // valid as the vector grows, because only the pointer moves.
    template <typename KnobType>
    RotaryKnobContainer<KnobType>& addKnob (bool big, const juce::Image& ring)
    {
        auto knob = std::make_unique<RotaryKnobContainer<KnobType>> (big);
        knob->setRingImage (ring);
        auto& ref = *knob;
        knobs.push_back (std::move (knob));
        return ref;
    }

    // Big knobs sit 12 px below the section top and the captions 110 below them, which clears a 96
    // px knob. The small knobs are centred in the same 96 px band.
    int buildKnobs (int top)
    {
        const int bigTop = top + 12;
        const int captionTop = bigTop + 110;
        int x = 16;

        // Pitch at its ends and centre, with the parameter's cents text.
        for (const double value : { -1.0, 0.0, 1.0 })
        {
            auto& c = addKnob<PitchKnobSlider> (true, SHEET_IMAGE (gradpitch96_png));
            c.knob.setRange (-1.0, 1.0);
            // The knob runs from -1 to 1. Its text comes from ParameterTexts::centsText, and the
            // caption shows the same text through getTextFromValue.
            c.knob.textFromValueFunction = [] (double v) { return ParameterTexts::centsText ((float) v, false) + " cents"; };
            c.knob.setValue (value, juce::dontSendNotification);
            placeInPanel (c, x, bigTop);
            // The sign of the value picks the caption: -1 gives "pitch min", 0 "pitch mid", 1
            // "pitch max".
            caption ((value < 0 ? "pitch min\n" : value > 0 ? "pitch max\n" : "pitch mid\n") + c.knob.getTextFromValue (value),
                     x, captionTop, sheetWidthOf (c));
            x += sheetWidthOf (c) + 12;
        }

        // The delay knob while dragged: the pointer is hidden and its bubble shows the value.
        {
            auto& c = addKnob<DelayKnobSlider> (true, SHEET_IMAGE (graddelay96_png));
            // The interval of 1 keeps the knob's value on whole numbers.
            c.knob.setRange (0.0, 1500.0, 1.0);
            c.knob.textFromValueFunction = [] (double v) { return ParameterTexts::delayText ((float) v, 8); }; // the knob adds " ms"
            c.knob.setValue (350.0, juce::dontSendNotification);
            placeInPanel (c, x, bigTop);
            caption ("delay, dragging", x, captionTop + 8, sheetWidthOf (c));
            // Kept so the press and drag at the end of this function go to this knob's slider.
            dragged = &c.knob;
            x += sheetWidthOf (c) + 28;
        }

        // Small knobs: level at its ends and centre, pan, high cut, LFO, and a disabled one.
        struct Small
        {
            juce::Image ring;
            double minimum, maximum, value;
            std::function<juce::String (double)> text;
            const char* name;
            bool enabled;
        };
        const auto level = [] (double v) { return ParameterTexts::levelText ((float) v, 8) + " dB"; };
        // Values below 1000 show as whole hertz, the rest in kilohertz with one decimal. 4000
        // gives "4.0 KHz" and 999 gives "999 Hz".
        const auto hz = [] (double v) { return v < 1000.0 ? juce::String (juce::roundToInt (v)) + " Hz" : juce::String (v / 1000.0, 1) + " KHz"; };
        const Small smalls[] = {
            { SHEET_IMAGE (gradlevel64_png), -32.0, 0.0, -32.0, level, "level min", true },
            { SHEET_IMAGE (gradlevel64_png), -32.0, 0.0, -16.0, level, "level mid", true },
            { SHEET_IMAGE (gradlevel64_png), -32.0, 0.0, 0.0, level, "level max", true },
            { SHEET_IMAGE (gradpan64_png), -1.0, 1.0, -0.5, [] (double v) { return panText (v); }, "pan", true },
            { SHEET_IMAGE (gradhicut64_png), 50.0, 20000.0, 4000.0, hz, "high cut", true },
            { SHEET_IMAGE (gradlfo64_png), 0.0, 10.0, 2.5, [] (double v) { return juce::String (v, 2) + " Hz"; }, "LFO", true },
            { SHEET_IMAGE (gradfeedback64_png), 0.0, 100.0, 40.0, [] (double v) { return juce::String (juce::roundToInt (v)) + " %"; }, "feedback, disabled", false },
        };
        for (const auto& s : smalls)
        {
            auto& c = addKnob<RotaryKnobSlider> (false, s.ring);
            c.knob.setRange (s.minimum, s.maximum);
            c.knob.textFromValueFunction = s.text;
            c.knob.setValue (s.value, juce::dontSendNotification);
            c.setEnabled (s.enabled);
            // Centres the small knob in the 96 px band; for example, a knob 48 sheet pixels high
            // sits 24 below bigTop.
            placeInPanel (c, x, bigTop + (96 - sheetHeightOf (c)) / 2);
            // The caption is 12 px wider than the knob and starts 6 px to its left, so it stays
            // centred over the knob.
            caption (juce::String (s.name) + "\n" + c.knob.getTextFromValue (s.value), x - 6, captionTop, sheetWidthOf (c) + 12);
            x += sheetWidthOf (c) + 14;
        }

        // The section ends 40 px below the captions' top, which holds two caption lines.
        sections.push_back ({ "Knobs", { 8, top, width - 16, captionTop + 40 - top } });

        // Press and drag the delay knob as a user's mouse does; the knob makes its bubble.
        auto& knob = *dragged;
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        knob.mouseEnter (mouseAt (knob, centre));
        knob.mouseDown (mouseAt (knob, centre, true));
        knob.mouseDrag (mouseAt (knob, centre, true));

        return captionTop + 40;
    }

    // mouse selects the simulated pointer: 0 none, 1 hover, 2 pressed. It is applied after
    // placing, so the button has bounds whose centre the events use.
    int buildSwitchesAndMeters (int top)
    {
        const int rowTop = top + 14;
        int x = 20;
        int rowBottom = rowTop;

        const struct { const char* name; bool on; int mouse; bool enabled; } states[] = {
            { "off", false, 0, true }, { "on", true, 0, true }, { "off, hover", false, 1, true },
            { "on, hover", true, 1, true }, { "pressed", false, 2, true }, { "disabled", true, 0, false },
        };
        for (const auto& s : states)
        {
            auto c = std::make_unique<ToggleSwitchButtonContainer>();
            c->setLabelImage (SHEET_IMAGE (labeloff_png), ToggleSwitchButtonContainer::captionBelow);
            c->getButton().setToggleState (s.on, juce::dontSendNotification);
            c->setEnabled (s.enabled);
            placeInPanel (*c, x, rowTop);
            if (s.mouse == 1)
                hover (c->getButton());
            else if (s.mouse == 2)
                press (c->getButton());
            caption (s.name, x - 14, rowTop + sheetHeightOf (*c) + 6, sheetWidthOf (*c) + 28);
            // Each widget can push the row bottom down; the extra 40 px holds its caption.
            rowBottom = std::max (rowBottom, rowTop + sheetHeightOf (*c) + 40);
            // Narrow switches still advance by at least 40 px, so neighbouring captions do not run
            // together.
            x += std::max (sheetWidthOf (*c), 40) + 22;
            switches.push_back (std::move (c));
        }

        x += 14;
        // layout holds the container's caption-position constants; each layout shows the switch
        // on, with a different label picture.
        const struct { const char* name; int layout; juce::Image image; } layouts[] = {
            { "caption above", ToggleSwitchButtonContainer::captionAbove, SHEET_IMAGE (labelmicro_png) },
            { "caption below", ToggleSwitchButtonContainer::captionBelow, SHEET_IMAGE (labelflange_png) },
            { "caption right", ToggleSwitchButtonContainer::captionRight, SHEET_IMAGE (labelpingpong_png) },
            { "caption left", ToggleSwitchButtonContainer::captionLeft, SHEET_IMAGE (labelrevlink_png) },
        };
        for (const auto& l : layouts)
        {
            auto c = std::make_unique<ToggleSwitchButtonContainer>();
            c->setLabelImage (l.image, l.layout);
            c->getButton().setToggleState (true, juce::dontSendNotification);
            placeInPanel (*c, x, rowTop);
            caption (l.name, x - 10, rowTop + sheetHeightOf (*c) + 6, sheetWidthOf (*c) + 20);
            rowBottom = std::max (rowBottom, rowTop + sheetHeightOf (*c) + 40);
            x += std::max (sheetWidthOf (*c), 50) + 22;
            switches.push_back (std::move (c));
        }

        x += 20;
        // Left and right channel levels in dB. -100 stands for silence, and the last pair goes
        // past 0.
        const struct { float left, right; const char* name; } levels[] = {
            { -100.0f, -100.0f, "silence" }, { -45.0f, -36.0f, "-45 / -36" }, { -30.0f, -20.0f, "-30 / -20" },
            { -10.0f, -4.0f, "-10 / -4" }, { -0.5f, 0.0f, "-0.5 / 0" }, { 0.5f, 3.0f, "+0.5 / +3" },
        };
        for (const auto& level : levels)
        {
            auto meter = std::make_unique<LevelMeter>();
            // Fixed at 36 x 96 before placing, which is 24 x 64 on the sheet.
            meter->setSize (36, 96);
            meter->setLevels (level.left, level.right);
            placeInPanel (*meter, x, rowTop);
            caption (level.name, x - 16, rowTop + sheetHeightOf (*meter) + 6, sheetWidthOf (*meter) + 32);
            rowBottom = std::max (rowBottom, rowTop + sheetHeightOf (*meter) + 24);
            x += sheetWidthOf (*meter) + 30;
            meters.push_back (std::move (meter));
        }

        sections.push_back ({ "Switches (off, on, hover, pressed, disabled; four caption layouts) and level meters (dB)",
                              { 8, top, width - 16, rowBottom - top } });
        return rowBottom;
    }

    int buildPitchDisplays (int top)
    {
        const int rowTop = top + 14;
        int x = 20;
        int rowBottom = rowTop;

        // pitch is normalised to -1 to 1. The cents shown are pitch x 1200, or pitch x 50 in
        // micro-pitch mode: 700/1200 gives 700, -0.3 gives -360, and micro 0.5 gives 25.
        const struct { float pitch; bool micro; bool active; const char* name; } rows[] = {
            { 0.0f, false, true, "unison" },
            { 700.0f / 1200.0f, false, true, "a fifth up" },
            { -1.0f, false, true, "an octave down" },
            { 1.0f, false, true, "an octave up" },
            { -0.3f, false, true, "-360 cents" },
            { 0.5f, true, true, "micro-pitch +25" },
            { -1.0f, true, true, "micro-pitch -50" },
            { 0.0f, false, false, "voice off" },
        };
        for (const auto& r : rows)
        {
            auto display = std::make_unique<PitchDisplay>();
            display->setActive (r.active);
            // Rounds to the nearest cent before the value goes to the display with its ratio.
            const int cents = (int) std::lround (r.pitch * (r.micro ? 50.0f : 1200.0f));
            display->setValues (cents, pitchRatio (r.micro, r.pitch));
            placeInPanel (*display, x, rowTop);
            caption (r.name, x, rowTop + sheetHeightOf (*display) + 6, sheetWidthOf (*display));
            rowBottom = std::max (rowBottom, rowTop + sheetHeightOf (*display) + 26);
            x += sheetWidthOf (*display) + 20;
            displays.push_back (std::move (display));
        }

        sections.push_back ({ "Pitch display", { 8, top, width - 16, rowBottom - top } });
        return rowBottom;
    }

    // Toolbar parts sit directly on the sheet, not in the panel, so they are drawn at full size
    // like the editor's toolbar.
    int buildToolbar (int top)
    {
        int y = top + 12;
        int x = 20;

        // Every icon of the strip, at the toolbar's 22 x 22.
        for (int index = 0; index < ToolBarButton::numIcons; ++index)
        {
            // Each icon button is 22 px square on a 32 px pitch, with its index as caption.
            auto& b = addToolButton (index, x, y);
            b.setTooltip ({});
            caption (juce::String (index), x - 4, y + 24, 30, 16);
            x += 32;
        }

        // States of one button.
        x += 30;
        const struct { const char* name; bool active; int mouse; bool enabled; } states[] = {
            { "rest", false, 0, true }, { "active", true, 0, true }, { "hover", true, 1, true },
            { "pressed", true, 2, true }, { "disabled", false, 0, false }, { "disabled, active", true, 0, false },
        };
        for (const auto& s : states)
        {
            // Every state is shown on the same icon, number 10, so only the state differs between
            // them.
            auto& b = addToolButton (10, x, y);
            b.setActive (s.active);
            b.setEnabled (s.enabled);
            if (s.mouse == 1)
                hover (b);
            else if (s.mouse == 2)
                press (b);
            caption (s.name, x - 16, y + 24, 54);
            x += 58;
        }

        // The preset button and the update button.
        y += 62;
        x = 20;
        const struct { const char* text; int mouse; bool enabled; int w; } presets[] = {
            { "Micro-pitch - '86 Sunset", 0, true, 400 },
            { "Micro-pitch - '86 Sunset *", 1, true, 400 },
            { "Micro-pitch - Shift Down And Play Yer Guitar", 0, false, 400 },
        };
        for (const auto& p : presets)
        {
            auto b = std::make_unique<PresetButton>();
            b->setButtonText (p.text);
            b->setBounds (x, y, p.w, 22);
            b->setEnabled (p.enabled);
            addAndMakeVisible (*b);
            if (p.mouse == 1)
                hover (*b);
            caption (p.mouse == 1 ? "preset, hover" : p.enabled ? "preset" : "preset, disabled", x, y + 26, p.w, 16);
            x += p.w + 16;
            // Wraps when another 400 px button would pass the sheet's edge. The first button ends
            // at 436 (436 + 400 ≤ 1180), the second at 852 (852 + 400 > 1180). So the third starts
            // a new row 50 px lower at x 20, and the update buttons follow it at 436.
            if (x + 400 > width)
            {
                x = 20;
                y += 50;
            }
            presetButtons.push_back (std::move (b));
        }

        for (const int mouse : { 0, 1 })
        {
            auto b = std::make_unique<juce::TextButton> ("Version 1.1.0 is available");
            // Width is the button's own best width for a height of 22.
            b->setSize (b->getBestWidthForHeight (22), 22);
            b->setTopLeftPosition (x, y);
            addAndMakeVisible (*b);
            if (mouse == 1)
                hover (*b);
            caption (mouse == 1 ? "update button, hover" : "update button", x, y + 26, b->getWidth(), 16);
            x += b->getWidth() + 16;
            textButtons.push_back (std::move (b));
        }

        // The resizer gets no component to resize and a callback that does nothing, so it is shown
        // only for its look.
        resizer = std::make_unique<CustomResizer> (nullptr, [] (float) {});
        resizer->setBounds (x + 20, y, 20, 20);
        addAndMakeVisible (*resizer);
        caption ("corner grip", x, y + 26, 60, 16);

        // 50 px below the last row's top holds the buttons and their captions.
        const int bottom = y + 50;
        sections.push_back ({ "Toolbar buttons (icons 0 to 14; states) and preset button", { 8, top, width - 16, bottom - top }, true });
        return bottom;
    }

    ToolBarButton& addToolButton (int index, int x, int y)
    {
        auto b = std::make_unique<ToolBarButton>();
        b->setIconIndex (index);
        b->setBounds (x, y, 22, 22);
        addAndMakeVisible (*b);
        auto& ref = *b;
        toolButtons.push_back (std::move (b));
        return ref;
    }

    // Menus, alert boxes and the tooltip are built as plain children of the sheet, so the snapshot
    // catches them without opening real pop-ups.
    int buildMenusAndBoxes (int top)
    {
        const int y = top + 12;
        int x = 20;
        int bottom = y;

        // The preset menu's top: the user sub-menu (open beside it), the factory presets, and
        // the scroll arrow of a menu taller than the screen.
        std::vector<MenuPicture::Row> presetRows;
        // Fields in order: kind, text, ticked, active, highlighted, sub-menu, shortcut. "User" is
        // highlighted and has a sub-menu arrow, matching the sub-menu drawn open beside it.
        presetRows.push_back ({ MenuPicture::item, "User", false, true, true, true, {} });
        presetRows.push_back ({ MenuPicture::separator, {}, false, true, false, false, {} });
        presetRows.push_back ({ MenuPicture::item, "default", false, true, false, false, {} });
        // Takes the names of the first nine factory presets from the table, in table order.
        for (int i = 0; i < 9; ++i)
            presetRows.push_back ({ MenuPicture::item, factoryPresetTable[i].name, false, true, false, false, {} });
        presetRows.push_back ({ MenuPicture::scrollDown, {}, false, true, false, false, {} });
        auto presetMenu = std::make_unique<MenuPicture> (lf, presetRows);
        presetMenu->setTopLeftPosition (x, y);

        std::vector<MenuPicture::Row> userRows = {
            { MenuPicture::item, "Glassy fifths", false, true, false, false, {} },
            { MenuPicture::item, "My slapback", false, true, true, false, {} },
            { MenuPicture::item, "Wide detune", false, true, false, false, {} },
        };
        auto userMenu = std::make_unique<MenuPicture> (lf, userRows);
        // Overlaps the preset menu's right edge by 2 px, as the open sub-menu sits next to its
        // item.
        userMenu->setTopLeftPosition (presetMenu->getRight() - 2, y);
        caption ("preset menu with its \"User\" sub-menu", x, presetMenu->getBottom() + 6, presetMenu->getWidth() + userMenu->getWidth(), 16);
        bottom = std::max (bottom, presetMenu->getBottom() + 24);
        x = userMenu->getRight() + 24;

        // The main menu: scale choices with the current one ticked, the update check disabled
        // while one runs, the pointer over "User guide".
        std::vector<MenuPicture::Row> mainRows = {
            { MenuPicture::header, "Resize", false, true, false, false, {} },
            { MenuPicture::item, "75%", false, true, false, false, {} },
            { MenuPicture::item, "100%", true, true, false, false, {} },
            { MenuPicture::item, "125%", false, true, false, false, {} },
            { MenuPicture::item, "150%", false, true, false, false, {} },
            { MenuPicture::separator, {}, false, true, false, false, {} },
            { MenuPicture::item, "Check for updates...", false, false, false, false, {} },
            { MenuPicture::separator, {}, false, true, false, false, {} },
            { MenuPicture::item, "User guide", false, true, true, false, {} },
            { MenuPicture::item, "About", false, true, false, false, {} },
        };
        auto mainMenu = std::make_unique<MenuPicture> (lf, mainRows);
        mainMenu->setTopLeftPosition (x, y);
        caption ("main menu", x, mainMenu->getBottom() + 6, mainMenu->getWidth(), 16);
        bottom = std::max (bottom, mainMenu->getBottom() + 24);
        x = mainMenu->getRight() + 24;

        // Added only after all three are measured and placed. The vector then takes ownership,
        // which keeps them alive as long as the sheet.
        for (auto* m : { presetMenu.get(), userMenu.get(), mainMenu.get() })
            addAndMakeVisible (*m);
        menus.push_back (std::move (presetMenu));
        menus.push_back (std::move (userMenu));
        menus.push_back (std::move (mainMenu));

        // Message boxes as the program shows them.
        int boxY = y;
        // buttons is the number of buttons the alert window gets; both boxes use the two given
        // texts.
        const struct { const char* title; const char* message; const char* b1; const char* b2; juce::MessageBoxIconType icon; int buttons; } boxes[] = {
            { "Warning", "Delete the preset \"My slapback\"?", "Delete", "Cancel", juce::MessageBoxIconType::WarningIcon, 2 },
            { "Check for updates", "Morvalent 1.1.0 is available.", "Download", "Ok", juce::MessageBoxIconType::InfoIcon, 2 },
        };
        int boxX = x;
        for (const auto& b : boxes)
        {
            // The look-and-feel hands back a new window, which the unique_ptr owns from here. The
            // third button text is empty and there is no associated component.
            std::unique_ptr<juce::AlertWindow> alert (lf.createAlertWindow (b.title, b.message, b.b1, b.b2, {}, b.icon, b.buttons, nullptr));
            alert->setLookAndFeel (&lf);
            alert->setTopLeftPosition (boxX, boxY);
            addAndMakeVisible (*alert);
            // Boxes stack downward 16 px apart; the tooltip goes under the last one.
            boxY = alert->getBottom() + 16;
            bottom = std::max (bottom, alert->getBottom() + 24);
            alerts.push_back (std::move (alert));
        }

        auto tip = std::make_unique<TooltipPicture> (lf, "Copy shifter 1 to shifter 2");
        tip->setTopLeftPosition (boxX, boxY);
        addAndMakeVisible (*tip);
        caption ("tooltip", boxX, tip->getBottom() + 4, tip->getWidth(), 16);
        bottom = std::max (bottom, tip->getBottom() + 24);
        tooltips.push_back (std::move (tip));

        sections.push_back ({ "Pop-up menus, message boxes and tooltip", { 8, top, width - 16, bottom - top }, true });
        return bottom;
    }

    MainLookAndFeel& lf;
    juce::Component panel;
    std::vector<std::unique_ptr<RotaryKnobContainerBase>> knobs;
    RotaryKnobSlider* dragged = nullptr;
    std::vector<std::unique_ptr<ToggleSwitchButtonContainer>> switches;
    std::vector<std::unique_ptr<LevelMeter>> meters;
    std::vector<std::unique_ptr<PitchDisplay>> displays;
    std::vector<std::unique_ptr<ToolBarButton>> toolButtons;
    std::vector<std::unique_ptr<PresetButton>> presetButtons;
    std::vector<std::unique_ptr<juce::TextButton>> textButtons;
    std::unique_ptr<CustomResizer> resizer;
    std::vector<std::unique_ptr<MenuPicture>> menus;
    std::vector<std::unique_ptr<juce::AlertWindow>> alerts;
    std::vector<std::unique_ptr<TooltipPicture>> tooltips;
    std::vector<Section> sections;
    std::vector<Caption> captions;
};

// Creates the folder if needed. It deletes any old file first, because a JUCE FileOutputStream
// writes at the end of an existing file. The result is false if the stream cannot open or the
// encoding fails.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// JUCE installs its X error handler only inside a JUCE application; a harmless error from a
// bare X server would otherwise end the program.
int ignoreXError (Display*, XErrorEvent*)
{
    // Returning 0 lets Xlib carry on after the error.
    return 0;
}
} // namespace

// Output paths are resolved against the working directory. Exit code 2 means bad arguments and 1
// means some picture could not be written; the other pictures are still tried.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: MorvalentWidgetSheet <out.png> [--scale <factor> <out.png>]...\n";
        return 2;
    }

    std::vector<std::pair<float, juce::File>> outputs { { 1.0f, juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) } };
    for (int i = 2; i < argc; ++i)
    {
        // Each --scale needs both a factor and a file after it, so i + 2 must still be an argument
        // index.
        if (juce::String (argv[i]) != "--scale" || i + 2 >= argc)
        {
            std::cerr << "usage: MorvalentWidgetSheet <out.png> [--scale <factor> <out.png>]...\n";
            return 2;
        }
        const float factor = juce::String (argv[i + 1]).getFloatValue();
        // Written as a negated test so that NaN fails too. A factor that is not a number reads as
        // 0 and is refused.
        if (! (factor > 0.0f && factor <= 4.0f))
        {
            std::cerr << "scale must be above 0 and at most 4\n";
            return 2;
        }
        outputs.push_back ({ factor, juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 2]) });
        i += 2;
    }

    ::XInitThreads();
    ::XSetErrorHandler (ignoreXError);
    // XInitThreads must come before every other Xlib call, so both X calls run before JUCE starts.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    int result = 0;
    {
        // Declared outside the sheet's scope so it outlives the sheet. The default is reset after
        // the sheet is gone and before this object is destroyed.
        MainLookAndFeel lf;
        juce::LookAndFeel::setDefaultLookAndFeel (&lf);
        {
            Sheet sheet (lf);
            for (const auto& [factor, file] : outputs)
            {
                // One sheet serves every output, so all pictures show the same states, the dragged
                // knob's bubble included.
                const auto image = sheet.render (factor);
                if (writePng (image, file))
                    std::cout << "wrote " << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
                else
                {
                    std::cerr << "cannot write " << file.getFullPathName() << "\n";
                    result = 1;
                }
            }
        }
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    return result;
}
