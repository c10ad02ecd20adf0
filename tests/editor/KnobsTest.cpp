#include "editor/DelayKnobSlider.h"
#include "editor/PitchKnobSlider.h"
#include "editor/PopupBubbleComponent.h"
#include "editor/RotaryKnobContainer.h"

#include "BinaryData.h"

#include "PixelChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using PixelChecks::drawsNothing;
using PixelChecks::snapshot;

namespace
{
// A film strip of 128 frames of w x w pixels whose red channel is the frame number, so a
// rendered knob tells which frame it drew.
juce::Image numberedStrip (int w)
{
    juce::Image strip (juce::Image::ARGB, w, w * 128, true);
    for (int frame = 0; frame < 128; ++frame)
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x)
                strip.setPixelAt (x, frame * w + y, juce::Colour ((juce::uint8) frame, 0, 255, (juce::uint8) 255));
    return strip;
}

int drawnFrame (juce::Slider& knob)
{
    const auto pixel = snapshot (knob).getPixelAt (knob.getWidth() / 2, knob.getHeight() / 2);
    return pixel.getAlpha() == 0 ? -1 : (int) pixel.getRed();
}

// Mouse events as the main mouse source delivers them to a component.
struct Mouse
{
    explicit Mouse (juce::Component& target) : c (target) {}

    juce::MouseEvent event (juce::Point<float> pos, juce::ModifierKeys mods, int clicks = 1, bool dragged = false)
    {
        eventTime = eventTime + juce::RelativeTime::milliseconds (20);
        return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &c, &c, eventTime, downPos, downTime, clicks, dragged };
    }

    void press (juce::Point<float> pos, juce::ModifierKeys mods = {})
    {
        downPos = pos;
        downTime = eventTime;
        c.mouseDown (event (pos, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
    }

    void drag (juce::Point<float> pos, juce::ModifierKeys mods = {})
    {
        c.mouseDrag (event (pos, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1, true));
    }

    void release (juce::Point<float> pos, juce::ModifierKeys mods = {})
    {
        c.mouseUp (event (pos, mods, 1, true));
    }

    void wheel (float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        c.mouseWheelMove (event (centre(), {}), details);
    }

    juce::Point<float> centre() const { return c.getLocalBounds().getCentre().toFloat(); }

    juce::Component& c;
    juce::Time eventTime { juce::Time::getCurrentTime() };
    juce::Point<float> downPos;
    juce::Time downTime { eventTime };
};

std::vector<PopupBubbleComponent*> desktopBubbles()
{
    std::vector<PopupBubbleComponent*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* b = dynamic_cast<PopupBubbleComponent*> (desktop.getComponent (i)))
            found.push_back (b);
    return found;
}

void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);

// A knob container in a window of its own on the screen, as a panel would hold it. Tests run
// side by side on one display and share its pointer: only the tests that move the pointer put
// their windows where they move it, so real pointer events never reach the other windows.
template <typename Knob>
struct KnobOnScreen
{
    KnobOnScreen (bool big, double min, double max, double interval = 0.0, juce::Point<int> topLeft = { 200, 200 })
        : container (big)
    {
        container.setRingImage (juce::ImageCache::getFromMemory (BinaryData::gradpitch96_png, BinaryData::gradpitch96_pngSize));
        window.setBounds (topLeft.x, topLeft.y, container.getWidth(), container.getHeight());
        window.addAndMakeVisible (container);
        window.addToDesktop (0);
        window.setVisible (true);
        knob().setRange (min, max, interval);
        pumpMessages (50);
    }

    ~KnobOnScreen() { window.removeFromDesktop(); }

    Knob& knob() { return container.knob; }

    juce::Component window;
    RotaryKnobContainer<Knob> container;
};
} // namespace

// ---------------------------------------------------------------------------------------

