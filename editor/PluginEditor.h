#pragma once

#include "CustomResizer.h"
#include "HostKeyboard.h"
#include "MainComponent.h"
#include "MainLookAndFeel.h"
#include "ToolBar.h"

#include "../online/VersionChecking.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class AboutWindow;
class MultiPitchShifterAudioProcessor;

namespace Utils
{
class SettingsFile;
}

// The plug-in's window: the toolbar strip on top and the main panel, drawn at two thirds of
// its laid-out size, below it. The window never changes its logical size; the user scales
// the whole interface through the desktop-wide scale factor (Resize menu, corner grip).
class MultiPitchShifterAudioProcessorEditor : public juce::AudioProcessorEditor,
                                              public juce::Timer
{
public:
    static constexpr int toolBarHeight = 24;
    static constexpr float panelScale = 0.6666667f;

    explicit MultiPitchShifterAudioProcessorEditor (MultiPitchShifterAudioProcessor&);
    ~MultiPitchShifterAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Meter polling, 30 times a second.
    void timerCallback() override;

    // Opens the About window, unless one is open already.
    void showAboutWindow();

    // Asks the web service for a newer version. An automatic check (when the editor opens)
    // runs only when no instance on the machine has checked in the last 6 hours.
    void checkForUpdates (bool automatic);
    // Presents a check's result: after an automatic check only a newer version with a link
    // shows, as the toolbar's update button; a check the user asked for always gets a box.
    void checkForUpdatesCallback (VersionChecking::VersionResult& result, bool automatic);

    // The host hid the editor's window without closing the editor: the About window, an open
    // menu, the name entry and every box go, as when the editor closes; a pending choice (delete,
    // download) counts as cancelled.
    void closeTransientWindows();

    // The saved window scale, or 1.0 when the settings hold none or one the window cannot
    // use (not a number, or outside what the Resize menu and the corner grip can set).
    static float savedScale (const Utils::SettingsFile* settings);

    ToolBar& getToolBar() noexcept { return toolbar; }
    MainComponent& getMainPanel() noexcept { return mainPanel; }
    CustomResizer* getResizer() const noexcept { return resizer.get(); }

private:
    void storeScale (float newScale);
    // Keeps an update box's keyboard with the host once the box has gone.
    std::function<void (int)> giveKeyboardBackWhenDismissed (std::function<void (int)> onResult = {});
    // Polled by the meter timer: notices the host hiding or showing the window.
    void checkWindowShown();

    MultiPitchShifterAudioProcessor& processor;
    ToolBar toolbar;
    MainComponent mainPanel;
    std::unique_ptr<CustomResizer> resizer;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    MainLookAndFeel lookAndFeel;
    AboutWindow* aboutWindow = nullptr; // deletes itself when closed and clears this on the way
    VersionChecking versionChecker;
    juce::ScopedMessageBox messageBox; // a new box replaces (dismisses) the one before
    float scale = 1.0f;
    HostKeyboard hostKeyboard;
    bool windowWasViewable = false;
    void* keysWindow = nullptr; // the native window last made deaf to the host's keys
    int windowCheckCountdown = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiPitchShifterAudioProcessorEditor)
};
