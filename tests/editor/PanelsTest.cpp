/*
 * Tests for the editor panels, each run against a fresh processor's parameter state. The layout
 * tables serve two purposes: they check each child's bounds by its stacking index, and their
 * parameter names drive the binding checks. The tests change parameters from the host side with
 * setParameter and from the user side with synthetic mouse presses and drags. They then read back
 * the controls, the pitch display's texts, the knob texts and the meters' pixels. Every index into
 * getChildComponent relies on the stacking order given in the tables, so reordering children in a
 * panel means updating those tables and the literal indices used below.
 */
#include "editor/LevelMeter.h"
#include "editor/MainComponent.h"
#include "editor/PitchDisplay.h"
#include "editor/PitchKnobSlider.h"
#include "editor/RotaryKnobContainer.h"
#include "editor/ShifterModuleComponent.h"
#include "editor/ToggleSwitchButtonContainer.h"
#include "engine/MultiPitchShifterAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A child named by its place in the stacking order, with the bounds it must have and the
// parameter it is attached to (none for images and displays).
struct ChildRow
{
    // The index passed to getChildComponent; expectLayout uses this value rather than the row's
    // position in the array.
    int index;
    const char* what;
    // For voice panels, EveryControlFollowsItsParameter appends "1" or "2" to this name to form
    // the parameter id; rows holding nullptr are skipped there.
    const char* parameter; // without the voice number for the voice panels
    // Bounds in the parent's coordinates, compared exactly with getBounds.
    int x, y, w, h;
};

// The voice panel's children, bottom to top.
const ChildRow shifterRows[] = {
    { 0, "pitch label", nullptr, 391, 27, 62, 18 },
    { 1, "delay label", nullptr, 50, 27, 68, 18 },
    { 2, "level label", nullptr, 413, 195, 56, 16 },
    { 3, "pan label", nullptr, 328, 195, 39, 16 },
    { 4, "feedback label", nullptr, 18, 195, 94, 16 },
    { 5, "high-cut label", nullptr, 223, 195, 61, 16 },
    { 6, "LFO label", nullptr, 141, 195, 36, 16 },
    { 7, "pitch display", nullptr, 171, 52, 164, 80 },
    { 8, "delay knob", "delay", 12, 39, 144, 144 },
    { 9, "pitch knob", "pitch", 350, 39, 144, 144 },
    { 10, "wet pan knob", "wetPan", 300, 211, 94, 94 },
    { 11, "wet level knob", "wetLvl", 394, 211, 94, 94 },
    { 12, "feedback knob", "feedback", 18, 211, 94, 94 },
    { 13, "high-cut knob", "hicut", 206, 211, 94, 94 },
    { 14, "LFO knob", "lfo", 112, 211, 94, 94 },
    { 15, "micro-pitch switch", "micropitch", 305, 136, 44, 38 },
    { 16, "vintage switch", "vintage", 213, 136, 44, 50 },
    { 17, "flange switch", "flange", 259, 136, 44, 38 },
    { 18, "off switch", "off", 167, 136, 44, 38 },
};

// The main panel's children, bottom to top.
const ChildRow mainRows[] = {
    { 0, "background", nullptr, 0, 0, 1574, 326 },
    { 1, "input meter", nullptr, 186, 36, 36, 96 },
    { 2, "output meter", nullptr, 1432, 36, 36, 96 },
    { 3, "input label", nullptr, 100, 20, 56, 16 },
    { 4, "output label", nullptr, 1338, 20, 73, 16 },
    { 5, "stereo-feedback label", nullptr, 1282, 231, 86, 24 },
    { 6, "shifters-link label", nullptr, 1399, 243, 96, 12 },
    { 7, "input knob", "inLvl", 80, 36, 94, 94 },
    { 8, "output knob", "outLvl", 1326, 36, 94, 94 },
    { 9, "mono switch", "mono", 89, 130, 77, 26 },
    { 10, "ping-pong switch", "pingPong", 1281, 255, 44, 50 },
    { 11, "feedback-both switch", "fbBoth", 1325, 255, 44, 38 },
    { 12, "reverse-link switch", "revLink", 1425, 255, 44, 50 },
    { 13, "pan-link switch", "panLink", 1469, 255, 44, 38 },
    { 14, "link switch", "link", 1381, 255, 44, 38 },
    { 15, "dry module", nullptr, 45, 171, 212, 155 },
    { 16, "voice 1 panel", nullptr, 257, 0, 506, 326 },
    { 17, "voice 2 panel", nullptr, 763, 0, 506, 326 },
};

