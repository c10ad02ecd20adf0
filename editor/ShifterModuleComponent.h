#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class RotaryKnobSlider;
class PitchKnobSlider;
class DelayKnobSlider;
template <typename SliderType>
class RotaryKnobContainer;
class ToggleSwitchButtonContainer;
class PitchDisplay;

// The control panel of one voice: seven knobs, four switches, their captions and the pitch
// display, every control attached to its parameter ("pitch1" ... "off1" for voice 1). Its
// layout is fixed at construction (506 x 326, unscaled); it paints nothing of its own.
class ShifterModuleComponent : public juce::Component,
                               public juce::Slider::Listener,
                               public juce::Button::Listener
{
public:
    // voice is 1 or 2.
    ShifterModuleComponent (juce::AudioProcessorValueTreeState& state, int voice);
    ~ShifterModuleComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    // Shows the pitch knob's value as a ratio and in cents, on the octave or the 50-cent scale
    // as the micro-pitch switch says, and sets the pitch knob's snapping to match.
    void updatePitchDisplay();

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void updateOffState();
    void layOut();

    // Declaration order is construction order; the attachments come last so that they go
    // first, before the controls they refer to.
    std::unique_ptr<RotaryKnobContainer<PitchKnobSlider>> pitchKnob;
    std::unique_ptr<RotaryKnobContainer<DelayKnobSlider>> delayKnob;
    std::unique_ptr<RotaryKnobContainer<RotaryKnobSlider>> wetLevelKnob, wetPanKnob, feedbackKnob, hicutKnob, lfoKnob;
    std::unique_ptr<ToggleSwitchButtonContainer> microPitchSwitch, vintageSwitch, flangeSwitch;
    juce::ImageComponent pitchLabel, delayLabel, levelLabel, panLabel, feedbackLabel, hicutLabel, lfoLabel;
    std::unique_ptr<PitchDisplay> pitchDisplay;
    std::unique_ptr<ToggleSwitchButtonContainer> offSwitch;

    std::unique_ptr<SliderAttachment> pitchAttachment, delayAttachment, wetLevelAttachment, wetPanAttachment,
        feedbackAttachment, hicutAttachment, lfoAttachment;
    std::unique_ptr<ButtonAttachment> microPitchAttachment, vintageAttachment, flangeAttachment, offAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShifterModuleComponent)
};
