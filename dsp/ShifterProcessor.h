#pragma once

#include "ParameterCache.h"
#include "ParametersLinker.h"
#include "VoiceCore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

// One pitch-shifting delay voice as the host sees it: its eleven parameters, their caches and
// their links to the other voice. The arithmetic (two crossfading read heads over the shared
// delay line, or in flange mode one swept head and a fixed tap, then a high cut) is its
// VoiceCore, which it hands the parameters' values once per block.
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

    // Binds the voice to its delay-line channel, restarts its clock and reserves what its
    // splices need at this rate. Not for the audio thread.
    void setDelayLine (juce::AudioBuffer<float>& delayLine, int channel, double sampleRate)
    {
        core.setDelayLine (delayLine.getWritePointer (channel), delayLine.getNumSamples(), sampleRate);
    }

    void applyConfig (const ShifterConfig& newConfig) noexcept { core.applyConfig (newConfig); }
    void resetHeads() noexcept { core.resetHeads(); }

    // Reads every cache once and hands the values to the voice's arithmetic; once per block.
    void updateParameters() noexcept;

    // The arithmetic, as VoiceCore has it.
    float processSample (int writePosition, int sampleIndex, int numSamples,
                         const Utils::AbstractInterpolator& interpolator) noexcept
    {
        return core.processSample (writePosition, sampleIndex, numSamples, interpolator);
    }
    float processSampleLagrange (int writePosition, int sampleIndex, int numSamples) noexcept
    {
        return core.processSampleLagrange (writePosition, sampleIndex, numSamples);
    }
    void renderUnfiltered (int writePosition, int numSamples, const Utils::AbstractInterpolator& interpolator,
                           float* x) noexcept
    {
        core.renderUnfiltered (writePosition, numSamples, interpolator, x);
    }
    static void applyHicut (ShifterProcessor& a, float* xa, ShifterProcessor& b, float* xb, int numSamples) noexcept
    {
        VoiceCore::applyHicut (a.core, xa, b.core, xb, numSamples);
    }
    bool readsOnlyBeforeBlock (int numSamples, int reach) const noexcept
    {
        return core.readsOnlyBeforeBlock (numSamples, reach);
    }
    void prepareLfo (int numSamples, const ShifterProcessor* same) noexcept
    {
        core.prepareLfo (numSamples, same != nullptr ? &same->core : nullptr);
    }
    float modulatedPitchRatio (int sampleIndex) const noexcept { return core.modulatedPitchRatio (sampleIndex); }
    void startIfIdle (int readPosition) noexcept { core.startIfIdle (readPosition); }
    void spliceControl (int readPosition) noexcept { core.spliceControl (readPosition); }
    bool isSpliceDue (SpliceHead& active) noexcept { return core.isSpliceDue (active); }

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

    // Read-only views for tests and tools.
    const ShifterConfig& getConfig() const noexcept { return core.getConfig(); }
    const SpliceHead& getHead (int index) const noexcept { return core.getHead (index); }
    int getActiveHead() const noexcept { return core.getActiveHead(); }
    bool isSpliceRequested() const noexcept { return core.isSpliceRequested(); }
    float getCurrentPitchRatio() const noexcept { return core.getCurrentPitchRatio(); }
    const juce::IIRCoefficients& getHicutCoefficients() const noexcept { return core.getHicutCoefficients(); }
    double getClock() const noexcept { return core.getClock(); }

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

    // The heads, the configuration, the delay-line binding, the pitch ratio, the splice and
    // flange state, the clock and the high cut, in that order.
    VoiceCore core;
};
