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

// The plug-in as the framework sees it: buses, the 32 host parameters, the two voices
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
    // After a restore: every parameter holds exactly its value in the parameter state.
    void matchParametersToState();

    // One block of at most delayLineLength samples.
    void processBlockPiece (juce::AudioBuffer<float>& buffer);
    // Runs both voices over the block, feeding them back into the delay line.
    void processShifters (juce::AudioBuffer<float>& voiceOutputs);
    // Adds the voices' fed-back output of a block to the delay line: into both lines, or
    // (into not null) voice k into into[k].
    void addFeedback (float* const* outputs, const float* feedback, float* const* into, float* const* lines,
                      int lineCount, int n) noexcept;
    void setLinkModeFromSwitches();
    void publishMeters() noexcept;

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
