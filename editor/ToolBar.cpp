#include "ToolBar.h"

#include "Palette.h"

#include "../storage/PresetsLibrary.h"

namespace
{
constexpr int stripHeight = 24;
constexpr int iconSize = 22;
const juce::String defaultEntryName ("New preset");
} // namespace

ToolBar::ToolBar (juce::AudioProcessorValueTreeState& state, PresetsLibrary& library)
    : presetsLibrary (library), parameterState (state)
{
    menuButton.setIconIndex (14);
    addAndMakeVisible (menuButton);

    addAndMakeVisible (presetButton);
    addAndMakeVisible (nameEditor);
    nameEditor.setVisible (false);

    // A click that closes a button's open menu does not open it again.
    presetButton.onClick = [this] { if (menuButtonClicks.clickOpensMenu (presetButton)) onPresetClicked(); };
    nameEditor.onReturnKey = [this] { onNameEntered(); };
    nameEditor.onEscapeKey = [this] { hideNameEditor(); };
    nameEditor.onFocusLost = [this] { hideNameEditor(); };
    saveAsButton.onClick = [this] { onSaveAsButton(); };
    saveButton.onClick = [this] { onSaveButton(); };
    deleteButton.onClick = [this] { onDeleteButton(); };
    previousButton.onClick = [this] { presetsLibrary.previousPreset(); };
    nextButton.onClick = [this] { presetsLibrary.nextPreset(); };
    menuButton.onClick = [this] { if (menuButtonClicks.clickOpensMenu (menuButton)) onMenuClicked(); };
    // The editor sets these before any button can be pressed; an unset one does nothing.
    copy1To2Button.onClick = [this] { if (onCopyShifter) onCopyShifter (1); };
    copy2To1Button.onClick = [this] { if (onCopyShifter) onCopyShifter (2); };
    slotAButton.onClick = [this] { selectSlot (0); };
    slotBButton.onClick = [this] { selectSlot (1); };
    slotCopyButton.onClick = [this] { presetsLibrary.copyToOtherSlot(); };

    int icon = 3;
    for (auto* button : { &previousButton, &nextButton, &saveButton, &saveAsButton, &deleteButton,
                          &copy1To2Button, &copy2To1Button, &slotAButton, &slotBButton, &slotCopyButton })
        button->setIconIndex (icon++);

    saveButton.setTooltip ("Save preset");
    saveAsButton.setTooltip ("Save preset as...");
    deleteButton.setTooltip ("Delete preset");
    copy1To2Button.setTooltip ("Copy shifter 1 to shifter 2");
    copy2To1Button.setTooltip ("Copy shifter 2 to shifter 1");
    slotAButton.setTooltip ("Switch to state A");
    slotBButton.setTooltip ("Switch to state B");

    // The slots outlive the editor: a reopened editor shows the slot that is really in use.
    showSlot (presetsLibrary.getCurrentSlot());

    for (auto* button : { &previousButton, &nextButton, &saveButton, &saveAsButton, &deleteButton,
                          &copy1To2Button, &copy2To1Button, &slotAButton, &slotBButton, &slotCopyButton })
        addAndMakeVisible (*button);
    addChildComponent (updateButton);

    menuButton.setComponentID (menuButtonId);
    presetButton.setComponentID (presetButtonId);
    previousButton.setComponentID (previousButtonId);
    nextButton.setComponentID (nextButtonId);
    saveButton.setComponentID (saveButtonId);
    saveAsButton.setComponentID (saveAsButtonId);
    deleteButton.setComponentID (deleteButtonId);
    copy1To2Button.setComponentID (copy1To2ButtonId);
    copy2To1Button.setComponentID (copy2To1ButtonId);
    slotAButton.setComponentID (slotAButtonId);
    slotBButton.setComponentID (slotBButtonId);
    slotCopyButton.setComponentID (slotCopyButtonId);
    nameEditor.setComponentID (nameEditorId);
    updateButton.setComponentID (updateButtonId);

    updatePresetDisplay();

    // The library may report a change from the host's thread (a program change, a restored
    // state); the components are only touched on the message thread.
    presetsLibrary.setOnChange ([safeThis = juce::Component::SafePointer<ToolBar> (this)]
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            if (safeThis != nullptr)
                safeThis->updatePresetDisplay();
            return;
        }
        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr)
                safeThis->updatePresetDisplay();
        });
    });
}

