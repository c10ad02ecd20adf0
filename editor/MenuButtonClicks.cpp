#include "MenuButtonClicks.h"

MenuButtonClicks::~MenuButtonClicks()
{
    if (auto* window = menu.getComponent())
        window->removeComponentListener (this);
    forgetPress();
}

void MenuButtonClicks::menuShown (juce::Component& menuWindow, juce::Component& button)
{
    if (auto* previous = menu.getComponent())
        previous->removeComponentListener (this);

    forgetPress();
    menu = &menuWindow;
    menuButton = &button;
    menuWindow.addComponentListener (this);
}

bool MenuButtonClicks::clickOpensMenu (const juce::Component& button)
{
    const bool closedByThisPress = closedByPressOn.getComponent() == &button;
    forgetPress();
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

void MenuButtonClicks::menuClosed()
{
    auto* window = menu.getComponent();
    if (window == nullptr)
        return;
    window->removeComponentListener (this);
    menu = nullptr;

    auto* button = menuButton.getComponent();
    if (button == nullptr || ! button->isShowing())
        return;

    // The press JUCE is handling, or one the X server has seen and JUCE not yet.
    const bool held = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
                      || juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    if (! held || ! button->getScreenBounds().contains (juce::Desktop::getMousePosition()))
        return;

    closedByPressOn = button;
    if (! watchingMouse)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    watchingMouse = true;
}

void MenuButtonClicks::mouseUp (const juce::MouseEvent&)
{
    // The press has ended: on the button (its click has been handled by now) or elsewhere.
    forgetPress();
}

void MenuButtonClicks::forgetPress()
{
    closedByPressOn = nullptr;
    if (watchingMouse)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    watchingMouse = false;
}
