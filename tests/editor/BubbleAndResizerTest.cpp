#include "editor/CustomResizer.h"
#include "editor/MainLookAndFeel.h"
#include "editor/PopupBubbleComponent.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// A knob stand-in using the program's look-and-feel.
struct Knob
{
    Knob()
    {
        slider.setLookAndFeel (&lf);
        slider.setBounds (100, 50, 64, 64);
    }
    ~Knob() { slider.setLookAndFeel (nullptr); }

    MainLookAndFeel lf;
    juce::Slider slider;
};

struct TickResult
{
    int opaqueTick = -1; // the tick on which the hold ran out
    int goneTick = -1;   // the tick on which onFadedOut was called
};

// Runs the bubble's timer tick by tick, as its 30 Hz timer would.
TickResult runTicks (int holdTime, int fadeTime, int maxTicks = 400)
{
    Knob knob;
    TickResult result;
    int tick = 0;
    std::unique_ptr<PopupBubbleComponent> bubble;
    bubble = std::make_unique<PopupBubbleComponent> (knob.slider, false, [&] {
        result.goneTick = tick;
        bubble.reset();
    });
    bubble->setFadeTime (fadeTime);
    bubble->setHoldTime (holdTime);

    for (tick = 1; tick <= maxTicks && bubble != nullptr; ++tick)
    {
        bubble->timerCallback();
        if (bubble != nullptr && result.opaqueTick < 0 && bubble->getOpacity() == 1.0f)
            result.opaqueTick = tick;
    }
    return result;
}

juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> down, juce::Point<float> now)
{
    const auto t = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), now, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, down, t, 1, now != down };
}

// Every test leaves the process-wide scale as it found it.
struct ScaleGuard
{
    ~ScaleGuard() { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); }
};
} // namespace

TEST (PopupBubble, HoldAndFadeTicks)
{
    // Timer period 33 ms: a hold of H runs out on tick ceil(H / 33); the fade then takes
    // ceil(fade / 33) more ticks.
    const struct { int hold; int fade; int opaqueTick; int goneTick; } rows[] = {
        { 100, 250, 4, 12 },   // a knob's release or exit
        { 2000, 250, 61, 69 }, // a knob's hover
        { 33, 250, 1, 9 },
        { 34, 250, 2, 10 },
        { 100, 200, 4, 11 },   // the bubble's own default fade
        { 1, 33, 1, 2 },
    };
    for (const auto& row : rows)
    {
        const auto r = runTicks (row.hold, row.fade);
        EXPECT_EQ (r.opaqueTick, row.opaqueTick) << "hold " << row.hold << " fade " << row.fade;
        EXPECT_EQ (r.goneTick, row.goneTick) << "hold " << row.hold << " fade " << row.fade;
    }

    // Without a hold time a bubble stays steady for good; a zero hold changes nothing.
    EXPECT_EQ (runTicks (0, 250).goneTick, -1);
}

