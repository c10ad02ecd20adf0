#pragma once

#include "Interpolators.h"
#include "SpliceHead.h"

#include <juce_audio_basics/juce_audio_basics.h>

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

// The grains of the two configurations. The processor builds its configurations from these,
// and a voice reserves its splice storage for the longer grain when it is bound to a delay
// line, so that no splice ever allocates.
namespace GrainTimes
{
constexpr float normalGrainMs = 12.5f;
constexpr float normalFadeMs = 6.25f;
constexpr float vintageGrainMs = 30.0f;
constexpr float vintageFadeMs = 30.0f;
constexpr float longestGrainMs = normalGrainMs > vintageGrainMs ? normalGrainMs : vintageGrainMs;
} // namespace GrainTimes

// The configuration of a mode at a sample rate: 1 normal, 0 vintage; any other mode gives the
// default record.
ShifterConfig shifterConfigFor (int mode, double sampleRate) noexcept;

// The pitch ratios a voice can be asked for: one octave either way (the LFO swings within the
// same range). The voices' block-wise processing under feedback relies on it.
namespace PitchRange
{
constexpr float lowestRatio = 0.5f;
constexpr float highestRatio = 2.0f;
} // namespace PitchRange

// The arithmetic of one pitch-shifting delay voice, apart from its parameters: two crossfading
// read heads over its channel of the shared delay line (in flange mode one swept head and a
// fixed tap), then a high cut. It takes plain values once per block and knows nothing of the
// host's parameters, so tests construct it directly.
class VoiceCore
{
public:
    // This block's settings. A "changed" flag says the value moved since the last block (the
    // first block after binding reports every value as changed).
    struct Settings
    {
        float delayMs = 0.0f;
        float previousDelayMs = 0.0f;
        bool delayChanged = false;
        float pitch = 0.0f;         // -1 .. 1: an octave, or 50 cents with micro-pitch
        bool micropitch = false;
        bool pitchChanged = false;  // the pitch or the micro-pitch switch
        float hicutHz = 20000.0f;
        bool hicutChanged = false;
        float lfoHz = 0.0f;
        bool flange = false;
        bool flangeChanged = false;
        bool off = false;
        bool offChanged = false;
    };

    VoiceCore() noexcept;
    ~VoiceCore();

    VoiceCore (const VoiceCore&) = delete;
    VoiceCore& operator= (const VoiceCore&) = delete;

    // Binds the voice to a delay-line channel, restarts its clock and reserves everything its
    // blocks and splices need at this rate. Not for the audio thread.
    void setDelayLine (float* channel, int length, double sampleRate);

    void applyConfig (const ShifterConfig& newConfig) noexcept;
    void resetHeads() noexcept;

    // Takes this block's settings; once per block, before its samples.
    void update (const Settings& settings) noexcept;

    // One output sample: j is the sample's index in a block of n that starts at writePosition.
    // With the fast paths off, every read goes through the interpolator's interface.
    float processSample (int writePosition, int sampleIndex, int numSamples,
                         const Utils::AbstractInterpolator& interpolator) noexcept;
    // The same with the Lagrange interpolator bound at compile time.
    float processSampleLagrange (int writePosition, int sampleIndex, int numSamples) noexcept;

    // A whole block in two passes, for when nothing feeds back into the delay line during
    // the block: the heads' output (before the high cut) into x, then applyHicut on two
    // voices together. Same results as processSample over the block.
    void renderUnfiltered (int writePosition, int numSamples, const Utils::AbstractInterpolator& interpolator,
                           float* x) noexcept;
    static void applyHicut (VoiceCore& a, float* xa, VoiceCore& b, float* xb, int numSamples) noexcept;

    // Whether, over the next n samples, every read of the delay line lies before the block
    // that starts at the write position (and does not reach round to it from behind), so
    // that what is fed back during the block cannot change what the voice reads. reach is
    // how far the interpolator reads past a position.
    bool readsOnlyBeforeBlock (int numSamples, int reach) const noexcept;

    // Computes this block's LFO swings ahead of its samples, or takes those of `same` when
    // it has them for the same rate and clock (the same inputs give the same values).
    void prepareLfo (int numSamples, const VoiceCore* same) noexcept;

    float modulatedPitchRatio (int sampleIndex) const noexcept;
    void startIfIdle (int readPosition) noexcept;
    void spliceControl (int readPosition) noexcept;
    bool isSpliceDue (SpliceHead& active) noexcept;

    const ShifterConfig& getConfig() const noexcept { return config; }
    const SpliceHead& getHead (int index) const noexcept { return index == 0 ? headA : headB; }
    int getActiveHead() const noexcept { return activeHead; }
    bool isSpliceRequested() const noexcept { return spliceRequested; }
    float getCurrentPitchRatio() const noexcept { return currentPitchRatio; }
    const juce::IIRCoefficients& getHicutCoefficients() const noexcept { return hicutCoefficients; }
    double getClock() const noexcept { return clock; }
    int getReservedGrainLength() const noexcept { return reservedGrain; }

private:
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
    void endBlock (int numSamples) noexcept;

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

    // Candidate span of a splice that wraps past the end of the delay line, and the longest
    // grain it (and the heads' window copies) has room for.
    std::vector<float> candidateScratch;
    int reservedGrain = 0;

    // The lowest and highest ratio the LFO reaches at the current pitch.
    float lfoRatioRange[2] = { 1.0f, 1.0f };

    // This block's settings, from update, and what follows from them.
    struct BlockValues : Settings
    {
        bool delayRamp = false;
        int delaySamples = 0;           // the fixed delay when there is no ramp
        int rampMs = -1, rampSamples = 0; // the last whole-millisecond step of a ramp
    } block;
};
