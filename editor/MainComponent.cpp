/*
 * Builds the plugin's main control panel and its dry-signal sub-panel from image captions, rotary
 * knobs, toggle switches and level meters. Each control is bound to a parameter of the shared
 * AudioProcessorValueTreeState through an attachment. Each constructor makes its attachments
 * first, then sets knob texts, adds its children and calls resized() once. DryModuleComponent
 * sizes itself from its knobs. MainComponent::resized has it do so, then places it, the two voice
 * panels side by side and the switch block to their right, taking the panel's height from the
 * voice panels. setLevels passes meter readings on and repaints.
 */
#include "MainComponent.h"

#include "LevelMeter.h"
#include "RotaryKnobContainer.h"
#include "ShifterModuleComponent.h"
#include "ToggleSwitchButtonContainer.h"

#include "../dsp/DspHelpers.h"

#include "PanelImages.h"

#include <tuple>

using namespace PanelImages;

//==============================================================================
DryModuleComponent::DryModuleComponent (juce::AudioProcessorValueTreeState& state)
    : levelKnob (std::make_unique<RotaryKnobContainer<RotaryKnobSlider>> (false)),
      panKnob (std::make_unique<RotaryKnobContainer<RotaryKnobSlider>> (false))
{
    // Each attachment keeps its knob and parameter in step both ways. The header declares the
    // attachments after the knobs, so they are destroyed first, while the knobs they refer to
    // still exist.
    levelAttachment = std::make_unique<SliderAttachment> (state, "dryLvl", levelKnob->knob);
    panAttachment = std::make_unique<SliderAttachment> (state, "dryPan", panKnob->knob);

    placeImage (levelLabel, MORVALENT_IMAGE (labellevel_png));
    placeImage (panLabel, MORVALENT_IMAGE (labelpan_png));
    levelKnob->setRingImage (MORVALENT_IMAGE (gradlevel64_png));
    panKnob->setRingImage (MORVALENT_IMAGE (gradpan64_png));

    sizeToImage (levelLabel);
    addAndMakeVisible (levelLabel);
    sizeToImage (panLabel);
    addAndMakeVisible (panLabel);

    // After the attachment, which installs the parameter's own text.
    panKnob->knob.textFromValueFunction = [] (double pan) { return panText (pan); };
    // Only the level knob gets a unit suffix; the pan knob's text comes from panText above.
    levelKnob->knob.setTextValueSuffix (" dB");

    addAndMakeVisible (*levelKnob);
    addAndMakeVisible (*panKnob);

    // Running the layout here gives the module its final size straight away.
    // MainComponent::resized reads that width and height to place it.
    resized();
}

DryModuleComponent::~DryModuleComponent() = default;

// Empty on purpose: the children draw the whole module, which has no background of its own.
void DryModuleComponent::paint (juce::Graphics&) {}

void DryModuleComponent::sliderValueChanged (juce::Slider*) {}

void DryModuleComponent::resized()
{
    // For example, with a 20 px caption, a is 10. The knobs' tops are then at 2 * (10 + 12) = 44,
    // and each caption is centred at y 34. Each caption spans 24 to 44, ending on the knob tops
    // with 24 px of margin above.
    const int a = levelLabel.getHeight() / 2;

    panKnob->setTopLeftPosition (12, 2 * (a + 12));
    // The level knob sits right of the pan knob on the same row, and each caption is centred over
    // its own knob.
    levelKnob->setTopLeftPosition (panKnob->getRight(), panKnob->getY());
    levelLabel.setCentrePosition (levelKnob->getBounds().getCentreX(), panKnob->getY() - a);
    panLabel.setCentrePosition (panKnob->getBounds().getCentreX(), panKnob->getY() - a);

    // The module's size is the knob row plus a 12 px right margin and a 21 px bottom margin.
    setSize (levelKnob->getRight() + 12, levelKnob->getBottom() + 21);
}

