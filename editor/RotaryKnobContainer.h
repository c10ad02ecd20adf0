#pragma once

#include "RotaryKnobSlider.h"

// A knob with its ring and shadow images stacked behind it (ring, shadow, knob from back to
// front), the knob centred in the ring. Small containers carry the 64-pixel knob, big ones
// the 96-pixel knob; the panels choose the ring.
class RotaryKnobContainerBase : public juce::Component
{
public:
    ~RotaryKnobContainerBase() override;

    void paint (juce::Graphics& g) override;

    virtual void addListener (juce::Slider::Listener* listener) = 0;
    virtual juce::Slider& getSlider() = 0;
    virtual RotaryKnobSlider& getRotaryKnobSlider() = 0;

    // Sets the ring, sizes the container to it and centres the knob on it.
    void setRingImage (const juce::Image& image);

    // The centre of the container in its parent, for placing the knob's caption.
    juce::Point<int> getCentreInParent() const;

protected:
    RotaryKnobContainerBase();

    // For the derived constructor, once the knob exists.
    void setupKnob (bool big);

private:
    juce::ImageComponent ring;
    juce::ImageComponent shadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryKnobContainerBase)
};

// T is RotaryKnobSlider, PitchKnobSlider or DelayKnobSlider. The knob is public: the panels
// attach it to its parameter, set its texts and listen to it directly.
template <typename T>
class RotaryKnobContainer : public RotaryKnobContainerBase
{
public:
    explicit RotaryKnobContainer (bool big) { setupKnob (big); }

    void addListener (juce::Slider::Listener* listener) override { knob.addListener (listener); }
    juce::Slider& getSlider() override { return knob; }
    RotaryKnobSlider& getRotaryKnobSlider() override { return knob; }

    T knob;
};
