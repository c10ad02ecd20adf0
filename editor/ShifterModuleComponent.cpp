/*
 * Builds one voice's panel. The constructor creates each knob and switch, binds it to the
 * parameter named by a word plus the voice number, and gives it a ring or caption image and its
 * value text. It then lays everything out once at the fixed size. Every knob and switch reports to
 * this panel as a listener, and any change, whichever control it comes from, recomputes the pitch
 * display from the pitch knob and the micro-pitch switch. A state change of the off switch also
 * sets whether the display is active.
 */
#include "ShifterModuleComponent.h"

#include "DelayKnobSlider.h"
#include "PitchDisplay.h"
#include "PitchKnobSlider.h"
#include "RotaryKnobContainer.h"
#include "ToggleSwitchButtonContainer.h"

#include "../dsp/DspHelpers.h"
#include "../dsp/ParameterTexts.h"

#include "PanelImages.h"

#include <cmath>
#include <utility>

using namespace PanelImages;

namespace
{
// The whole-hertz rounding is tested against the raw value, so 440.4 gives "440 Hz" and 12500
// gives "12.5 KHz".
juce::String hicutText (double hz)
{
    // The knob moves in whole hertz; from 1 kHz on one decimal of kilohertz is enough.
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    return juce::String (hz * 0.001, 1) + " KHz";
}

juce::String lfoText (double hz)
{
    return hz > 0.0 ? juce::String (hz, 2) + " Hz" : juce::String ("OFF");
}
} // namespace

