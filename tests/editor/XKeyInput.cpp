/*
 * Sends a synthetic Return press and then its release to one X window, over a display connection
 * that each call opens and closes itself.
 */
#include "XKeyInput.h"

#include <initializer_list>

#include <X11/Xlib.h>
#include <X11/keysym.h>

bool XKeyInput::sendReturn (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    for (const bool press : { true, false })
    {
        XEvent event {};
        event.xkey.type = press ? KeyPress : KeyRelease;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow (display);
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode (display, XK_Return);
        XSendEvent (display, window, True, press ? KeyPressMask : KeyReleaseMask, &event);
        // Waits until the server has handled this event before the release is built and sent.
        XSync (display, False);
    }

    XCloseDisplay (display);
    return true;
}
