// JUCE declares its X11 helpers only for sources that ask for Xlib's headers, before the
// module's header is read for the first time.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostKeyboard.h"

#if JUCE_LINUX || JUCE_BSD

namespace
{
using juce::X11Symbols;
using juce::XWindowSystem;

::Display* display() { return XWindowSystem::getInstance()->getDisplay(); }

::Window windowOf (const juce::Component& component)
{
    if (auto* peer = component.getPeer())
        return (::Window) peer->getNativeHandle();
    return 0;
}

::Window parentOf (::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (X11Symbols::getInstance()->xQueryTree (display(), window, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        X11Symbols::getInstance()->xFree (children);
    return parent == root ? 0 : parent;
}

::Window rootWindow()
{
    return X11Symbols::getInstance()->xDefaultRootWindow (display());
}

::Window currentFocus()
{
    ::Window focus = 0;
    int revert = 0;
    X11Symbols::getInstance()->xGetInputFocus (display(), &focus, &revert);
    return focus;
}

// The window the focus goes back to belongs to the host and may be gone by now: asking about
// it must not end in Xlib's default error handler, which ends the host.
bool errorSeen = false;
int noteError (::Display*, XErrorEvent*)
{
    errorSeen = true;
    return 0;
}

class ScopedErrorTrap
{
public:
    ScopedErrorTrap()
    {
        X11Symbols::getInstance()->xSync (display(), False);
        errorSeen = false;
        previous = X11Symbols::getInstance()->xSetErrorHandler (noteError);
    }

    ~ScopedErrorTrap()
    {
        X11Symbols::getInstance()->xSync (display(), False);
        X11Symbols::getInstance()->xSetErrorHandler (previous);
    }

    bool failed() const
    {
        X11Symbols::getInstance()->xSync (display(), False);
        return errorSeen;
    }

private:
    XErrorHandler previous = nullptr;
};

bool viewable (::Window window)
{
    XWindowAttributes attributes {};
    return X11Symbols::getInstance()->xGetWindowAttributes (display(), window, &attributes) != 0
           && attributes.map_state == IsViewable;
}

// The window is one of this program's (the editor, a box, a menu) or lies inside one.
bool ours (::Window window)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (XWindowSystem::getInstance()->isParentWindowOf ((::Window) juce::ComponentPeer::getPeer (i)->getNativeHandle(), window))
            return true;
    return false;
}

// The focus is in one of this program's windows or in none: a closed box leaves it nowhere, or
// with the box's window for a moment.
bool withUsOrNowhere (::Window focus)
{
    return focus == None || focus == PointerRoot || focus == rootWindow() || ours (focus);
}

// A mouse button is held over a window of another program (or over no window): a press that
// JUCE never hears of.
bool pressedElsewhere()
{
    auto* x = X11Symbols::getInstance();
    ::Window root = 0, under = 0;
    int rootX = 0, rootY = 0, x0 = 0, y0 = 0;
    unsigned int mask = 0;
    if (x->xQueryPointer (display(), rootWindow(), &root, &under, &rootX, &rootY, &x0, &y0, &mask) == 0
        || (mask & (Button1Mask | Button2Mask | Button3Mask)) == 0)
        return false;

    // The deepest window under the pointer: the editor lies inside the host's window.
    for (::Window child = under; child != None;)
    {
        under = child;
        if (x->xQueryPointer (display(), under, &root, &child, &rootX, &rootY, &x0, &y0, &mask) == 0)
            break;
    }
    return under == None || ! ours (under);
}

// A window inside another program's window: its parent is not the root, and no window manager
// manages it (a reparenting window manager puts top-level windows into frames of its own, and
// marks them with WM_STATE).
bool embedded (::Window window)
{
    if (window == 0 || parentOf (window) == 0)
        return false;

    const auto wmState = X11Symbols::getInstance()->xInternAtom (display(), "WM_STATE", True);
    if (wmState == None)
        return true;

    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    X11Symbols::getInstance()->xGetWindowProperty (display(), window, wmState, 0, 1, False, AnyPropertyType,
                                                   &type, &format, &items, &remaining, &data);
    if (data != nullptr)
        X11Symbols::getInstance()->xFree (data);
    return type == None;
}
} // namespace

bool HostKeyboard::isEmbedded (const juce::Component& component)
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return embedded (windowOf (component));
}

bool HostKeyboard::isWindowViewable (const juce::Component& component)
{
    const auto window = windowOf (component);
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return window != 0 && viewable (window);
}

bool HostKeyboard::isFocusElsewhere()
{
    // The host's windows may go at any moment, and an X error would end the host.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const ScopedErrorTrap trap;
    return ! withUsOrNowhere (currentFocus());
}

void HostKeyboard::listenToKeys (const juce::Component& component, bool shouldListen)
{
    const auto window = windowOf (component);
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (! embedded (window))
        return;

    XWindowAttributes attributes {};
    if (X11Symbols::getInstance()->xGetWindowAttributes (display(), window, &attributes) == 0)
        return;

    const long keys = KeyPressMask | KeyReleaseMask;
    const long mask = shouldListen ? (attributes.your_event_mask | keys) : (attributes.your_event_mask & ~keys);
    if (mask != attributes.your_event_mask)
        X11Symbols::getInstance()->xSelectInput (display(), window, mask);
}