ToolBar::~ToolBar()
{
    if (watchingPresses)
        juce::Desktop::getInstance().removeGlobalMouseListener (&pressElsewhere);
    presetsLibrary.setOnChange ({});
    closeDeleteBox();
    hostKeyboard.giveBack (*this);

    // JUCE leaves a menu open when the component it was shown at goes away.
    if (openMenu != nullptr)
        juce::PopupMenu::dismissAllActiveMenus();
}

void ToolBar::setOnAbout (std::function<void()> callback) { onAbout = std::move (callback); }
void ToolBar::setOnCheckForUpdates (std::function<void()> callback) { onCheckForUpdates = std::move (callback); }
void ToolBar::setOnScaleChange (std::function<void (float)> callback) { onScaleChange = std::move (callback); }
void ToolBar::setOnCopyShifter (std::function<void (std::uint8_t)> callback) { onCopyShifter = std::move (callback); }

void ToolBar::mouseDown (const juce::MouseEvent& e)
{
    juce::Component::mouseDown (e);

    // A press on the strip itself ends name entry without saving.
    if (nameEditor.isVisible())
        hideNameEditor();
}

void ToolBar::paint (juce::Graphics& g)
{
    g.setColour (Palette::background);
    g.fillRect (0, 0, getWidth(), stripHeight);
}

void ToolBar::resized()
{
    const int w = getWidth();
    menuButton.setBounds (w - iconSize, 1, iconSize, iconSize);
    previousButton.setBounds (1, 1, iconSize, iconSize);
    nextButton.setBounds (previousButton.getRight(), 1, iconSize, iconSize);
    presetButton.setBounds (nextButton.getRight() + 2, 1, 400, iconSize);
    nameEditor.setBounds (presetButton.getBounds());
    saveButton.setBounds (presetButton.getRight() + 1, 1, iconSize, iconSize);
    saveAsButton.setBounds (saveButton.getRight() + 1, 1, iconSize, iconSize);
    deleteButton.setBounds (saveAsButton.getRight() + 1, 1, iconSize, iconSize);
    copy1To2Button.setBounds (deleteButton.getRight() + 44, 1, iconSize, iconSize);
    copy2To1Button.setBounds (copy1To2Button.getRight() + 1, 1, iconSize, iconSize);
    slotAButton.setBounds (copy2To1Button.getRight() + 22, 1, iconSize, iconSize);
    slotCopyButton.setBounds (slotAButton.getRight(), 1, iconSize, iconSize);
    slotBButton.setBounds (slotCopyButton.getRight(), 1, iconSize, iconSize);

    nameEditor.setBorder (juce::BorderSize<int> (0, 4, 0, 4));
    nameEditor.setFont (nameEditor.getFont().withStyle (juce::Font::bold));
}

void ToolBar::showUpdateButton (const juce::String& label, std::function<void()> onClick)
{
    updateButton.setButtonText (label);
    // The button takes no keyboard focus (a click on the panel would otherwise pass the focus
    // to it); while the editor holds the keyboard, Return anywhere in it clicks the button,
    // unless the focused component uses the key.
    updateButton.setWantsKeyboardFocus (false);
    updateButton.setMouseClickGrabsKeyboardFocus (false);
    updateButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    updateButton.onClick = std::move (onClick);

    const int width = getLookAndFeel().getTextButtonWidthToFitText (updateButton, getHeight());
    updateButton.setBounds (menuButton.getX() - width, 0, width, getHeight());
    updateButton.setVisible (true);
}

void ToolBar::hideUpdateButton()
{
    updateButton.setVisible (false);
}

void ToolBar::setCheckingForUpdates (bool isChecking)
{
    checkingForUpdates = isChecking;
}

void ToolBar::updatePresetDisplay()
{
    const auto& preset = presetsLibrary.getCurrentPreset();
    presetButton.setButtonText (presetsLibrary.isModified() ? preset.name + " *" : preset.name);

    const bool user = presetsLibrary.isUserPreset();
    deleteButton.setEnabled (user);
    saveButton.setEnabled (user);
}

void ToolBar::onSaveButton()
{
    if (presetsLibrary.isUserPreset())
        presetsLibrary.overwriteCurrentUserPreset (parameterState.copyState());
    else
        onSaveAsButton();
}