// The bubble's own 30 Hz timer drives the countdown: a bubble given a hold fades out by itself.
TEST (PopupBubble, ItsTimerFadesItOutOnTheMessageLoop)
{
    Knob knob;
    std::unique_ptr<PopupBubbleComponent> bubble;
    int fadedOut = 0;
    bubble = std::make_unique<PopupBubbleComponent> (knob.slider, false, [&] {
        ++fadedOut;
        bubble.reset();
    });
    bubble->setFadeTime (250);
    bubble->setHoldTime (100);

    for (int i = 0; i < 100 && bubble != nullptr; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (bubble, nullptr);
    EXPECT_EQ (fadedOut, 1);
}

TEST (PopupBubble, StartsSteadyAndResetFadeStopsAFade)
{
    Knob knob;
    int fadedOut = 0;
    PopupBubbleComponent bubble (knob.slider, false, [&] { ++fadedOut; });
    EXPECT_EQ (bubble.getOpacity(), -1.0f);
    EXPECT_EQ (bubble.getHoldTime(), 0);

    bubble.setFadeTime (250);
    bubble.setHoldTime (100);
    for (int i = 0; i < 6; ++i)
        bubble.timerCallback();
    EXPECT_GT (bubble.getOpacity(), 0.0f);
    EXPECT_LT (bubble.getOpacity(), 1.0f);

    // A hold set during the fade counts down alongside but does not stop it.
    const float before = bubble.getOpacity();
    bubble.setHoldTime (2000);
    bubble.timerCallback();
    EXPECT_LT (bubble.getOpacity(), before);
    EXPECT_EQ (bubble.getHoldTime(), 2000 - 33);

    bubble.resetFade();
    EXPECT_EQ (bubble.getOpacity(), -1.0f);
    EXPECT_EQ (bubble.getHoldTime(), 0);
    for (int i = 0; i < 100; ++i)
        bubble.timerCallback();
    EXPECT_EQ (bubble.getOpacity(), -1.0f);
    EXPECT_EQ (fadedOut, 0);
}

TEST (PopupBubble, SizedToItsTextOnOneLineAndCentredUnderTheKnob)
{
    Knob knob;
    PopupBubbleComponent bubble (knob.slider, false, [] {});
    ASSERT_FLOAT_EQ (bubble.getFont().getHeight(), 18.0f);

    for (const juce::String& text : { juce::String ("0 ms"), juce::String ("-1200 cents"), juce::String::repeatedString ("1500 ms ", 60) })
    {
        bubble.setText (text);
        const int textWidth = juce::GlyphArrangement::getStringWidthInt (bubble.getFont(), text);
        EXPECT_EQ (bubble.getWidth(), textWidth + 18) << text;
        EXPECT_EQ (bubble.getHeight(), 27) << text; // one line whatever the length
        EXPECT_EQ (bubble.getY(), 50 + 64 + 4);
        EXPECT_EQ (bubble.getX(), 100 + 32 - bubble.getWidth() / 2);
    }

    // A new text keeps the fade state.
    bubble.setHoldTime (1);
    bubble.timerCallback();
    bubble.setText ("12 ms");
    EXPECT_EQ (bubble.getOpacity(), 1.0f);
}

TEST (PopupBubble, DesktopBubbleTextFollowsTheKnobsScale)
{
    MainLookAndFeel lf;
    juce::Component panel;
    juce::Slider slider;
    slider.setLookAndFeel (&lf);
    panel.addAndMakeVisible (slider);
    panel.setTransform (juce::AffineTransform::scale (0.6666667f));
    juce::Component editor;
    editor.addAndMakeVisible (panel);

    {
        PopupBubbleComponent desktopBubble (slider, true, [] {});
        EXPECT_NEAR (desktopBubble.getFont().getHeight(), 12.0f, 0.01f);
        desktopBubble.setText ("x");
        EXPECT_EQ (desktopBubble.getHeight(), 18);

        PopupBubbleComponent childBubble (slider, false, [] {});
        EXPECT_FLOAT_EQ (childBubble.getFont().getHeight(), 18.0f);
    }
    slider.setLookAndFeel (nullptr);
}

// The background is drawn at 80 % of the opacity, the text at full; a fading bubble fades both.
TEST (PopupBubble, PaintsBackgroundMoreTransparentThanText)
{
    Knob knob;
    PopupBubbleComponent bubble (knob.slider, false, [] {});
    bubble.setText ("MMM");

    const auto alphas = [&] {
        const auto img = bubble.createComponentSnapshot (bubble.getLocalBounds(), true, 1.0f);
        int maxAlpha = 0;
        for (int x = 0; x < img.getWidth(); ++x)
            maxAlpha = std::max (maxAlpha, (int) img.getPixelAt (x, img.getHeight() / 2).getAlpha());
        return std::make_pair ((int) img.getPixelAt (3, img.getHeight() / 2).getAlpha(), maxAlpha);
    };

    const auto steady = alphas();
    EXPECT_GE (steady.first, 204); // 0.8 x 255, with at most JUCE's shadow under it
    EXPECT_LT (steady.first, 250);
    EXPECT_EQ (steady.second, 255);  // the text

    bubble.setFadeTime (264);
    bubble.setHoldTime (1);
    bubble.timerCallback();
    for (int i = 0; i < 4; ++i)
        bubble.timerCallback(); // opacity 0.5
    const auto fading = alphas();
    EXPECT_LT (fading.first, steady.first);
    EXPECT_LT (fading.second, 200);
}

TEST (CustomResizer, ScaleFactorForDrags)
{
    const ScaleGuard guard;
    juce::Component target;
    target.setBounds (0, 0, 1000, 200);

    const struct { float startScale; float dx; float dy; float expected; } rows[] = {
        { 1.0f, 100, 20, 1.1f },
        { 1.0f, 100, 0, 1.0f },   // the vertical ratio is the smaller
        { 1.0f, 100, 100, 1.1f },
        { 1.0f, -300, -60, 0.75f }, // 0.7 clamped
        { 1.0f, 1000, 200, 1.5f },  // 2.0 clamped
        { 1.25f, 0, 0, 1.25f },
        { 1.25f, 100, 20, 1.375f }, // the pointer moves in the current scale's units
        { 0.75f, -500, -500, 0.75f },
    };

    for (const auto& row : rows)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (row.startScale);
        float reported = -1.0f;
        CustomResizer resizer (&target, [&] (float s) { reported = s; });
        resizer.setBounds (980, 180, 20, 20);

        const juce::Point<float> down (10, 10);
        const auto now = down + juce::Point<float> (row.dx, row.dy);
        resizer.mouseDown (dragEvent (resizer, down, down));
        resizer.mouseDrag (dragEvent (resizer, down, now));
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), row.expected)
            << row.startScale << " " << row.dx << "," << row.dy;
        resizer.mouseUp (dragEvent (resizer, down, now));
        EXPECT_FLOAT_EQ (reported, row.expected);
    }
}

