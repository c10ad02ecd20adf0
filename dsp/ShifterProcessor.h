#pragma once

#include "Interpolators.h"
#include "ParameterCache.h"
#include "ParametersLinker.h"
#include "SpliceHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

// A voice's splice and flange timing, in samples and milliseconds.
struct ShifterConfig
{
    int grainLength = 0;      // samples
    int fadeLength = 0;       // samples; never more than grainLength once applied
    bool useCorrelation = true;
    float wobbleDepth = 0.0f;
    float wobbleRate = 50.0f;
    float spliceJitter = 0.0f;
    float flangeMinMs = 7.5f;
    float flangeMaxMs = 17.5f;
    float flangeTapMs = 12.5f;
};

// One pitch-shifting delay voice reading the shared delay line through two crossfading
// read heads (or, in flange mode, one swept head and a fixed tap), then a high cut.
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

    // Binds the voice to its delay-line channel and restarts its clock.
    void setDelayLine (juce::AudioBuffer<float>& delayLine, int channel, double sampleRate);

    // Makes room for splices of up to maxGrainLength samples, so that they never allocate.
    // Not for the audio thread.
    void reserveSpliceMemory (int maxGrainLength);

    void applyConfig (const ShifterConfig& newConfig) noexcept;
    void resetHeads() noexcept;

    // Reads every cache once; called once per block.
    void updateParameters() noexcept;

    // One output sample: j is the sample's index in a block of n that starts at writePosition.
    float processSample (int writePosition, int sampleIndex, int numSamples,
                         const Utils::AbstractInterpolator& interpolator) noexcept;
    // The same with the Lagrange interpolator bound at compile time.
    float processSampleLagrange (int writePosition, int sampleIndex, int numSamples) noexcept;

    // A whole block in two passes, for when nothing feeds back into the delay line during
    // the block: the heads' output (before the high cut) into x, then applyHicut on two
    // voices together. Same results as processSample over the block.
    void renderUnfiltered (int writePosition, int numSamples, const Utils::AbstractInterpolator& interpolator,
                           float* x) noexcept;
    static void applyHicut (ShifterProcessor& a, float* xa, ShifterProcessor& b, float* xb, int numSamples) noexcept;

    // Whether, over the next n samples, every read of the delay line lies before the block
    // that starts at the write position (and does not reach round to it from behind), so
    // that what is fed back during the block cannot change what the voice reads. reach is
    // how far the interpolator reads past a position.
    bool readsOnlyBeforeBlock (int numSamples, int reach) const noexcept;

    // Computes this block's LFO swings ahead of its samples, or takes those of `same` when
    // it has them for the same rate and clock (the same inputs give the same values).
    void prepareLfo (int numSamples, const ShifterProcessor* same) noexcept;

    float modulatedPitchRatio (int sampleIndex) const noexcept;
    void startIfIdle (int readPosition) noexcept;
    void spliceControl (int readPosition) noexcept;
    bool isSpliceDue (SpliceHead& active) noexcept;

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
    const ShifterConfig& getConfig() const noexcept { return config; }
    const SpliceHead& getHead (int index) const noexcept { return index == 0 ? headA : headB; }
    int getActiveHead() const noexcept { return activeHead; }
    bool isSpliceRequested() const noexcept { return spliceRequested; }
    float getCurrentPitchRatio() const noexcept { return currentPitchRatio; }
    const juce::IIRCoefficients& getHicutCoefficients() const noexcept { return hicutCoefficients; }
    double getClock() const noexcept { return clock; }

private:
    juce::String idFor (const char* word) const;
    void updateHicut() noexcept;
    void clearRunawayHicut() noexcept;
    float hicut (float x) noexcept;
    void splice (int readPosition, SpliceHead& active, SpliceHead& other) noexcept;
    int steadyRun (int writePosition, int sampleIndex, int numSamples, float* x) noexcept;
    int unisonRun (SpliceHead& active, SpliceHead& other, int writePosition, int sampleIndex, int numSamples,
                   float* x) noexcept;
    template <typename Reader>
    float unfilteredSample (int writePosition, int sampleIndex, int numSamples, const Reader& reader) noexcept;
    template <typename Reader>
    float processSampleWith (int writePosition, int sampleIndex, int numSamples, const Reader& reader) noexcept;
    template <typename Reader>
    void renderUnfilteredWith (int writePosition, int numSamples, const Reader& reader, float* x) noexcept;
    int delaySamplesAt (int sampleIndex, int numSamples) noexcept;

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

    SpliceHead headA, headB;
    ShifterConfig config;
    float* delayChannel = nullptr;
    int delayLength = 0;
    double voiceSampleRate = 0.0;
    float currentPitchRatio = 1.0f;
    uint8_t activeHead = 0;
    bool spliceRequested = false;
    int flangeTapSamples = 0;
    double clock = 0.0;
    juce::IIRCoefficients hicutCoefficients;
    float hicutState1 = 0.0f, hicutState2 = 0.0f;

    // This block's LFO swings from prepareLfo (none when lfoSwingCount is 0): our own
    // storage, sized with the delay line, or the other voice's.
    std::vector<float> lfoSwingStorage;
    const float* lfoSwing = nullptr;
    int lfoSwingCount = 0;
    void endBlock (int numSamples) noexcept;

    // Candidate span of a splice that wraps past the end of the delay line.
    std::vector<float> candidateScratch;

    // This block's parameter values, taken from the caches in updateParameters.
    struct BlockValues
    {
        bool off = false, flange = false, micropitch = false, delayRamp = false;
        float delay = 0.0f, previousDelay = 0.0f, pitch = 0.0f, lfoRate = 0.0f;
        int delaySamples = 0;           // the fixed delay when there is no ramp
        int rampMs = -1, rampSamples = 0; // the last whole-millisecond step of a ramp
    } block;
};