ShifterModuleComponent::ShifterModuleComponent (juce::AudioProcessorValueTreeState& state, int voice)
    : pitchKnob (std::make_unique<RotaryKnobContainer<PitchKnobSlider>> (true)),
      delayKnob (std::make_unique<RotaryKnobContainer<DelayKnobSlider>> (true)),
      wetLevelKnob (std::make_unique<RotaryKnobContainer<RotaryKnobSlider>> (false)),
      wetPanKnob (std::make_unique<RotaryKnobContainer<RotaryKnobSlider>> (false)),
      feedbackKnob (std::make_unique<RotaryKnobContainer<RotaryKnobSlider>> (false)),
      hicutKnob (std::make_unique<RotaryKnobContainer<RotaryKnobSlider>> (false)),
      lfoKnob (std::make_unique<RotaryKnobContainer<RotaryKnobSlider>> (false)),
      microPitchSwitch (std::make_unique<ToggleSwitchButtonContainer>()),
      vintageSwitch (std::make_unique<ToggleSwitchButtonContainer>()),
      flangeSwitch (std::make_unique<ToggleSwitchButtonContainer>()),
      pitchDisplay (std::make_unique<PitchDisplay>()),
      offSwitch (std::make_unique<ToggleSwitchButtonContainer>())
{
    // Parameter IDs are the word followed by the voice number, so voice 2's pitch is "pitch2";
    // every attachment below is named through this lambda.
    const auto id = [voice] (const char* word) { return juce::String (word) + juce::String (voice); };

    // The attachments install the parameters' own texts, so they come before our own texts.
    pitchAttachment = std::make_unique<SliderAttachment> (state, id ("pitch"), pitchKnob->knob);
    delayAttachment = std::make_unique<SliderAttachment> (state, id ("delay"), delayKnob->knob);
    wetLevelAttachment = std::make_unique<SliderAttachment> (state, id ("wetLvl"), wetLevelKnob->knob);
    wetPanAttachment = std::make_unique<SliderAttachment> (state, id ("wetPan"), wetPanKnob->knob);
    feedbackAttachment = std::make_unique<SliderAttachment> (state, id ("feedback"), feedbackKnob->knob);
    hicutAttachment = std::make_unique<SliderAttachment> (state, id ("hicut"), hicutKnob->knob);
    lfoAttachment = std::make_unique<SliderAttachment> (state, id ("lfo"), lfoKnob->knob);
    microPitchAttachment = std::make_unique<ButtonAttachment> (state, id ("micropitch"), microPitchSwitch->getButton());
    vintageAttachment = std::make_unique<ButtonAttachment> (state, id ("vintage"), vintageSwitch->getButton());
    flangeAttachment = std::make_unique<ButtonAttachment> (state, id ("flange"), flangeSwitch->getButton());
    offAttachment = std::make_unique<ButtonAttachment> (state, id ("off"), offSwitch->getButton());

    // The size is set before layOut, which centres the display and the switch row on half this
    // width (253).
    setSize (506, 326);

    placeImage (pitchLabel, MORVALENT_IMAGE (labelpitch_png));
    placeImage (delayLabel, MORVALENT_IMAGE (labeldelay_png));
    placeImage (levelLabel, MORVALENT_IMAGE (labellevel_png));
    placeImage (panLabel, MORVALENT_IMAGE (labelpan_png));
    placeImage (feedbackLabel, MORVALENT_IMAGE (labelfeedback_png));
    placeImage (hicutLabel, MORVALENT_IMAGE (labelhicut_png));
    placeImage (lfoLabel, MORVALENT_IMAGE (labellfo_png));

    pitchKnob->setRingImage (MORVALENT_IMAGE (gradpitch96_png));
    delayKnob->setRingImage (MORVALENT_IMAGE (graddelay96_png));
    feedbackKnob->setRingImage (MORVALENT_IMAGE (gradfeedback64_png));
    lfoKnob->setRingImage (MORVALENT_IMAGE (gradlfo64_png));
    hicutKnob->setRingImage (MORVALENT_IMAGE (gradhicut64_png));
    wetPanKnob->setRingImage (MORVALENT_IMAGE (gradpan64_png));
    wetLevelKnob->setRingImage (MORVALENT_IMAGE (gradlevel64_png));

    for (auto* label : { &pitchLabel, &delayLabel, &levelLabel, &panLabel, &feedbackLabel, &hicutLabel, &lfoLabel })
    {
        sizeToImage (*label);
        addAndMakeVisible (*label);
    }
    // Later children are drawn in front, so the labels and the display lie behind the knobs added
    // below.
    addAndMakeVisible (*pitchDisplay);

    const std::initializer_list<RotaryKnobContainerBase*> knobs = { delayKnob.get(), pitchKnob.get(),
                                                                     wetPanKnob.get(), wetLevelKnob.get(),
                                                                     feedbackKnob.get(), hicutKnob.get(),
                                                                     lfoKnob.get() };
    // Every knob, not only the pitch knob, calls sliderValueChanged, so the pitch display is
    // refreshed whatever moved.
    for (auto* knob : knobs)
        knob->addListener (this);
    for (auto* knob : knobs)
        addAndMakeVisible (*knob);

    pitchKnob->knob.setTextValueSuffix (" cents");
    wetLevelKnob->knob.setTextValueSuffix (" dB");
    feedbackKnob->knob.setTextValueSuffix (" %");

    // These replace the texts the attachments installed above, and they are what each knob's
    // bubble shows through getTextFromValue.
    hicutKnob->knob.textFromValueFunction = hicutText;
    lfoKnob->knob.textFromValueFunction = lfoText;
    wetPanKnob->knob.textFromValueFunction = [] (double pan) { return panText (pan); };
    // The parameter's own cents text follows the micro-pitch switch only once the voice has
    // run a block; the knob reads the switch itself, so it always agrees with the display.
    pitchKnob->knob.textFromValueFunction = [this] (double pitch)
    { return ParameterTexts::centsText ((float) pitch, microPitchSwitch->getToggleState()); };

    const std::pair<ToggleSwitchButtonContainer*, juce::Image> switches[] = {
        { microPitchSwitch.get(), MORVALENT_IMAGE (labelmicro_png) },
        { vintageSwitch.get(), MORVALENT_IMAGE (labelmode_png) },
        { flangeSwitch.get(), MORVALENT_IMAGE (labelflange_png) },
        { offSwitch.get(), MORVALENT_IMAGE (labeloff_png) },
    };
    // Each switch sits above its caption and sends clicks to buttonClicked, so the display also
    // follows the micro-pitch switch.
    for (const auto& [container, caption] : switches)
    {
        container->addListener (this);
        container->setLabelImage (caption, ToggleSwitchButtonContainer::captionBelow);
        addAndMakeVisible (*container);
    }
    // Every state change of the off switch, whether clicked or set by the host.
    offSwitch->getButton().onStateChange = [this] { updateOffState(); };

    // Run once here so the display's active state and values match what the attachments have just
    // loaded. layOut comes last because it reads the sizes set by the ring images and captions
    // above.
    updateOffState();
    layOut();
}

// The attachments go first (declared last), the off switch before the display it updates.
ShifterModuleComponent::~ShifterModuleComponent()
{
    // The pitch knob goes last, after the micro-pitch switch its text reads.
    pitchKnob->knob.textFromValueFunction = nullptr;
}

void ShifterModuleComponent::paint (juce::Graphics&) {}

// Positions are set once by layOut; a later resize moves nothing.
void ShifterModuleComponent::resized() {}