void HostKeyboard::remember (const juce::Component& component)
{
    const auto window = windowOf (component);
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (! embedded (window))
        return;

    // Taken already (a box over the name entry): the host's window is the one remembered first.
    const auto focus = currentFocus();
    if (XWindowSystem::getInstance()->isParentWindowOf (window, focus))
        return;

    previousFocus = focus;
    remembered = true;
}

void HostKeyboard::take (juce::Component& component)
{
    remember (component);
    listenToKeys (component, true);
    component.grabKeyboardFocus();

    // JUCE may still count the component as focused from before while the window lost the
    // focus without noticing; then grabKeyboardFocus does nothing and the window is asked here.
    if (auto* peer = component.getPeer(); peer != nullptr && component.hasKeyboardFocus (false) && ! peer->isFocused())
        peer->grabFocus();
}

void HostKeyboard::giveBack (const juce::Component& component)
{
    listenToKeys (component, false);

    if (! remembered)
        return;
    remembered = false;

    const auto window = windowOf (component);
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (! embedded (window))
        return;

    if (! withUsOrNowhere (currentFocus()))
        return;

    if (previousFocus == None || previousFocus == PointerRoot)
    {
        X11Symbols::getInstance()->xSetInputFocus (display(), previousFocus, RevertToParent, CurrentTime);
        return;
    }

    {
        const ScopedErrorTrap trap;
        if (viewable (previousFocus) && ! trap.failed())
        {
            X11Symbols::getInstance()->xSetInputFocus (display(), previousFocus, RevertToParent, CurrentTime);
            if (! trap.failed())
                return;
        }
    }

    // The remembered window has gone: the host's window the editor lives in.
    if (const auto parent = parentOf (window); parent != 0 && viewable (parent))
        X11Symbols::getInstance()->xSetInputFocus (display(), parent, RevertToParent, CurrentTime);
}

void MenuKeyboard::menuShown (juce::Component& menuWindow)
{
    menuGone();
    if (! HostKeyboard::isEmbedded (owner))
        return;

    keyboard.remember (owner);
    menu = &menuWindow;
    menuWindow.addComponentListener (this);
    holdingFocus = false;
    takeFocus (menuWindow);

    // Often enough to see a short click in the host's window.
    startTimer (20);
}

void MenuKeyboard::timerCallback()
{
    auto* window = menu.getComponent();
    if (window == nullptr || ! window->isVisible())
    {
        menuGone();
        return;
    }

    bool turnedAway = false;
    {
        // The host's windows may go at any moment, and an X error would end the host.
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const ScopedErrorTrap trap;
        const auto focus = currentFocus();
        if (holdingFocus)
            turnedAway = ! withUsOrNowhere (focus);
        else
            holdingFocus = ours (focus);
        turnedAway = turnedAway || pressedElsewhere();
    }

    // The menu goes as it does after a click outside it; its hiding gives the keyboard back
    // (a focus moved elsewhere stays there).
    if (turnedAway)
        juce::PopupMenu::dismissAllActiveMenus();
    else if (! holdingFocus)
        takeFocus (*window);
}

void MenuKeyboard::takeFocus (juce::Component& window)
{
    // A window the X server has not mapped yet cannot take it: the timer tries again.
    if (auto* peer = window.getPeer())
        peer->grabFocus();
}

#else

bool HostKeyboard::isEmbedded (const juce::Component&) { return false; }
bool HostKeyboard::isWindowViewable (const juce::Component& component) { return component.isShowing(); }
bool HostKeyboard::isFocusElsewhere() { return false; }
void HostKeyboard::listenToKeys (const juce::Component&, bool) {}
void HostKeyboard::remember (const juce::Component&) {}
void HostKeyboard::take (juce::Component& component) { component.grabKeyboardFocus(); }
void HostKeyboard::giveBack (const juce::Component&) {}
void MenuKeyboard::menuShown (juce::Component&) {}
void MenuKeyboard::timerCallback() {}
void MenuKeyboard::takeFocus (juce::Component&) {}

#endif

void HostKeyboard::giveBackLater (juce::Component& component)
{
    juce::MessageManager::callAsync ([this, owner = juce::Component::SafePointer<juce::Component> (&component)]
    {
        if (owner != nullptr)
            giveBack (*owner);
    });
}

MenuKeyboard::MenuKeyboard (juce::Component& o, HostKeyboard& k) : owner (o), keyboard (k) {}

MenuKeyboard::~MenuKeyboard()
{
    stopTimer();
    if (auto* m = menu.getComponent())
        m->removeComponentListener (this);
}

void MenuKeyboard::componentVisibilityChanged (juce::Component& component)
{
    if (! component.isVisible())
        menuGone();
}

void MenuKeyboard::componentBeingDeleted (juce::Component&)
{
    menuGone();
}

void MenuKeyboard::menuGone()
{
    stopTimer();
    auto* window = menu.getComponent();
    if (window == nullptr)
        return;

    window->removeComponentListener (this);
    menu = nullptr;
    keyboard.giveBack (owner);
}