//==============================================================================
MainComponent::MainComponent (juce::AudioProcessorValueTreeState& state)
    : inputKnob (std::make_unique<RotaryKnobContainer<RotaryKnobSlider>> (false)),
      outputKnob (std::make_unique<RotaryKnobContainer<RotaryKnobSlider>> (false)),
      monoSwitch (std::make_unique<ToggleSwitchButtonContainer>()),
      linkSwitch (std::make_unique<ToggleSwitchButtonContainer>()),
      revLinkSwitch (std::make_unique<ToggleSwitchButtonContainer>()),
      panLinkSwitch (std::make_unique<ToggleSwitchButtonContainer>()),
      pingPongSwitch (std::make_unique<ToggleSwitchButtonContainer>()),
      fbBothSwitch (std::make_unique<ToggleSwitchButtonContainer>()),
      inputMeter (std::make_unique<LevelMeter>()),
      outputMeter (std::make_unique<LevelMeter>())
{
    // The header declares these attachments after the switches and knobs, so the destructor's
    // member cleanup removes them before the controls they bind.
    inputAttachment = std::make_unique<SliderAttachment> (state, "inLvl", inputKnob->knob);
    outputAttachment = std::make_unique<SliderAttachment> (state, "outLvl", outputKnob->knob);
    monoAttachment = std::make_unique<ButtonAttachment> (state, "mono", monoSwitch->getButton());
    linkAttachment = std::make_unique<ButtonAttachment> (state, "link", linkSwitch->getButton());
    revLinkAttachment = std::make_unique<ButtonAttachment> (state, "revLink", revLinkSwitch->getButton());
    panLinkAttachment = std::make_unique<ButtonAttachment> (state, "panLink", panLinkSwitch->getButton());
    pingPongAttachment = std::make_unique<ButtonAttachment> (state, "pingPong", pingPongSwitch->getButton());
    fbBothAttachment = std::make_unique<ButtonAttachment> (state, "fbBoth", fbBothSwitch->getButton());

    // The background is the bottom-most child: every other part of the panel lies on it.
    addAndMakeVisible (background);
    placeImage (background, MORVALENT_IMAGE (background_png));

    // Added after the background, so the meters are drawn above it.
    addAndMakeVisible (*inputMeter);
    addAndMakeVisible (*outputMeter);

    placeImage (inputLabel, MORVALENT_IMAGE (labelinput_png));
    placeImage (outputLabel, MORVALENT_IMAGE (labeloutput_png));
    placeImage (stereoFeedbackLabel, MORVALENT_IMAGE (labelstereofb_png));
    placeImage (shiftersLinkLabel, MORVALENT_IMAGE (labelshifterslink_png));

    inputKnob->setRingImage (MORVALENT_IMAGE (gradgain64_png));
    outputKnob->setRingImage (MORVALENT_IMAGE (gradgain64_png));

    // Each image is sized before it is shown. The captions join after the meters, so they lie
    // above them.
    for (auto* image : { &background, &inputLabel, &outputLabel, &stereoFeedbackLabel, &shiftersLinkLabel })
    {
        sizeToImage (*image);
        addAndMakeVisible (*image);
    }

    // After the attachments, which install the parameters' own texts.
    inputKnob->knob.setTextValueSuffix (" dB");
    outputKnob->knob.setTextValueSuffix (" dB");

    addAndMakeVisible (*inputKnob);
    addAndMakeVisible (*outputKnob);

    // Each row gives a switch, its caption image and where the caption goes: to the right for
    // mono, below for the rest.
    const std::tuple<ToggleSwitchButtonContainer*, juce::Image, int> switches[] = {
        { monoSwitch.get(), MORVALENT_IMAGE (labelmono_png), ToggleSwitchButtonContainer::captionRight },
        { pingPongSwitch.get(), MORVALENT_IMAGE (labelpingpong_png), ToggleSwitchButtonContainer::captionBelow },
        { fbBothSwitch.get(), MORVALENT_IMAGE (labelboth_png), ToggleSwitchButtonContainer::captionBelow },
        { revLinkSwitch.get(), MORVALENT_IMAGE (labelrevlink_png), ToggleSwitchButtonContainer::captionBelow },
        { panLinkSwitch.get(), MORVALENT_IMAGE (labelpanlink_png), ToggleSwitchButtonContainer::captionBelow },
        { linkSwitch.get(), MORVALENT_IMAGE (labellink_png), ToggleSwitchButtonContainer::captionBelow },
    };
    for (const auto& [container, caption, layout] : switches)
    {
        container->setLabelImage (caption, layout);
        addAndMakeVisible (*container);
    }

    // dryModule stays null until this line, so the guard in resized() turns away any layout call
    // made before the modules exist.
    dryModule = std::make_unique<DryModuleComponent> (state);
    addAndMakeVisible (*dryModule);
    // The voice numbers 1 and 2 go to the two voice panels, stored in that order.
    for (int voice = 1; voice <= 2; ++voice)
        shifterModules.push_back (std::make_unique<ShifterModuleComponent> (state, voice));
    for (auto& module : shifterModules)
        addAndMakeVisible (*module);

    // Lays everything out and sets the panel's size: a fixed width of 1574 and the voice panels'
    // height.
    resized();
}

