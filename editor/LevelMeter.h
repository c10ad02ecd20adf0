#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Two columns (left, right) of six lights lit from the bottom: the lower five cover -48 dB to
// 0 dB in steps of 9.6 dB, the top one lights only above 0 dB. The owner gives the bounds.
class LevelMeter : public juce::Component
{
public:
    LevelMeter();
    ~LevelMeter() override;

    void paint (juce::Graphics& g) override;

    // Levels in dB. Only stores them: the owner repaints when it polls.
    void setLevels (float left, float right);

private:
    juce::Image meterStrip;
    float leftLevel = -60.0f;
    float rightLevel = -60.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
