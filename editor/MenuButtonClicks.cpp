#include "MenuButtonClicks.h"

#include "HostKeyboard.h"

namespace
{
// How long a press whose focus change closed a menu may take to reach the editor (the host
// hands the plug-in its events from its own event loop); a later click opens the menu.
constexpr juce::uint32 pressArrivalMs = 1000;
} // namespace

MenuButtonClicks::~MenuButtonClicks()
{
    if (auto* window = menu.getComponent())
        window->removeComponentListener (this);
    watchMouse (false);
}

void MenuButtonClicks::menuShown (juce::Component& menuWindow, juce::Component& button)
{
    if (auto* previous = menu.getComponent())
        previous->removeComponentListener (this);

    menu = &menuWindow;
    menuButton = &button;
    pressSeenWhileOpen = false;
    closedByPressOn = nullptr;
    menuWindow.addComponentListener (this);
    watchMouse (true);
}

bool MenuButtonClicks::clickOpensMenu (const juce::Component& button)
{
    const bool closedByThisPress = closedByPressOn.getComponent() == &button
                                   && (pressWasHeld || juce::Time::getMillisecondCounter() - closedAt < pressArrivalMs);
    closedByPressOn = nullptr;
    return ! closedByThisPress;
}

void MenuButtonClicks::componentVisibilityChanged (juce::Component& component)
{
    if (! component.isVisible())
        menuClosed();
}

void MenuButtonClicks::componentBeingDeleted (juce::Component&)
{
    menuClosed();
}

void MenuButtonClicks::mouseDown (const juce::MouseEvent&)
{
    // JUCE hands the global listeners a press it keeps from the editor while a menu is open.
    if (menu != nullptr)
        pressSeenWhileOpen = true;
}

void MenuButtonClicks::mouseUp (const juce::MouseEvent&)
{
    // A press has ended after the menu closed: on the button (its click has been handled by
    // now) or elsewhere.
    if (menu == nullptr)
    {
        closedByPressOn = nullptr;
        watchMouse (false);
    }
}

void MenuButtonClicks::menuClosed()
{
    auto* window = menu.getComponent();
    if (window == nullptr)
        return;
    window->removeComponentListener (this);
    menu = nullptr;

    auto* button = menuButton.getComponent();
    if (pressSeenWhileOpen || button == nullptr || ! button->isShowing()
        || ! button->getScreenBounds().contains (juce::Desktop::getMousePosition()))
    {
        watchMouse (false);
        return;
    }

    // A press still held (the X server's word: JUCE may not have seen it yet), or one the host
    // (or a window manager) answered by taking the focus, which may be over by the time it
    // reaches the editor.
    const bool held = juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    if (! held && ! HostKeyboard::isFocusElsewhere())
    {
        watchMouse (false);
        return;
    }

    closedByPressOn = button;
    pressWasHeld = held;
    closedAt = juce::Time::getMillisecondCounter();
}

void MenuButtonClicks::watchMouse (bool shouldWatch)
{
    if (shouldWatch == watchingMouse)
        return;
    watchingMouse = shouldWatch;
    if (shouldWatch)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}