MainComponent::~MainComponent()
{
    // The modules first, in the order they were made; then the members in reverse order,
    // the attachments before the controls they refer to.
    dryModule.reset();
    for (auto& module : shifterModules)
        module.reset();
}

void MainComponent::paint (juce::Graphics&) {}

void MainComponent::resized()
{
    if (dryModule == nullptr) // still being built, or going
        return;

    // The dry module's size must be current before its centre is used below. Its y is kept for now
    // and set once the panel height is known.
    dryModule->resized();
    dryModule->setTopLeftPosition (45, dryModule->getY());

    // The input knob and its meter as one group, centred over the dry module.
    const int groupWidth = inputKnob->getWidth() + 48;
    inputKnob->setTopLeftPosition (dryModule->getBounds().getCentreX() - groupWidth / 2, 36);
    inputMeter->setBounds (inputKnob->getRight() + 12, 36, 36, 96);
    // The mono switch is centred under the input knob, its top on the knob's bottom edge.
    monoSwitch->setCentrePosition (inputKnob->getBounds().getCentreX(),
                                   inputKnob->getBottom() + monoSwitch->getHeight() / 2);
    const int halfLabel = inputLabel.getHeight() / 2;
    // The caption is centred 48 px in from the knob's left edge rather than on the knob's centre,
    // its bottom on the knob's top.
    inputLabel.setCentrePosition (inputKnob->getX() + 48, inputKnob->getY() - halfLabel);

    // Each voice panel starts at the previous one's right edge. The panel height is the last one's
    // height.
    int x = dryModule->getRight();
    int height = 0;
    for (auto& module : shifterModules)
    {
        module->setTopLeftPosition (x, 0);
        x += module->getWidth();
        height = module->getHeight();
    }

    // The dry module stands on the panel's bottom edge.
    dryModule->setTopLeftPosition (45, height - dryModule->getHeight());

    // The five switches right of the voices, their tops on one line.
    pingPongSwitch->setTopLeftPosition (x + 12, height - pingPongSwitch->getHeight() - 21);
    const int switchY = pingPongSwitch->getY();
    fbBothSwitch->setTopLeftPosition (pingPongSwitch->getX() + 44, switchY);
    // The extra 12 px after fbBoth's right edge splits the feedback pair from the three link
    // switches, which step by 44 px like the pair.
    linkSwitch->setTopLeftPosition (fbBothSwitch->getRight() + 12, switchY);
    revLinkSwitch->setTopLeftPosition (linkSwitch->getX() + 44, switchY);
    panLinkSwitch->setTopLeftPosition (revLinkSwitch->getX() + 44, switchY);

    // Centred on fbBoth's left edge, the caption's bottom rests on the switch tops.
    stereoFeedbackLabel.setCentrePosition (fbBothSwitch->getX(), switchY - stereoFeedbackLabel.getHeight() / 2);
    shiftersLinkLabel.setCentrePosition (revLinkSwitch->getBounds().getCentreX(),
                                         switchY - shiftersLinkLabel.getHeight() / 2);

    // The output knob and its meter, centred over the switch block.
    const int blockCentre = pingPongSwitch->getX() + (panLinkSwitch->getRight() - pingPongSwitch->getX()) / 2;
    outputKnob->setTopLeftPosition (blockCentre - (outputKnob->getWidth() + 48) / 2, 36);
    outputLabel.setCentrePosition (outputKnob->getX() + 48, outputKnob->getY() - halfLabel);
    outputMeter->setBounds (outputKnob->getRight() + 12, 36, 36, 96);

    // The width is fixed and does not follow x; only the height comes from the voice panels.
    setSize (1574, height);
}

void MainComponent::setLevels (float inputLeft, float inputRight, float outputLeft, float outputRight)
{
    // Both meters are repainted on every call, even when the levels did not change.
    inputMeter->setLevels (inputLeft, inputRight);
    outputMeter->setLevels (outputLeft, outputRight);
    inputMeter->repaint();
    outputMeter->repaint();
}