// The dry module's children, bottom to top, in the dry module's own coordinates: the level knob at
// x 106 sits at 45 + 106 = 151 on the main panel.
const ChildRow dryRows[] = {
    { 0, "level label", nullptr, 125, 24, 56, 16 },
    { 1, "pan label", nullptr, 40, 24, 39, 16 },
    { 2, "level knob", "dryLvl", 106, 40, 94, 94 },
    { 3, "pan knob", "dryPan", 12, 40, 94, 94 },
};

// Compares the child count first, so a panel with fewer children stops here instead of looking up
// indices it does not have; ASSERT_EQ returns from this helper only, and the calling test
// continues.
void expectLayout (juce::Component& parent, const ChildRow* rows, size_t count)
{
    ASSERT_EQ ((size_t) parent.getNumChildComponents(), count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto& row = rows[i];
        // The row's description is streamed into the failure message, so a failing row names the
        // control.
        EXPECT_EQ (parent.getChildComponent (row.index)->getBounds(), juce::Rectangle<int> (row.x, row.y, row.w, row.h))
            << row.what;
    }
}

// Deduces the count from the array itself, so the count can never disagree with the table.
template <size_t n>
void expectLayout (juce::Component& parent, const ChildRow (&rows)[n])
{
    expectLayout (parent, rows, n);
}

// Builds an event with the main mouse source, zero pressure, orientation, rotation and tilt, and
// the same component as both target and originator. The mouse-down position and time are set to
// this event's own, with one click and mouseWasDragged false.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, pos, now, 1, false };
}

// A press and release on the switch, as a click by the user.
void click (juce::Button& button)
{
    // Component declares mouseDown and mouseUp as public virtuals, so calling through a Component
    // reference still reaches the button's overrides.
    auto& component = static_cast<juce::Component&> (button); // the button's handlers are protected
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    // Press with the left button, then release with no buttons at the same centre point, so the
    // release lands inside the button as a real click would.
    component.mouseDown (mouseAt (button, centre, juce::ModifierKeys::leftButtonModifier));
    component.mouseUp (mouseAt (button, centre, {}));
}

// Presses the knob and drags it up by the given pixels, then releases it.
void dragUp (juce::Slider& knob, int pixels)
{
    // The drag starts from the knob's centre, and each step moves one pixel higher; 40 pixels
    // gives 40 drag events before the release.
    const auto start = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (mouseAt (knob, start, juce::ModifierKeys::leftButtonModifier));
    for (int step = 1; step <= pixels; ++step)
        knob.mouseDrag (mouseAt (knob, start - juce::Point<float> (0.0f, (float) step),
                                 juce::ModifierKeys::leftButtonModifier));
    // The release is at the last drag position, so it adds no further movement.
    knob.mouseUp (mouseAt (knob, start - juce::Point<float> (0.0f, (float) pixels), {}));
}

