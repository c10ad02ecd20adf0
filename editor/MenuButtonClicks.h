#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A click on the button a menu was opened from closes the menu and does nothing more, as on any
// desktop. While the menu is open, JUCE keeps a press from the button and closes the menu, but
// the menu may go before the press reaches the button: a host, or the desktop's window manager,
// takes the focus on a press in its window, and the open menu closes as the focus leaves it;
// or JUCE closes it while it handles the press, and then lets the press through. The button
// then sees the whole click. So a menu that closes with the pointer over its button, while a
// mouse button is held or after the focus has gone to another program, and before any press
// has reached the editor, marks the press to come: its click does not open the menu again.
class MenuButtonClicks final : private juce::ComponentListener,
                               private juce::MouseListener
{
public:
    MenuButtonClicks() = default;
    ~MenuButtonClicks() override;

    // A menu's window has just been shown from the button. Call it before anything else that
    // watches the window: it reads where the focus is as the menu closes.
    void menuShown (juce::Component& menuWindow, juce::Component& button);

    // False for the click of a press that closed the button's own menu.
    bool clickOpensMenu (const juce::Component& button);

private:
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void menuClosed();
    void watchMouse (bool shouldWatch);

    juce::Component::SafePointer<juce::Component> menu;
    juce::Component::SafePointer<juce::Component> menuButton;
    // A press reached the editor while the menu was open: JUCE kept it from the button.
    bool pressSeenWhileOpen = false;
    // The button whose press closed its menu, until that press ends.
    juce::Component::SafePointer<juce::Component> closedByPressOn;
    bool pressWasHeld = false;
    juce::uint32 closedAt = 0;
    bool watchingMouse = false;

    JUCE_DECLARE_NON_COPYABLE (MenuButtonClicks)
};
