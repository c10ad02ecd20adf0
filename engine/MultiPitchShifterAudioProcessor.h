#pragma once

#include "../dsp/DspHelpers.h"
#include "../dsp/Interpolators.h"
#include "../dsp/ParameterCache.h"
#include "../dsp/ParametersLinker.h"
#include "../dsp/ShifterProcessor.h"
#include "../storage/PresetsLibrary.h"
#include "../storage/SettingsFile.h"
#include "../storage/SharedData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The plug-in as JUCE sees it: buses, the 32 host parameters, the two voices
// over one shared delay line, meters, and the services the editor uses.
class MultiPitchShifterAudioProcessor : public juce::AudioProcessor
{
public:
    MultiPitchShifterAudioProcessor();
    ~MultiPitchShifterAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Accessors for the editor (message thread).
    juce::AudioProcessorValueTreeState* getValueTreeState() const noexcept { return valueTreeState.get(); }
    PresetsLibrary& getPresetsLibrary() noexcept { return presetsLibrary; }
    SharedData& getSharedData() noexcept { return sharedData; }
    Utils::SettingsFile* getSettings() const noexcept { return settings.get(); }
    float getInputLevelLeft() const noexcept { return meterLevels[0].load (std::memory_order_relaxed); }
    float getInputLevelRight() const noexcept { return meterLevels[1].load (std::memory_order_relaxed); }
    float getOutputLevelLeft() const noexcept { return meterLevels[2].load (std::memory_order_relaxed); }
    float getOutputLevelRight() const noexcept { return meterLevels[3].load (std::memory_order_relaxed); }

    // Pushes every parameter of one voice to the other through the linker with the given mode.
    void copyShifter (uint8_t voiceId, uint8_t linkMode);

    // For tests and tools that drive the engine directly.
    ShifterProcessor& getShifter (int index) noexcept { return *shifters[(size_t) index]; }
    const juce::AudioBuffer<float>& getDelayLine() const noexcept { return delayLine; }
    int getWritePosition() const noexcept { return writePosition; }

    // Builds the normal (1) or vintage (0) configuration for a voice and applies it.
    void configureShifter (ShifterProcessor& voice, int mode);

private:
    void bindProcessorCaches();
    void createSettingsFile();
    void deleteSettingsFile();

    // A gain over one block: the first sample gets from, each next one (to - from) / n more.
    struct Ramp
    {
        float from = 1.0f, to = 1.0f;
    };
    // The piece of a block being processed: its length, its channels, and how many of them
    // carry input and output.
    struct Piece
    {
        int n, channels, ins, outs;
    };

    // One block of at most delayLineLength samples: the stages below, in this order. Each
    // stage runs once per block and has only that one caller, where it is defined: declared
    // inline so that a small block pays no calls for the split.
    void processBlockPiece (juce::AudioBuffer<float>& buffer);
    // Clears the output-only channels, silences a non-finite input and advances the meters.
    inline void prepareChannels (juce::AudioBuffer<float>& buffer, Piece piece);
    inline void updateProcessorCaches();
    // Link and reverse link exclude each other; a move of any link switch sets the link mode.
    inline void applyLinkSwitches();
    void setLinkModeFromSwitches();
    // Feedback into both sides and ping-pong exclude each other.
    inline void applyFeedbackSwitches();
    // Each voice takes this block's parameters; a voice whose vintage switch moved is
    // configured anew.
    inline void updateVoices();
    inline void applyInputGain (juce::AudioBuffer<float>& buffer, Piece piece);
    // A mono input feeds every output channel; the mono switch folds a stereo input.
    inline void spreadOrFoldInput (juce::AudioBuffer<float>& buffer, Piece piece);
    inline void meterInput (const juce::AudioBuffer<float>& buffer, Piece piece) noexcept;
    inline void writeIntoDelayLine (const juce::AudioBuffer<float>& buffer, Piece piece) noexcept;
    // Runs both voices over the block, feeding them back into the delay line.
    void processShifters (juce::AudioBuffer<float>& voiceOutputs);
    inline void processDryPath (juce::AudioBuffer<float>& buffer, Piece piece, Ramp output);
    inline void addWetPaths (juce::AudioBuffer<float>& buffer, Piece piece,
                             const juce::AudioBuffer<float>& voiceOutputs, Ramp output);
    // Output meters (published to the editor), the next write position, the output clip.
    inline void finishOutput (juce::AudioBuffer<float>& buffer, Piece piece);
    void publishMeters() noexcept;