TEST (RotaryKnob, FilmStripFramePerValue)
{
    struct Row
    {
        double value;
        int frame;
    };
    // Frame = ceil(proportion x 127): 0 only at the minimum, 127 at the maximum.
    const Row linear[] = { { 0.0, 0 }, { 0.001, 1 }, { 0.5, 64 }, { 0.99, 126 }, { 0.999, 127 }, { 1.0, 127 } };

    RotaryKnobSlider knob;
    knob.setRange (0.0, 1.0);
    knob.setImages (numberedStrip (8), {});
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 8, 8));
    for (const auto& row : linear)
    {
        knob.setValue (row.value, juce::dontSendNotification);
        EXPECT_EQ (drawnFrame (knob), row.frame) << "value " << row.value;
    }

    // The delay knob's frame follows its three-segment mapping.
    const Row delay[] = { { 0.0, 0 }, { 1.0, 1 }, { 50.0, 39 }, { 275.0, 64 }, { 500.0, 89 }, { 1500.0, 127 } };
    DelayKnobSlider delayKnob;
    delayKnob.setRange (0.0, 1500.0, 1.0);
    delayKnob.setImages (numberedStrip (8), {});
    for (const auto& row : delay)
    {
        delayKnob.setValue (row.value, juce::dontSendNotification);
        EXPECT_EQ (drawnFrame (delayKnob), row.frame) << "delay " << row.value;
    }
}

TEST (RotaryKnob, MissingOrWrongSizedStripDrawsNothing)
{
    RotaryKnobSlider knob;
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5);

    knob.setImages ({}, {});
    knob.setSize (16, 16);
    EXPECT_TRUE (drawsNothing (knob));

    // Shorter than 128 rows: no frame has any height.
    knob.setImages (juce::Image (juce::Image::ARGB, 16, 100, true), {});
    knob.setSize (16, 16);
    EXPECT_TRUE (drawsNothing (knob));

    // A delay knob whose maximum the mapping cannot place still draws a frame within the strip.
    DelayKnobSlider delayKnob;
    delayKnob.setRange (0.0, 500.0, 1.0);
    delayKnob.setImages (numberedStrip (4), {});
    delayKnob.setValue (500.0);
    const int frame = drawnFrame (delayKnob);
    EXPECT_GE (frame, 0);
    EXPECT_LE (frame, 127);
}

TEST (RotaryKnob, ContainersInBothSizes)
{
    RotaryKnobContainer<RotaryKnobSlider> small (false);
    EXPECT_EQ (small.getBounds(), juce::Rectangle<int> (0, 0, 64, 64));
    small.setRingImage (juce::ImageCache::getFromMemory (BinaryData::gradlevel64_png, BinaryData::gradlevel64_pngSize));
    EXPECT_EQ (small.getBounds(), juce::Rectangle<int> (0, 0, 94, 94));
    EXPECT_EQ (small.knob.getBounds(), juce::Rectangle<int> (15, 15, 64, 64));

    RotaryKnobContainer<DelayKnobSlider> big (true);
    big.knob.setRange (0.0, 1500.0, 1.0);
    big.setRingImage (juce::ImageCache::getFromMemory (BinaryData::graddelay96_png, BinaryData::graddelay96_pngSize));
    EXPECT_EQ (big.getBounds(), juce::Rectangle<int> (0, 0, 144, 144));
    EXPECT_EQ (big.knob.getBounds(), juce::Rectangle<int> (24, 24, 96, 96));
    EXPECT_EQ (big.getSlider().getTextFromValue (12.0), "12 ms");

    // Back to front: ring, shadow (at the knob's top-left, reaching down and right), knob.
    ASSERT_EQ (big.getNumChildComponents(), 3);
    EXPECT_EQ (big.getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 144, 144));
    EXPECT_EQ (big.getChildComponent (1)->getBounds(), juce::Rectangle<int> (24, 24, 120, 120));
    EXPECT_EQ (big.getChildComponent (2), &big.knob);
    EXPECT_EQ (&big.getRotaryKnobSlider(), &big.knob);
    EXPECT_TRUE (big.knob.getVelocityBasedMode());

    juce::Component panel;
    panel.addAndMakeVisible (big);
    big.setTopLeftPosition (12, 39);
    EXPECT_EQ (big.getCentreInParent(), juce::Point<int> (84, 111));
}

