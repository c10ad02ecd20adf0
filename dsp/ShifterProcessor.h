#pragma once

#include "ParameterCache.h"
#include "ParametersLinker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

// One pitch-shifting delay voice reading the shared delay line.
class ShifterProcessor
{
public:
    explicit ShifterProcessor (uint8_t id);
    ~ShifterProcessor();

    ShifterProcessor (const ShifterProcessor&) = delete;
    ShifterProcessor& operator= (const ShifterProcessor&) = delete;

    // Adds the voice's eleven host parameters, in host order.
    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout* layout);

    // Binds the eleven caches to the parameter state and registers them with the linker.
    void attachParameters (juce::AudioProcessorValueTreeState& state, Utils::ParametersLinker& linker);

    void registerCache (Utils::AbstractParameterCache& cache, Utils::ParametersLinker& linker, uint8_t invertMask);

    // Reads every cache once; called once per block.
    void updateParameters();

    uint8_t getShifterId() const noexcept { return shifterId; }
    const std::vector<Utils::AbstractParameterCache*>& getOwnCaches() const noexcept { return ownCaches; }

    Utils::FloatParameterCache& getWetLevelCache() noexcept { return wetLvlCache; }
    Utils::FloatParameterCache& getWetPanCache() noexcept { return wetPanCache; }
    float getFeedbackAmount() const noexcept { return feedbackCache.normalised; }
    bool isVintage() const noexcept { return vintageCache.cachedValue; }
    bool isOff() const noexcept { return offCache.cachedValue; }
    float getPitch() const noexcept { return pitchCache.cachedValue; }

    // The micro-pitch switch as the voice's caches last saw it; safe from any thread.
    bool isMicroPitch() const noexcept { return micropitchCache.cachedValue; }

private:
    juce::String idFor (const char* word) const;

    uint8_t shifterId;

    Utils::FloatParameterCache delayCache;
    Utils::FloatParameterCache pitchCache;
    Utils::FloatParameterCache wetLvlCache;
    Utils::FloatParameterCache wetPanCache;
    Utils::FloatParameterCache feedbackCache;
    Utils::FloatParameterCache hicutCache;
    Utils::FloatParameterCache lfoCache;
    Utils::SwitchParameterCache micropitchCache;
    Utils::SwitchParameterCache vintageCache;
    Utils::SwitchParameterCache offCache;
    Utils::SwitchParameterCache flangeCache;

    std::vector<Utils::AbstractParameterCache*> ownCaches;
};
