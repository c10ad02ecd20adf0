#pragma once

#include "../dsp/ParameterCache.h"
#include "MachineLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// One preset: id 0 is "default", 1 to 40 the factory presets, 101 and up user presets.
struct Preset
{
    int id = 0;
    juce::String name;
    juce::ValueTree state;
    // The user-preset file this preset was loaded from or last saved to; empty for factory
    // presets and for a user preset whose file could not be written. Saving and deleting
    // use this file, so a preset never writes over or deletes another preset's file.
    juce::File file;
};

// Every preset the plug-in knows, the current one, the modified flag, the change callback
// and the comparison slots A and B. One per plug-in instance; never used on the audio thread.
class PresetsLibrary : public juce::ValueTree::Listener
{
public:
    static constexpr int userIdThreshold = 100;

    struct StateSlot
    {
        bool filled = false;
        juce::ValueTree state;
    };

    PresetsLibrary();
    ~PresetsLibrary() override;

    // Keeps the current parameters as "default", reads the factory presets, loads the user
    // presets under the lock and starts listening to the parameter state tree.
    void attachToState (juce::AudioProcessorValueTreeState& state, MachineLock* lock);

    void setOnChange (std::function<void()> callback);

    const std::vector<Preset>& getFactoryPresets() const noexcept { return factoryPresets; }
    const std::vector<Preset>& getUserPresets() const noexcept { return userPresets; }

    const Preset& getCurrentPreset() const;
    bool isUserPreset() const noexcept;
    bool isModified() const noexcept { return modified.get(); }
    void setModified (bool m);

    void loadPreset (int id, bool apply);
    void nextPreset();
    void previousPreset();
    int findPresetId (const juce::String& name, bool user) const;

    void selectSlot (uint8_t slot);
    void copyToOtherSlot();
    uint8_t getCurrentSlot() const noexcept { return currentSlot; }
    bool isSlotFilled (uint8_t slot) const noexcept { return slots[slot & 1u].filled; }

    // User presets and their files.
    int addUserPreset (const juce::String& name, const juce::ValueTree& state);
    void overwriteCurrentUserPreset (const juce::ValueTree& state);
    bool deleteCurrentUserPreset();
    int nextFreeUserPresetId() const;
    void fixPresetState (Preset& preset) const;
    void loadUserPresets();
    void saveUserPresetFile (Preset& preset);
    void deleteUserPresetFile (const Preset& preset);

    static juce::var presetToJson (const Preset& preset);
    static bool presetFromJson (const juce::var& value, Preset& preset);
    // The start of the file name a preset of this name is given: its legal form, cut between
    // whole characters so that with a " (n)" and ".preset" it fits a name of `longest` bytes.
    // The display name stays whole inside the file.
    static juce::String presetFileStem (const juce::String& name, size_t longest);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    void loadFactoryPresets();
    void applyState (const juce::ValueTree& tree);
    void callOnChange();
    const Preset* findPreset (int id) const;

    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    std::function<void()> onChange;
    std::vector<Preset> factoryPresets;
    std::vector<Preset> userPresets;
    Preset defaultPreset { 0, "default", {}, {} };
    std::array<StateSlot, 2> slots;
    uint8_t currentSlot = 0;
    // Read by host program and state calls while the message thread may change them.
    Utils::Relaxed<int> currentPresetId { 0 };
    Utils::Relaxed<bool> modified { false };
    MachineLock* processLock = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsLibrary)
};