// During one drag the factor stays relative to the size at the press, while the pointer's
// distance is counted in the units of the factor now in force.
TEST (CustomResizer, SuccessiveDragsOfOnePress)
{
    const ScaleGuard guard;
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    juce::Component target;
    target.setBounds (0, 0, 1000, 200);
    CustomResizer resizer (&target, [] (float) {});

    const juce::Point<float> down (10, 10);
    resizer.mouseDown (dragEvent (resizer, down, down));
    resizer.mouseDrag (dragEvent (resizer, down, down + juce::Point<float> (100, 20)));
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.1f);
    resizer.mouseDrag (dragEvent (resizer, down, down + juce::Point<float> (200, 40)));
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), (1000.0f + 1.1f * 200.0f) / 1000.0f);
}

TEST (CustomResizer, ReleaseWithoutDragReportsTheCurrentFactor)
{
    const ScaleGuard guard;
    juce::Desktop::getInstance().setGlobalScaleFactor (1.25f);
    juce::Component target;
    target.setBounds (0, 0, 400, 300);
    int calls = 0;
    float reported = 0.0f;
    CustomResizer resizer (&target, [&] (float s) { ++calls; reported = s; });

    resizer.mouseDown (dragEvent (resizer, { 5, 5 }, { 5, 5 }));
    resizer.mouseUp (dragEvent (resizer, { 5, 5 }, { 5, 5 }));
    EXPECT_EQ (calls, 1);
    EXPECT_FLOAT_EQ (reported, 1.25f);
}

TEST (CustomResizer, DeletedTargetIgnoresPressAndDragButReportsRelease)
{
    const ScaleGuard guard;
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    auto target = std::make_unique<juce::Component>();
    target->setBounds (0, 0, 1000, 200);
    float reported = -1.0f;
    CustomResizer resizer (target.get(), [&] (float s) { reported = s; });

    target.reset();
    resizer.mouseDown (dragEvent (resizer, { 5, 5 }, { 5, 5 }));
    resizer.mouseDrag (dragEvent (resizer, { 5, 5 }, { 500, 500 }));
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    resizer.mouseUp (dragEvent (resizer, { 5, 5 }, { 500, 500 }));
    EXPECT_EQ (reported, 1.0f);

    CustomResizer inert (nullptr, [&] (float s) { reported = s + 1.0f; });
    inert.mouseDown (dragEvent (inert, { 5, 5 }, { 5, 5 }));
    inert.mouseDrag (dragEvent (inert, { 5, 5 }, { 500, 500 }));
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    inert.mouseUp (dragEvent (inert, { 5, 5 }, { 5, 5 }));
    EXPECT_EQ (reported, 2.0f);
}

// Whatever the target's size and however far the pointer goes, the factor stays in [0.75, 1.5].
TEST (CustomResizer, FactorNeverLeavesItsRange)
{
    const ScaleGuard guard;
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> pos (-100000.0f, 100000.0f);
    const juce::Rectangle<int> targets[] = { { 0, 0, 1000, 200 }, { 0, 0, 1, 1 }, { 0, 0, 0, 0 }, { 0, 0, 5000, 0 } };

    for (const auto& bounds : targets)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        juce::Component target;
        target.setBounds (bounds);
        CustomResizer resizer (&target, [] (float) {});
        resizer.mouseDown (dragEvent (resizer, { 0, 0 }, { 0, 0 }));

        for (int i = 0; i < 200; ++i)
        {
            resizer.mouseDrag (dragEvent (resizer, { 0, 0 }, { pos (rng), pos (rng) }));
            const float s = juce::Desktop::getInstance().getGlobalScaleFactor();
            ASSERT_GE (s, 0.75f) << bounds.toString();
            ASSERT_LE (s, 1.5f) << bounds.toString();
        }
    }
}