    // Where the voices' output goes back into the delay line during a block.
    struct FeedbackRouting
    {
        float amount[2]; // each voice's feedback, none at 0
        float* into[2];  // each voice's own line, or with ping-pong the other voice's
        float* lines[2]; // both lines (a mono line twice), for feedback into both sides
        int lineCount;   // how many distinct lines
        bool intoBoth;
    };
    // The stages of processShifters.
    inline FeedbackRouting feedbackRouting() noexcept;
    // Each voice over the whole block alone, then the high cut on both.
    inline void renderVoicesBlockwise (float* const* outputs, int n);
    // Sample by sample, voice 1 before voice 2, each sample's feedback added at once.
    void runVoicesLockstep (float* const* outputs, const FeedbackRouting& routing, int n);
    // Adds the voices' fed-back output of a block to the delay line, in the lockstep run's order.
    void addFeedback (const float* const* outputs, const FeedbackRouting& routing, int n) noexcept;
    inline void clipFedBackLines (const FeedbackRouting& routing, int n) noexcept;

    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<Utils::SettingsFile> settings;
    // Constructed before the registry and destroyed after it.
    PresetsLibrary presetsLibrary;
    SharedData sharedData; // registers this instance; its lock guards the settings and presets

    juce::AudioBuffer<float> delayLine;
    int delayLineLength = 0;
    int writePosition = 0;
    std::array<int, 2> shifterMode { 1, 1 };

    juce::SmoothedValue<float> inputLevelLeft { 0.0f }, inputLevelRight { 0.0f },
                               outputLevelLeft { 0.0f }, outputLevelRight { 0.0f };
    // The meters as the editor reads them: written once per block by the audio thread.
    std::array<std::atomic<float>, 4> meterLevels { { { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f } } };

    int interpolationQuality = 1;
    std::unique_ptr<Utils::AbstractInterpolator> interpolator;

    // Sized in prepareToPlay for any block up to the delay line's length, so that the
    // audio thread never allocates.
    juce::AudioBuffer<float> voiceOutputStorage;
    double currentSampleRate = 0.0;

    // This block's gains, recomputed only when their parameter moves (pow is not cheap).
    struct LevelMemo
    {
        float dB = 1.0e9f, gain = 0.0f;
        float level (float value) noexcept
        {
            if (value != dB)
                dB = value, gain = levelGain (value);
            return gain;
        }
        // From the last block's gain (when the level moved) to this block's.
        Ramp ramp (const Utils::FloatParameterCache& cache) noexcept
        {
            const float to = level (cache.cachedValue);
            return { cache.changedThisBlock ? levelGain (cache.previousValue) : to, to };
        }
    };
    struct PanMemo
    {
        float pan = 1.0e9f, left = 0.0f, right = 0.0f;
        void gains (float value, float& l, float& r) noexcept
        {
            if (value != pan)
                pan = value, panGains (&value, &left, &right);
            l = left, r = right;
        }
        // Both sides' ramps from the last block's pan (when it moved) to this block's.
        void ramps (const Utils::FloatParameterCache& cache, Ramp& l, Ramp& r) noexcept
        {
            gains (cache.cachedValue, l.to, r.to);
            if (cache.changedThisBlock)
                panGains (&cache.previousValue, &l.from, &r.from);
            else
                l.from = l.to, r.from = r.to;
        }
    };
    std::array<LevelMemo, 5> gainMemo;   // inLvl, outLvl, dryLvl, wetLvl1, wetLvl2
    std::array<PanMemo, 3> panMemo;      // dryPan, wetPan1, wetPan2
    std::array<bool, 2> voiceOff { false, false };

    std::vector<std::unique_ptr<ShifterProcessor>> shifters;

    Utils::FloatParameterCache inLvlCache, outLvlCache, dryLvlCache, dryPanCache;
    Utils::SwitchParameterCache monoCache, fbBothCache, pingPongCache, linkCache, revLinkCache, panLinkCache;

    Utils::ParametersLinker parametersLinker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiPitchShifterAudioProcessor)
};
