#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A click on the button a menu was opened from closes the menu and does nothing more, as on any
// desktop. While the menu is open, JUCE keeps the press from the button and closes the menu,
// but the menu may go before the press reaches the button: a host (or the desktop's window
// manager) takes the focus on a press in its window, and the open menu closes as it loses the
// focus; or JUCE closes it while it handles the press, and then lets the press through. The
// button then sees the whole click. So a menu that closes while a mouse button is held over
// the button it was opened from marks that press: its click does not open the menu again.
class MenuButtonClicks final : private juce::ComponentListener,
                               private juce::MouseListener
{
public:
    MenuButtonClicks() = default;
    ~MenuButtonClicks() override;

    // A menu's window has just been shown from the button.
    void menuShown (juce::Component& menuWindow, juce::Component& button);

    // False for the click of a press that closed the button's own menu.
    bool clickOpensMenu (const juce::Component& button);

private:
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void menuClosed();
    void forgetPress();

    juce::Component::SafePointer<juce::Component> menu;
    juce::Component::SafePointer<juce::Component> menuButton;
    // The button whose held press closed its menu, until that press ends.
    juce::Component::SafePointer<juce::Component> closedByPressOn;
    bool watchingMouse = false;

    JUCE_DECLARE_NON_COPYABLE (MenuButtonClicks)
};
