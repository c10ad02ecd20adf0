#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class RotaryKnobSlider;
template <typename SliderType>
class RotaryKnobContainer;
class ToggleSwitchButtonContainer;
class LevelMeter;
class ShifterModuleComponent;

// The dry signal's panel: pan and level knobs with their captions (212 x 155).
class DryModuleComponent : public juce::Component, public juce::Slider::Listener
{
public:
    explicit DryModuleComponent (juce::AudioProcessorValueTreeState& state);
    ~DryModuleComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    std::unique_ptr<RotaryKnobContainer<RotaryKnobSlider>> levelKnob, panKnob;
    juce::ImageComponent levelLabel, panLabel;
    std::unique_ptr<SliderAttachment> levelAttachment, panAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DryModuleComponent)
};

// The whole control panel under the toolbar, in unscaled pixels (1574 x 326): background,
// input and output knobs with their meters, the six global switches, the dry module and the
// two voice panels. Every control acts through its parameter attachment.
class MainComponent : public juce::Component
{
public:
    explicit MainComponent (juce::AudioProcessorValueTreeState& state);
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Meter levels in dB as the processor gives them; repaints both meters on every call.
    void setLevels (float inputLeft, float inputRight, float outputLeft, float outputRight);

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    std::unique_ptr<RotaryKnobContainer<RotaryKnobSlider>> inputKnob, outputKnob;
    juce::ImageComponent background, inputLabel, outputLabel, shiftersLinkLabel, stereoFeedbackLabel;
    std::unique_ptr<ToggleSwitchButtonContainer> monoSwitch, linkSwitch, revLinkSwitch, panLinkSwitch,
        pingPongSwitch, fbBothSwitch;
    std::unique_ptr<LevelMeter> inputMeter, outputMeter;
    std::unique_ptr<SliderAttachment> inputAttachment, outputAttachment;
    std::unique_ptr<ButtonAttachment> monoAttachment, linkAttachment, revLinkAttachment, panLinkAttachment,
        pingPongAttachment, fbBothAttachment;
    std::unique_ptr<DryModuleComponent> dryModule;
    std::vector<std::unique_ptr<ShifterModuleComponent>> shifterModules; // voice 1, then voice 2

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