TEST (DelayKnob, ThreeSegmentMapping)
{
    DelayKnobSlider knob;
    knob.setRange (0.0, 1500.0, 1.0);

    const struct
    {
        double proportion, value;
    } rows[] = { { 0.0, 0.0 }, { 0.15, 25.0 }, { 0.3, 50.0 }, { 0.5, 275.0 }, { 0.7, 500.0 }, { 0.85, 1000.0 }, { 1.0, 1500.0 } };

    for (const auto& row : rows)
    {
        EXPECT_NEAR (knob.proportionOfLengthToValue (row.proportion), row.value, 1e-4) << row.proportion;
        EXPECT_NEAR (knob.valueToProportionOfLength (row.value), row.proportion, 1e-7) << row.value;
    }
}

TEST (DelayKnob, DraggedValuesSnapTo1And5And10Milliseconds)
{
    KnobOnScreen<DelayKnobSlider> screen (true, 0.0, 1500.0, 1.0);
    auto& knob = screen.knob();
    Mouse mouse (knob);

    // Ctrl drags in absolute mode: 250 pixels (right or up) cover the whole travel.
    const struct
    {
        float pixels;
        double ms;
    } rows[] = { { 10, 7 }, { 25, 17 }, { 60, 40 }, { 74, 49 }, { 75, 50 }, { 76, 55 }, { 115, 230 }, { 152, 395 },
                 { 174, 495 }, { 175, 500 }, { 176, 510 }, { 200, 830 }, { 249, 1490 }, { 300, 1500 } };

    for (const auto& row : rows)
    {
        knob.setValue (0.0);
        const auto start = mouse.centre();
        mouse.press (start, ctrl);
        mouse.drag (start + juce::Point<float> (row.pixels, 0.0f), ctrl);
        mouse.release (start + juce::Point<float> (row.pixels, 0.0f), ctrl);
        EXPECT_EQ (knob.getValue(), row.ms) << row.pixels << " pixels";
    }

    // The snapping table itself, ties away from zero.
    const struct
    {
        double in, out;
    } snaps[] = { { 12.4, 12 }, { 12.5, 13 }, { 49.6, 50 }, { 52.4, 50 }, { 52.5, 55 }, { 497.4, 495 },
                  { 497.6, 500 }, { 503, 500 }, { 505, 510 }, { 1234.5, 1230 } };
    for (const auto& s : snaps)
    {
        EXPECT_EQ (knob.snapValue (s.in, juce::Slider::velocityDrag), s.out) << s.in;
        EXPECT_EQ (knob.snapValue (s.in, juce::Slider::notDragging), s.in) << s.in;
    }
}

TEST (PitchKnob, DragSnapsTo5CentsUnlessMicroPitchAndWheelNeverSnaps)
{
    KnobOnScreen<PitchKnobSlider> screen (true, -1.0, 1.0);
    auto& knob = screen.knob();
    Mouse mouse (knob);

    // The step is 1/240 as a single-precision constant.
    const double step = (double) (1.0f / 240.0f);
    const auto onStep = [step] (double v) { return std::abs (v / step - std::round (v / step)) < 1e-9; };

    const struct
    {
        bool micro;
        juce::ModifierKeys mods;
        float pixels;
        bool snapped;
    } rows[] = { { false, {}, 7.0f, true },  { false, {}, 33.0f, true },  { false, ctrl, 3.0f, true },
                 { false, ctrl, -51.0f, true }, { true, ctrl, 3.0f, false }, { true, ctrl, -51.0f, false } };

    for (const auto& row : rows)
    {
        knob.microPitch = row.micro;
        knob.setValue (0.0);
        const auto start = mouse.centre();
        mouse.press (start, row.mods);
        juce::Point<float> pos = start;
        for (int i = 0; i < 3; ++i)
        {
            pos += juce::Point<float> (row.pixels / 3.0f, 0.0f);
            mouse.drag (pos, row.mods);
            EXPECT_EQ (onStep (knob.getValue()), row.snapped) << knob.getValue();
        }
        mouse.release (pos, row.mods);
        EXPECT_NE (knob.getValue(), 0.0);
    }

    // 3 pixels of absolute drag are 3/250 of the travel: 0.024, nearest step 6/240 = 0.025.
    knob.microPitch = false;
    knob.setValue (0.0);
    mouse.press (mouse.centre(), ctrl);
    mouse.drag (mouse.centre() + juce::Point<float> (3.0f, 0.0f), ctrl);
    mouse.release (mouse.centre() + juce::Point<float> (3.0f, 0.0f), ctrl);
    EXPECT_NEAR (knob.getValue(), 6.0 * step, 1e-12);

    // The wheel and the host set the value as given.
    knob.setValue (0.0);
    mouse.wheel (0.1f);
    EXPECT_GT (knob.getValue(), 0.0);
    EXPECT_FALSE (onStep (knob.getValue())) << knob.getValue();
    knob.setValue (0.123);
    EXPECT_EQ (knob.getValue(), 0.123);
}