class Panels : public ::testing::Test
{
protected:
    // Each test gets its own fixture and so its own processor, so a parameter changed in one test
    // is back at its default in the next.
    juce::AudioProcessorValueTreeState& state() { return *processor.getValueTreeState(); }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        // A missing id is reported with the id in the message.
        auto* p = state().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // A change from the host (or a preset) on the message thread.
    void setParameter (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        // The plain value is normalised with the parameter's own range before being sent, so
        // callers pass the units shown on the control, such as 300 for a delay.
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    float parameterValue (const juce::String& id)
    {
        auto& p = parameter (id);
        // Converts back to plain units, so a switch that is on reads 1.0 and one that is off reads
        // 0.0.
        return p.convertFrom0to1 (p.getValue());
    }

    MultiPitchShifterAudioProcessor processor;
};

// Selects a knob by its container type; the returned slider is the one the container exposes.
juce::Slider& knobAt (juce::Component& parent, int index)
{
    auto* container = dynamic_cast<RotaryKnobContainerBase*> (parent.getChildComponent (index));
    EXPECT_NE (container, nullptr) << "child " << index;
    return container->getSlider();
}

// Same as knobAt, but for switch containers and their buttons.
juce::Button& switchAt (juce::Component& parent, int index)
{
    auto* container = dynamic_cast<ToggleSwitchButtonContainer*> (parent.getChildComponent (index));
    EXPECT_NE (container, nullptr) << "child " << index;
    return container->getButton();
}

PitchDisplay& displayOf (ShifterModuleComponent& module)
{
    // Child 7 of a voice panel is the pitch display, as listed in shifterRows.
    return *dynamic_cast<PitchDisplay*> (module.getChildComponent (7));
}

std::pair<juce::String, juce::String> displayTexts (ShifterModuleComponent& module)
{
    auto& display = displayOf (module);
    // Returns the ratio text and the cents text as a pair, so each check compares both at once.
    return { display.getRatioLabel().getText(), display.getCentsLabel().getText() };
}

juce::Image snapshot (juce::Component& c)
{
    // Renders the component together with its children at scale 1, covering its whole local area.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Images of different sizes count as different; otherwise every pixel must match exactly.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST_F (Panels, ShifterModuleLayoutIsFixed)
{
    // Both voice numbers are checked against one table, so the layout must not depend on the
    // voice.
    for (int voice = 1; voice <= 2; ++voice)
    {
        ShifterModuleComponent module (state(), voice);
        // A panel built alone already has its full size before any owner places it.
        EXPECT_EQ (module.getBounds(), juce::Rectangle<int> (0, 0, 506, 326));
        expectLayout (module, shifterRows);

        // The owner only positions it; a resize moves nothing inside.
        module.setBounds (10, 20, 300, 100);
        // Restores the size and the position voice 1 has on the main panel, after a smaller size,
        // to show that resizing leaves the children where they were.
        module.setBounds (257, 0, 506, 326);
        expectLayout (module, shifterRows);
    }
}

TEST_F (Panels, MainPanelAndDryModuleLayout)
{
    MainComponent panel (state());
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1574, 326));
    expectLayout (panel, mainRows);
    // Child 15 holds its own children, checked against dryRows.
    expectLayout (*panel.getChildComponent (15), dryRows);
    EXPECT_NE (dynamic_cast<DryModuleComponent*> (panel.getChildComponent (15)), nullptr);
    EXPECT_NE (dynamic_cast<ShifterModuleComponent*> (panel.getChildComponent (16)), nullptr);
    EXPECT_NE (dynamic_cast<ShifterModuleComponent*> (panel.getChildComponent (17)), nullptr);

    // Laying out again places everything where it already is.
    panel.resized();
    expectLayout (panel, mainRows);
    expectLayout (*panel.getChildComponent (15), dryRows);
}