void ToolBar::onSaveAsButton()
{
    nameEditor.setText (defaultEntryName, true);
    presetButton.setVisible (false);
    nameEditor.setVisible (true);

    // Typing goes to the name at once, whatever menu or box had the keyboard before.
    hostKeyboard.take (nameEditor);

    if (! watchingPresses)
        juce::Desktop::getInstance().addGlobalMouseListener (&pressElsewhere);
    watchingPresses = true;
}

void ToolBar::PressElsewhere::mouseDown (const juce::MouseEvent& e)
{
    auto* pressed = e.eventComponent;
    auto& entry = toolbar.nameEditor;
    if (pressed == nullptr || ! entry.isVisible() || pressed == &entry || entry.isParentOf (pressed))
        return;

    // Presses in other windows (a menu of the name field, the About window) leave it open.
    if (pressed->getTopLevelComponent() == toolbar.getTopLevelComponent())
        toolbar.hideNameEditor();
}

juce::String ToolBar::presetNameForEntry (const juce::String& typed)
{
    // A name with nothing a file name can keep would be a blank entry in the menu and in the
    // preset button, stored in a hidden file: such a preset takes the entry's own default name.
    if (juce::File::createLegalFileName (typed).trim().isEmpty())
        return defaultEntryName;
    return typed;
}

void ToolBar::onNameEntered()
{
    // Hiding the editor takes its focus away; the focus-loss handler then finds name entry over.
    hideNameEditor();

    const auto name = presetNameForEntry (nameEditor.getText());
    const int id = presetsLibrary.addUserPreset (name, parameterState.copyState());
    presetsLibrary.loadPreset (id, true);
}

void ToolBar::hideNameEditor()
{
    presetButton.setVisible (true);
    nameEditor.setVisible (false);
    hostKeyboard.giveBack (*this);

    if (watchingPresses)
        juce::Desktop::getInstance().removeGlobalMouseListener (&pressElsewhere);
    watchingPresses = false;
}

void ToolBar::closeTransientWindows()
{
    if (openMenu != nullptr)
        juce::PopupMenu::dismissAllActiveMenus();
    if (nameEditor.isVisible())
        hideNameEditor();
    closeDeleteBox();
    userGuideBox.close();
    hostKeyboard.giveBack (*this);
}

void ToolBar::onDeleteButton()
{
    closeDeleteBox();

    const auto& preset = presetsLibrary.getCurrentPreset();
    auto& boxLookAndFeel = getLookAndFeel();
    auto* box = boxLookAndFeel.createAlertWindow ("Warning", "Permanently delete preset\n" + preset.name + " ?", {}, {}, {},
                                               juce::MessageBoxIconType::WarningIcon, 0, this);
    box->setLookAndFeel (&boxLookAndFeel);
    box->addButton ("Delete", 1, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    deleteBox = box;
    hostKeyboard.remember (*this);

    // The result may arrive after the toolbar is gone (its destructor closes the box, and JUCE
    // still reports the closing): then there is nothing to do.
    box->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis = juce::Component::SafePointer<ToolBar> (this)] (int result)
    {
        auto* toolbar = safeThis.getComponent();
        if (toolbar == nullptr)
            return;
        toolbar->hostKeyboard.giveBackLater (*toolbar);
        if (result != 1)
            return;

        auto& library = toolbar->presetsLibrary;
        if (! library.deleteCurrentUserPreset())
            return;

        // The library has made the previous user preset (or "default") current without applying
        // it, so the parameters still hold the deleted preset's values: show that preset as
        // modified, so the name, " *" and the save button tell what a save would write over.
        library.setModified (true);
        toolbar->updatePresetDisplay();
    }), true);
}

void ToolBar::closeDeleteBox()
{
    if (auto* box = deleteBox.getComponent())
        delete box;
}

void ToolBar::selectSlot (std::uint8_t slot)
{
    presetsLibrary.selectSlot (slot);
    showSlot (slot);
}

void ToolBar::showSlot (std::uint8_t slot)
{
    slotAButton.setActive (slot == 0);
    slotBButton.setActive (slot == 1);
    slotCopyButton.setIconIndex (slot == 0 ? 12 : 13);
    slotCopyButton.setTooltip (slot == 0 ? "Copy A to B" : "Copy B to A");
}