// The slider argument is ignored: any knob change redraws the pitch display.
void ShifterModuleComponent::sliderValueChanged (juce::Slider*)
{
    updatePitchDisplay();
}

void ShifterModuleComponent::buttonClicked (juce::Button*)
{
    updatePitchDisplay();
}

void ShifterModuleComponent::updateOffState()
{
    // The display is active while the off switch's toggle state is false, and inactive while it is
    // true.
    pitchDisplay->setActive (! offSwitch->getToggleState());
    updatePitchDisplay();
}

void ShifterModuleComponent::updatePitchDisplay()
{
    const auto pitch = (float) pitchKnob->knob.getValue();
    const bool micro = microPitchSwitch->getToggleState();
    // The ratio comes from the unrounded knob value; only the cents shown are rounded. Each update
    // also passes the switch state to the pitch knob's microPitch.
    const float ratio = pitchRatio (micro, pitch);
    pitchKnob->knob.microPitch = micro;

    // Pitch 0.5 gives 600 cents with the switch off (0.5 × 1200) and 25 with it on (0.5 × 50).
    // lround takes halves away from zero, so a product of -2.5 shows as -3.
    const float product = pitch * (micro ? 50.0f : 1200.0f);
    const auto cents = (int) std::lround (product);
    pitchDisplay->setValues (cents, ratio);
}

void ShifterModuleComponent::layOut()
{
    // At the fixed width of 506, cx is 253.
    const int cx = getWidth() / 2;

    // The delay knob's top leaves room for the big caption placed over it at the end. The pitch
    // knob mirrors it, its right edge at 494, 12 pixels from the right as the delay knob is 12
    // from the left.
    delayKnob->setTopLeftPosition (12, pitchLabel.getHeight() + 21);
    pitchKnob->setTopLeftPosition (494 - pitchKnob->getWidth(), delayKnob->getY());

    // The display is centred on the big knobs' centre line, raised by half a switch height.
    pitchDisplay->setCentrePosition (cx, delayKnob->getBounds().getCentreY() - microPitchSwitch->getHeight() / 2);

    // The switches sit 4 pixels under the display, spaced by the flange switch's width plus 2. x0
    // is 6 right of centre, so off and vintage lie left of it and flange and micro-pitch right of
    // it.
    const int rowY = pitchDisplay->getBottom() + 4;
    const int step = flangeSwitch->getWidth() + 2;
    const int x0 = cx + 6;
    offSwitch->setTopLeftPosition (x0 - 2 * step, rowY);
    vintageSwitch->setTopLeftPosition (x0 - step, rowY);
    flangeSwitch->setTopLeftPosition (x0, rowY);
    microPitchSwitch->setTopLeftPosition (x0 + step, rowY);

    // The bottom row: feedback, LFO, high cut, pan, level, edge to edge.
    feedbackKnob->setTopLeftPosition (delayKnob->getX() + 6,
                                      delayKnob->getBottom() + 12 + 2 * (levelLabel.getHeight() / 2));
    // Each following knob starts at the right edge of the one before, on the same y, with no gap.
    // Feedback's own y is the delay knob's bottom plus 12, plus twice half a small label height (a
    // height of 15 gives 14).
    RotaryKnobContainerBase* previous = feedbackKnob.get();
    for (auto* knob : std::initializer_list<RotaryKnobContainerBase*> { lfoKnob.get(), hicutKnob.get(),
                                                                        wetPanKnob.get(), wetLevelKnob.get() })
    {
        knob->setTopLeftPosition (previous->getRight(), previous->getY());
        previous = knob;
    }

    // The label's centre goes lift pixels above the knob container's top edge, centred on the knob
    // horizontally.
    const auto placeOver = [] (juce::ImageComponent& label, const juce::Component& knob, int lift)
    { label.setCentrePosition (knob.getBounds().getCentreX(), knob.getY() - lift); };

    // With bigLift, a big caption overlaps its knob container's top by 6 pixels (7 for an odd
    // height). With smallLift, a small caption's bottom meets its knob's top (one pixel lower for
    // an odd height).
    const int bigLift = pitchLabel.getHeight() / 2 - 6;
    placeOver (pitchLabel, *pitchKnob, bigLift);
    placeOver (delayLabel, *delayKnob, bigLift);

    const int smallLift = levelLabel.getHeight() / 2;
    placeOver (levelLabel, *wetLevelKnob, smallLift);
    placeOver (panLabel, *wetPanKnob, smallLift);
    placeOver (feedbackLabel, *feedbackKnob, smallLift);
    placeOver (hicutLabel, *hicutKnob, smallLift);
    placeOver (lfoLabel, *lfoKnob, smallLift);
}
