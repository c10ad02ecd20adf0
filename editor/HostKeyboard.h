#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The keyboard of a host that shows the editor inside its own X11 window. The host keeps the
// input focus, so that its shortcuts (Space for the transport) work after any click in the
// editor; the editor takes it only while the user is about to type (the preset-name entry, a
// box that answers keys, an open menu) and gives it back afterwards. A window of the editor
// that is not embedded in another program's window (a JUCE host's, the tests') is left as JUCE
// runs it.
class HostKeyboard
{
public:
    // True when the component's window lies inside a window of another program.
    static bool isEmbedded (const juce::Component& component);

    // True while the component's window is on the screen: false once the host has hidden
    // (unmapped) the window the editor lives in, or before it is shown.
    static bool isWindowViewable (const juce::Component& component);

    // True while the X input focus is in a window of another program (a host's, a window
    // manager's), not in one of this program's windows nor nowhere.
    static bool isFocusElsewhere();

    // An embedded window hears keys only while it holds the focus: X sends a key to the window
    // under the pointer when that lies inside the focused one, and a host's window holding the
    // focus would otherwise lose every key typed with the pointer over the editor.
    static void listenToKeys (const juce::Component& component, bool shouldListen);

    // Remembers where the focus is before the editor or one of its boxes takes it.
    void remember (const juce::Component& component);

    // Takes the focus for the component's window and gives the component the keyboard.
    void take (juce::Component& component);

    // Gives the focus back to where it was remembered, when it is still with the editor or
    // with no window (a closed box leaves it nowhere); a focus the user has since moved
    // elsewhere is left alone.
    void giveBack (const juce::Component& component);

    // The same once the messages queued now have run (a box's window goes after its result
    // has been handled). The component owns this object: nothing happens once it has gone.
    void giveBackLater (juce::Component& component);

private:
    unsigned long previousFocus = 0;
    bool remembered = false;
};

// The keyboard for the pop-up menus shown from an embedded editor. JUCE's menu windows take no
// focus: a focused window of the program hands every key to the open menu (its sub-menus
// included), and without one the menu would hear nothing while the host has the focus. So the
// menu's own window holds the focus while it is open, and gives it back the moment it hides or
// goes: before a chosen item's action runs, so that what the action opens (the About window, a
// box) may take it. The menu cannot see a press in the host's own window, nor the user moving
// the focus elsewhere: either closes it, as it closes desktop menus.
class MenuKeyboard final : private juce::ComponentListener,
                           private juce::Timer
{
public:
    // The component the menus are shown at, and the keyboard memory it gives back through.
    MenuKeyboard (juce::Component& owner, HostKeyboard& keyboard);
    ~MenuKeyboard() override;

    // A menu's window has just been shown at the owner.
    void menuShown (juce::Component& menuWindow);

private:
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;
    void timerCallback() override;
    void takeFocus (juce::Component& window);
    void menuGone();

    juce::Component& owner;
    HostKeyboard& keyboard;
    juce::Component::SafePointer<juce::Component> menu;
    bool holdingFocus = false;
};