// Every control of both voice panels follows its own voice's parameter and nothing of the
// other voice; every control of the main panel and dry module follows its parameter.
TEST_F (Panels, EveryControlFollowsItsParameter)
{
    MainComponent panel (state());

    struct Target
    {
        juce::Component* parent;
        const ChildRow* rows;
        size_t count;
        juce::String suffix;
    };
    // The suffix forms voice parameter ids; for the main panel and the dry module it is empty.
    const Target targets[] = {
        { &panel, mainRows, std::size (mainRows), "" },
        { panel.getChildComponent (15), dryRows, std::size (dryRows), "" },
        { panel.getChildComponent (16), shifterRows, std::size (shifterRows), "1" },
        { panel.getChildComponent (17), shifterRows, std::size (shifterRows), "2" },
    };

    for (const auto& target : targets)
        for (size_t i = 0; i < target.count; ++i)
        {
            const auto& row = target.rows[i];
            if (row.parameter == nullptr)
                continue;
            const auto id = juce::String (row.parameter) + target.suffix;
            auto& p = parameter (id);
            // For a voice panel this is the other voice's panel, whose matching control must stay
            // unchanged; the main panel and the dry module have no counterpart.
            juce::Component* other = target.suffix == "1" ? panel.getChildComponent (17)
                                 : target.suffix == "2" ? panel.getChildComponent (16)
                                                        : nullptr;

            // Knob or switch is decided by the child's container type; any other type falls to
            // switchAt, which reports the failure.
            if (auto* knob = dynamic_cast<RotaryKnobContainerBase*> (target.parent->getChildComponent (row.index)))
            {
                // A value three quarters of the way, on the parameter's own grid.
                const float value = p.convertFrom0to1 (0.75f);
                // The other voice's knob value is captured before the change, so the check does
                // not depend on that knob's default.
                const double otherBefore = other != nullptr ? knobAt (*other, row.index).getValue() : 0.0;
                setParameter (id, value);
                // The tolerance absorbs the difference between the float parameter and the
                // slider's double value.
                EXPECT_NEAR (knob->getSlider().getValue(), value, 1e-4) << id;
                if (other != nullptr)
                {
                    EXPECT_EQ (knobAt (*other, row.index).getValue(), otherBefore) << id;
                }
            }
            else
            {
                auto& button = switchAt (*target.parent, row.index);
                setParameter (id, 1.0f);
                EXPECT_TRUE (button.getToggleState()) << id;
                if (other != nullptr)
                {
                    // This holds only because each switch is reset to 0 below; voice 2's rows
                    // check voice 1's switch, which was turned on earlier in the loop.
                    EXPECT_FALSE (switchAt (*other, row.index).getToggleState()) << id;
                }

                // And a click by the user writes the parameter back.
                click (button);
                EXPECT_FALSE (button.getToggleState()) << id;
                EXPECT_EQ (parameterValue (id), 0.0f) << id;
                click (button);
                EXPECT_EQ (parameterValue (id), 1.0f) << id;
                // Turns the switch off again, so later rows see every switch of the other voice at
                // 0.
                setParameter (id, 0.0f);
            }
        }
}

TEST_F (Panels, DraggingAKnobWritesItsParameter)
{
    MainComponent panel (state());
    auto& voice2 = *panel.getChildComponent (17);

    struct Case
    {
        juce::Slider* knob;
        const char* id;
    };
    // Covers a voice 2 knob, the pitch knob, a main-panel knob and a dry-module knob.
    const Case cases[] = {
        { &knobAt (voice2, 8), "delay2" },
        { &knobAt (voice2, 9), "pitch2" },
        { &knobAt (panel, 8), "outLvl" },
        { &knobAt (*panel.getChildComponent (15), 3), "dryPan" },
    };
    for (const auto& c : cases)
    {
        const float before = parameterValue (c.id);
        dragUp (*c.knob, 40);
        // Assumes each parameter starts below its maximum, so a 40-pixel upward drag can raise it.
        EXPECT_GT (parameterValue (c.id), before) << c.id;
        // After the release, the knob and the parameter must hold the same value.
        EXPECT_NEAR (parameterValue (c.id), (float) c.knob->getValue(), 1e-4) << c.id;
    }

    // The pitch drag moved the display with it.
    auto& module = dynamic_cast<ShifterModuleComponent&> (voice2);
    const float pitch = parameterValue ("pitch2");
    // With micro-pitch off, the cents text is the pitch times 1200, rounded: a pitch of 0.5 gives
    // "600".
    EXPECT_EQ (displayTexts (module).second, juce::String (juce::roundToInt (pitch * 1200.0f)));
}