TEST (RotaryKnob, DragHidesThePointerAndPutsItBackWhereThePressWas)
{
    KnobOnScreen<RotaryKnobSlider> screen (true, 0.0, 1.0, 0.0, { 1300, 700 });
    auto& knob = screen.knob();
    Mouse mouse (knob);

    const auto pressPoint = knob.getScreenBounds().getCentre();
    juce::Desktop::setMousePosition (pressPoint);
    pumpMessages (20);

    mouse.press (mouse.centre());
    EXPECT_TRUE (knob.getMouseCursor() == juce::MouseCursor::NoCursor);

    // The pointer travels while dragging (the velocity drag moves it off as it likes).
    juce::Desktop::setMousePosition (pressPoint + juce::Point<int> (60, -40));
    for (int i = 1; i <= 4; ++i)
        mouse.drag (mouse.centre() + juce::Point<float> (15.0f * (float) i, -10.0f * (float) i));
    EXPECT_GT (knob.getValue(), 0.0);
    EXPECT_TRUE (knob.getMouseCursor() == juce::MouseCursor::NoCursor);

    mouse.release (mouse.centre() + juce::Point<float> (60.0f, -40.0f));
    EXPECT_EQ (juce::Desktop::getMousePosition(), pressPoint);
    EXPECT_TRUE (knob.getMouseCursor() == juce::MouseCursor::NormalCursor);
    EXPECT_FALSE (juce::Desktop::getInstance().getMainMouseSource().isUnboundedMouseMovementEnabled());
}

TEST (RotaryKnob, BubbleShowsTheValueOnPressStaysThroughTheDragAndFadesAfterRelease)
{
    ASSERT_TRUE (desktopBubbles().empty());
    KnobOnScreen<RotaryKnobSlider> screen (true, 0.0, 100.0, 1.0);
    auto& knob = screen.knob();
    knob.setTextValueSuffix (" dB");
    knob.setValue (40.0);
    Mouse mouse (knob);

    mouse.press (mouse.centre(), ctrl);
    auto bubbles = desktopBubbles();
    ASSERT_EQ (bubbles.size(), 1u);
    auto* bubble = bubbles[0];
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (bubble->getText(), "40 dB");
    EXPECT_EQ (bubble->getOpacity(), -1.0f);
    EXPECT_EQ (bubble->getHoldTime(), 0);
    // On the desktop, just below the knob, centred on it.
    EXPECT_EQ (bubble->getY(), knob.getScreenBounds().getBottom() + 4);
    EXPECT_NEAR (bubble->getBounds().getCentreX(), knob.getScreenBounds().getCentreX(), 1);

    // Dragging updates the text; the bubble stays steady however long the drag takes.
    mouse.drag (mouse.centre() + juce::Point<float> (25.0f, 0.0f), ctrl);
    EXPECT_EQ (bubble->getText(), "50 dB");
    for (int tick = 0; tick < 30; ++tick)
        bubble->timerCallback();
    EXPECT_EQ (bubble->getOpacity(), -1.0f);

    // Release: a 100 ms hold (4 ticks of 33 ms), then 250 ms of fade, gone on the 12th tick.
    mouse.release (mouse.centre() + juce::Point<float> (25.0f, 0.0f), ctrl);
    EXPECT_EQ (bubble->getHoldTime(), 100);
    for (int tick = 1; tick <= 11; ++tick)
    {
        bubble->timerCallback();
        ASSERT_EQ (desktopBubbles().size(), 1u) << "tick " << tick;
    }

    // A press while the bubble fades brings that bubble back rather than making a second.
    mouse.press (mouse.centre(), ctrl);
    ASSERT_EQ (desktopBubbles().size(), 1u);
    EXPECT_EQ (bubble->getOpacity(), -1.0f);
    mouse.release (mouse.centre(), ctrl);

    for (int tick = 1; tick <= 12; ++tick)
        bubble->timerCallback();
    EXPECT_TRUE (desktopBubbles().empty());
}

