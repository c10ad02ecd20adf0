#pragma once

#include "HostKeyboard.h"
#include "MenuButtonClicks.h"
#include "PresetButton.h"
#include "ToolBarButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

class PresetsLibrary;

// The 24-pixel strip across the top of the editor: preset stepping, the preset name (which
// opens the preset menu), save / save as / delete, the two copy-shifter buttons, the A/B
// comparison slots, a hidden update button and the main menu. It drives the preset library
// directly and reaches the editor through the four callbacks the editor sets.
class ToolBar : public juce::Component
{
public:
    ToolBar (juce::AudioProcessorValueTreeState& state, PresetsLibrary& library);
    ~ToolBar() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Set by the editor before any button can be pressed.
    void setOnAbout (std::function<void()> callback);
    void setOnCheckForUpdates (std::function<void()> callback);
    void setOnScaleChange (std::function<void (float)> callback);
    void setOnCopyShifter (std::function<void (std::uint8_t)> callback);

    // The update button sits directly left of the menu button; Return in the editor clicks it.
    void showUpdateButton (const juce::String& label, std::function<void()> onClick);
    void hideUpdateButton();
    // While true the main menu shows "Check for updates..." disabled.
    void setCheckingForUpdates (bool isChecking);

    // Preset name (with " *" when modified) and the save and delete buttons' enabled state.
    void updatePresetDisplay();

    void onSaveButton();
    void onSaveAsButton();
    void onNameEntered();
    void hideNameEditor();
    void onDeleteButton();

    // The host hid the editor's window: an open menu, the name entry (dropping the text) and
    // the toolbar's boxes go, as when the editor closes; the delete box as if cancelled.
    void closeTransientWindows();

    // The two menus (ToolBarMenus.cpp); both are shown asynchronously.
    void onPresetClicked();
    void onMenuClicked();

    // The name a preset entered as `typed` is saved under: the text as typed, or "New preset"
    // when it is empty or holds nothing a file name could keep.
    static juce::String presetNameForEntry (const juce::String& typed);

    // Component ids of the children, so that the editor's tests can find them.
    static constexpr const char* menuButtonId = "menu";
    static constexpr const char* presetButtonId = "preset";
    static constexpr const char* previousButtonId = "previous";
    static constexpr const char* nextButtonId = "next";
    static constexpr const char* saveButtonId = "save";
    static constexpr const char* saveAsButtonId = "saveAs";
    static constexpr const char* deleteButtonId = "delete";
    static constexpr const char* copy1To2ButtonId = "copy1to2";
    static constexpr const char* copy2To1ButtonId = "copy2to1";
    static constexpr const char* slotAButtonId = "slotA";
    static constexpr const char* slotBButtonId = "slotB";
    static constexpr const char* slotCopyButtonId = "slotCopy";
    static constexpr const char* nameEditorId = "nameEditor";
    static constexpr const char* updateButtonId = "update";

private:
    void selectSlot (std::uint8_t slot);
    void showSlot (std::uint8_t slot);
    void closeDeleteBox();
    void showMenu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options);

    PresetsLibrary& presetsLibrary;
    juce::AudioProcessorValueTreeState& parameterState;

    ToolBarButton menuButton;
    PresetButton presetButton;
    ToolBarButton previousButton;
    ToolBarButton nextButton;
    ToolBarButton saveButton;
    ToolBarButton saveAsButton;
    ToolBarButton deleteButton;
    ToolBarButton copy1To2Button;
    ToolBarButton copy2To1Button;
    ToolBarButton slotAButton;
    ToolBarButton slotBButton;
    ToolBarButton slotCopyButton;
    juce::TextEditor nameEditor;
    juce::TextButton updateButton;
    bool checkingForUpdates = false;

    std::function<void (float)> onScaleChange;
    std::function<void (std::uint8_t)> onCopyShifter;
    std::function<void()> onAbout;
    std::function<void()> onCheckForUpdates;

    // The open delete confirmation and the missing-guide box: both close with the toolbar, so
    // neither can act on it once it is gone.
    juce::Component::SafePointer<juce::AlertWindow> deleteBox;
    juce::ScopedMessageBox userGuideBox;
    // The window of a menu this toolbar opened, while it is open.
    juce::Component::SafePointer<juce::Component> openMenu;
    HostKeyboard hostKeyboard;
    MenuKeyboard menuKeyboard { *this, hostKeyboard };
    MenuButtonClicks menuButtonClicks;

    // While a name is entered, a press anywhere else in the editor's window ends the entry.
    // The other controls take no keyboard focus, so the entry does not lose it to them.
    struct PressElsewhere final : juce::MouseListener
    {
        explicit PressElsewhere (ToolBar& t) : toolbar (t) {}
        void mouseDown (const juce::MouseEvent& e) override;
        ToolBar& toolbar;
    };
    PressElsewhere pressElsewhere { *this };
    bool watchingPresses = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolBar)
};