TEST_F (Panels, PitchDisplayFollowsPitchAndMicroPitch)
{
    ShifterModuleComponent module (state(), 1);
    // At the default pitch the display shows a ratio of 1.000 and 0 cents.
    EXPECT_EQ (displayTexts (module), std::make_pair (juce::String ("1.000"), juce::String ("0")));

    const struct
    {
        float pitch;
        bool micro;
        const char* ratio;
        const char* cents;
    } rows[] = {
        { 0.0f, false, "1.000", "0" },
        { 1.0f, false, "2.000", "1200" },
        { -1.0f, false, "0.500", "-1200" },
        { 0.5f, false, "1.414", "600" },
        { 1.0f, true, "1.029", "50" },
        { -0.5f, true, "0.986", "-25" },
    };
    auto& pitchKnob = dynamic_cast<PitchKnobSlider&> (knobAt (module, 9));
    for (const auto& row : rows)
    {
        // Micro-pitch is set before pitch on each row, so the pitch change is displayed under the
        // row's scale.
        setParameter ("micropitch1", row.micro ? 1.0f : 0.0f);
        setParameter ("pitch1", row.pitch);
        EXPECT_EQ (displayTexts (module), std::make_pair (juce::String (row.ratio), juce::String (row.cents)))
            << row.pitch << (row.micro ? " micro" : "");
        // The knob's public microPitch flag must follow the switch's parameter.
        EXPECT_EQ (pitchKnob.microPitch, row.micro);
    }

    // Toggling micro-pitch with the knob unmoved switches the scale and the knob's snapping.
    setParameter ("pitch1", 1.0f);
    click (switchAt (module, 15));
    EXPECT_EQ (displayTexts (module), std::make_pair (juce::String ("2.000"), juce::String ("1200")));
    EXPECT_FALSE (pitchKnob.microPitch);
    click (switchAt (module, 15));
    EXPECT_EQ (displayTexts (module), std::make_pair (juce::String ("1.029"), juce::String ("50")));
    EXPECT_TRUE (pitchKnob.microPitch);

    // Another knob of the panel recomputes the display with the same result.
    setParameter ("delay1", 300.0f);
    EXPECT_EQ (displayTexts (module), std::make_pair (juce::String ("1.029"), juce::String ("50")));

    // Voice 2's pitch is not this panel's business.
    setParameter ("pitch2", -1.0f);
    EXPECT_EQ (displayTexts (module), std::make_pair (juce::String ("1.029"), juce::String ("50")));
}

TEST_F (Panels, OffSwitchBlanksThePitchDisplay)
{
    // Both values are set before the panel exists, to test how the panel starts up.
    setParameter ("pitch2", 0.5f);
    setParameter ("off2", 1.0f);

    // A panel built while its voice is off shows the blank display at once.
    ShifterModuleComponent module (state(), 2);
    const auto blank = std::make_pair (juce::String(), juce::String());
    const auto shown = std::make_pair (juce::String ("1.414"), juce::String ("600"));
    EXPECT_EQ (displayTexts (module), blank);

    // A pitch different from 0.5, so any update while off would change the texts.
    setParameter ("pitch2", 0.5f + 1.0f / 240.0f);
    EXPECT_EQ (displayTexts (module), blank) << "a pitch change while off";

    // Pitch returns to 0.5 before the voice is turned on, so the expected texts are those for 600
    // cents.
    setParameter ("pitch2", 0.5f);
    setParameter ("off2", 0.0f); // from the host
    EXPECT_EQ (displayTexts (module), shown);

    auto& offButton = switchAt (module, 18);
    // The click writes off2 as 1 and blanks the display; the second click writes 0 and restores
    // the texts.
    click (offButton); // by the user
    EXPECT_EQ (parameterValue ("off2"), 1.0f);
    EXPECT_EQ (displayTexts (module), blank);
    click (offButton);
    EXPECT_EQ (parameterValue ("off2"), 0.0f);
    EXPECT_EQ (displayTexts (module), shown);
}

