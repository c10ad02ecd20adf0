// The toolbar's two pop-up menus: presets under the preset button, and the main menu
// (window scale, update check, user guide, About) under the menu button.

#include "ToolBar.h"
#include "UserGuide.h"

#include "../storage/PresetsLibrary.h"

namespace
{
constexpr float scaleChoices[] { 0.75f, 1.0f, 1.25f, 1.5f };
} // namespace

// Each menu is built from the state at the moment of the click and lets go once shown. A menu
// still open when the toolbar goes is dismissed with it, and every action checks that the
// toolbar still exists before touching it.
void ToolBar::onPresetClicked()
{
    const juce::Component::SafePointer<ToolBar> safeThis (this);
    const auto loadAction = [safeThis] (int id)
    {
        return [safeThis, id]
        {
            if (safeThis != nullptr)
                safeThis->presetsLibrary.loadPreset (id, true);
        };
    };

    juce::PopupMenu userMenu;
    for (const auto& preset : presetsLibrary.getUserPresets())
        userMenu.addItem (preset.name, true, false, loadAction (preset.id));

    juce::PopupMenu menu;
    menu.addSubMenu ("User", userMenu, true);
    menu.addSeparator();
    for (const auto& preset : presetsLibrary.getFactoryPresets())
        menu.addItem (preset.name, true, false, loadAction (preset.id));

    menu.setLookAndFeel (&getLookAndFeel());
    showMenu (menu, juce::PopupMenu::Options()
                        .withTargetComponent (&presetButton)
                        .withMinimumWidth (400)
                        .withMaximumNumColumns (1));
}

void ToolBar::onMenuClicked()
{
    const juce::Component::SafePointer<ToolBar> safeThis (this);

    juce::PopupMenu menu;
    menu.addSectionHeader ("Resize");

    const float currentScale = juce::Desktop::getInstance().getGlobalScaleFactor();
    for (const float scale : scaleChoices)
    {
        menu.addItem (juce::String ((int) (scale * 100.0f)) + "%", true, juce::exactlyEqual (currentScale, scale),
                      [safeThis, scale]
                      {
                          if (safeThis != nullptr && safeThis->onScaleChange)
                              safeThis->onScaleChange (scale);
                      });
    }

    menu.addSeparator();
    menu.addItem ("Check for updates...", ! checkingForUpdates, false,
                  [safeThis, check = onCheckForUpdates]
                  {
                      if (safeThis != nullptr && check)
                          check();
                  });
    menu.addSeparator();
    menu.addItem ("User guide", true, false,
                  [safeThis]
                  {
                      if (safeThis == nullptr)
                          return;
                      safeThis->hostKeyboard.remember (*safeThis);
                      safeThis->userGuideBox = openUserGuide ([safeThis]
                                                              {
                                                                  if (safeThis != nullptr)
                                                                      safeThis->hostKeyboard.giveBackLater (*safeThis);
                                                              });
                  });
    menu.addItem ("About", true, false,
                  [safeThis, about = onAbout]
                  {
                      if (safeThis != nullptr && about)
                          about();
                  });

    menu.setLookAndFeel (&getLookAndFeel());
    // One column, as the preset menu: where the room beside the button is too short for it (an
    // editor partly off a small screen), the menu scrolls rather than spreading into columns.
    showMenu (menu, juce::PopupMenu::Options().withTargetComponent (&menuButton).withMaximumNumColumns (1));
}

void ToolBar::showMenu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    // The deletion check makes a menu that closes after the toolbar has gone choose nothing;
    // the destructor closes a menu still open.
    menu.showMenuAsync (options.withDeletionCheck (*this));
    if (auto* shown = juce::Component::getCurrentlyModalComponent(); shown != nullptr && shown->getName() == "menu")
    {
        openMenu = shown;
        // First: it reads where the focus is as the menu closes, before the keyboard goes back.
        menuButtonClicks.menuShown (*shown, *options.getTargetComponent());
        menuKeyboard.menuShown (*shown);
    }
}