TEST (RotaryKnob, HoverShowsABubbleAndLeavingShortensItsHold)
{
    KnobOnScreen<RotaryKnobSlider> screen (false, 0.0, 1.0, 0.0, { 1300, 200 });
    auto& knob = screen.knob();
    auto* peer = screen.window.getPeer();
    ASSERT_NE (peer, nullptr);

    // Pointer moves as the window system reports them to the window, through the main mouse
    // source, which finds the component under the pointer and sends it enter, move and exit.
    const auto movePointerTo = [&] (juce::Point<int> inWindow)
    {
        juce::Desktop::setMousePosition (screen.window.localPointToGlobal (inWindow));
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow.toFloat(), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };
    const auto overKnob = screen.window.getLocalPoint (&knob, knob.getLocalBounds().getCentre());

    movePointerTo (overKnob);
    ASSERT_TRUE (knob.isMouseOver (true));
    auto bubbles = desktopBubbles();
    ASSERT_EQ (bubbles.size(), 1u);
    EXPECT_EQ (bubbles[0]->getHoldTime(), 2000);

    // Leaving the knob shortens the hold.
    movePointerTo ({ 2, 2 });
    EXPECT_FALSE (knob.isMouseOver (true));
    EXPECT_EQ (bubbles[0]->getHoldTime(), 100);

    // Faded out: a move right away shows nothing; one more than 50 ms later shows a new bubble.
    for (int tick = 0; tick < 12; ++tick)
        bubbles[0]->timerCallback();
    ASSERT_TRUE (desktopBubbles().empty());
    movePointerTo (overKnob);
    movePointerTo (overKnob + juce::Point<int> (1, 0));
    EXPECT_TRUE (desktopBubbles().empty());
    juce::Thread::sleep (60);
    movePointerTo (overKnob);
    EXPECT_EQ (desktopBubbles().size(), 1u);
}

TEST (RotaryKnob, DisabledKnobShowsNoBubbleAndKeepsItsValue)
{
    KnobOnScreen<RotaryKnobSlider> screen (false, 0.0, 1.0);
    auto& knob = screen.knob();
    knob.setValue (0.25);
    knob.setEnabled (false);
    Mouse mouse (knob);

    mouse.press (mouse.centre(), ctrl);
    mouse.drag (mouse.centre() + juce::Point<float> (50.0f, 0.0f), ctrl);
    EXPECT_TRUE (desktopBubbles().empty());
    mouse.release (mouse.centre() + juce::Point<float> (50.0f, 0.0f), ctrl);
    EXPECT_TRUE (desktopBubbles().empty());
    EXPECT_EQ (knob.getValue(), 0.25);
}

TEST (RotaryKnob, DestroyingTheKnobRemovesItsBubbleWindow)
{
    {
        KnobOnScreen<PitchKnobSlider> screen (true, -1.0, 1.0);
        Mouse mouse (screen.knob());
        mouse.press (mouse.centre());
        ASSERT_EQ (desktopBubbles().size(), 1u);
    }
    EXPECT_TRUE (desktopBubbles().empty());
}