TEST_F (Panels, KnobTexts)
{
    MainComponent panel (state());
    auto& dry = *panel.getChildComponent (15);
    auto& voice1 = *panel.getChildComponent (16);
    auto& voice2 = *panel.getChildComponent (17);

    // Each row formats a given value with getTextFromValue, independently of the knob's current
    // position.
    const struct
    {
        juce::Slider* knob;
        double value;
        const char* text;
    } rows[] = {
        { &knobAt (voice1, 13), 50.0, "50 Hz" },
        { &knobAt (voice1, 13), 999.0, "999 Hz" },
        { &knobAt (voice1, 13), 1000.0, "1.0 KHz" },
        { &knobAt (voice2, 13), 1234.0, "1.2 KHz" },
        { &knobAt (voice2, 13), 20000.0, "20.0 KHz" },
        { &knobAt (voice1, 14), 0.0, "OFF" },
        { &knobAt (voice1, 14), 0.05, "0.05 Hz" },
        { &knobAt (voice2, 14), 10.0, "10.00 Hz" },
        { &knobAt (voice1, 10), 0.0, "Center" },
        { &knobAt (voice2, 10), -0.25, "25% L" },
        { &knobAt (voice1, 10), 1.0, "100% R" },
        { &knobAt (dry, 3), 0.0, "Center" },
        { &knobAt (dry, 3), 0.5, "50% R" },
        { &knobAt (dry, 2), -32.0, "-INF dB" },
        { &knobAt (dry, 2), -6.0, "-6.0 dB" },
        { &knobAt (voice1, 11), -32.0, "-INF dB" },
        { &knobAt (voice2, 11), -3.5, "-3.5 dB" },
        { &knobAt (panel, 7), 3.0, "3.0 dB" },
        { &knobAt (panel, 8), -12.0, "-12.0 dB" },
        { &knobAt (voice1, 12), 50.0, "50 %" },
        { &knobAt (voice1, 8), 250.0, "250 ms" },
        { &knobAt (voice1, 9), 0.5, "600 cents" },
        { &knobAt (voice2, 9), -1.0, "-1200 cents" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.knob->getTextFromValue (row.value), juce::String (row.text)) << row.text;

    // The pitch knob speaks the display's scale as soon as micro-pitch is switched, whether or
    // not audio has run since (the parameter's own text waits for the next block).
    setParameter ("micropitch1", 1.0f);
    EXPECT_EQ (knobAt (voice1, 9).getTextFromValue (1.0), juce::String ("50 cents"));
    EXPECT_EQ (knobAt (voice1, 9).getTextFromValue (-0.5), juce::String ("-25 cents"));
    EXPECT_EQ (knobAt (voice2, 9).getTextFromValue (1.0), juce::String ("1200 cents"));
    setParameter ("micropitch1", 0.0f);
    EXPECT_EQ (knobAt (voice1, 9).getTextFromValue (1.0), juce::String ("1200 cents"));
}

TEST_F (Panels, SetLevelsReachesTheMeters)
{
    MainComponent panel (state());
    // Children 1 and 2 of the main panel are the input and output meters.
    auto& inputMeter = *dynamic_cast<LevelMeter*> (panel.getChildComponent (1));
    auto& outputMeter = *dynamic_cast<LevelMeter*> (panel.getChildComponent (2));

    // The arguments are input left and right, then output left and right; -100 serves as the dark
    // level and 6 as the lit level.
    panel.setLevels (-100.0f, -100.0f, -100.0f, -100.0f);
    const auto dark = snapshot (inputMeter);
    panel.setLevels (6.0f, 6.0f, 6.0f, 6.0f);
    const auto lit = snapshot (inputMeter);
    // The assertion stops the test if dark and lit render the same, since every check after it
    // compares against these two images.
    ASSERT_FALSE (samePixels (dark, lit));
    // The two meters have the same size, so equal levels must give identical pixels.
    EXPECT_TRUE (samePixels (snapshot (outputMeter), lit));

    // The first pair goes to the input meter, the second to the output meter.
    panel.setLevels (-100.0f, -100.0f, 6.0f, 6.0f);
    EXPECT_TRUE (samePixels (snapshot (inputMeter), dark));
    EXPECT_TRUE (samePixels (snapshot (outputMeter), lit));
    panel.setLevels (6.0f, 6.0f, -100.0f, -100.0f);
    EXPECT_TRUE (samePixels (snapshot (inputMeter), lit));
    EXPECT_TRUE (samePixels (snapshot (outputMeter), dark));

    // Left and right are kept apart.
    panel.setLevels (6.0f, -100.0f, -100.0f, 6.0f);
    const auto leftOnly = snapshot (inputMeter);
    const auto rightOnly = snapshot (outputMeter);
    EXPECT_FALSE (samePixels (leftOnly, rightOnly));
    EXPECT_FALSE (samePixels (leftOnly, lit));
    EXPECT_FALSE (samePixels (leftOnly, dark));
}
