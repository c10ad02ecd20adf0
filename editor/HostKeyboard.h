#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The keyboard of a host that shows the editor inside its own X11 window. The host keeps the
// input focus, so that its shortcuts (Space for the transport) work after any click in the
// editor; the editor takes it only while the user is about to type (the preset-name entry, a
// box that answers keys) and gives it back afterwards. A window of the editor that is not
// embedded in another program's window (a JUCE host's, the tests') is left as JUCE runs it.
class HostKeyboard
{
public:
    // True when the component's window lies inside a window of another program.
    static bool isEmbedded (const juce::Component& component);

    // True while the component's window is on the screen: false once the host has hidden
    // (unmapped) the window the editor lives in, or before it is shown.
    static bool isWindowViewable (const juce::Component& component);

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
