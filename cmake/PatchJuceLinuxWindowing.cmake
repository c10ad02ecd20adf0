# JUCE 8.0.6's X11 windowing gives the input focus to any window it brings to the front, and it
# brings a window to the front on every mouse press (the press handler and
# Component::internalMouseDown both call toFront (true)), whatever the window is. For a plug-in's
# editor, a window embedded in the host's window, that takes the keyboard away from the host at
# the first click on a knob: its shortcuts (Space for the transport) stop until the user clicks
# the host's own window. The module therefore compiles JUCE's GUI module from a copy whose
# peers are made active (focused) by toFront only when they are top-level windows that take
# keys; a component that wants keys still takes the focus when it is clicked or asked to
# (Component::grabKeyboardFocus -> ComponentPeer::grabFocus). Since such a window is then never
# "active", the process counts as in the foreground while the host's window holding it has the
# focus (Process::isForegroundProcess; JUCE's menus close when the process leaves the
# foreground). Any other version of the files is refused (cmake/JuceSourceCopies.cmake).
#
# The copy of juce_gui_basics.cpp includes every other source of the module from its installed
# place and the mended sources (this one, the pop-up menus') from the build tree. Every target
# that compiles juce_gui_basics gets it: the module, the test hosts, the native and the cross
# builds.

include(JuceSourceCopies)

function(morvalent_patch_juce_linux_windowing)
  set(original "${MORVALENT_JUCE_MODULES_DIR}/juce_gui_basics/native/juce_Windowing_linux.cpp")
  set(patched "${CMAKE_BINARY_DIR}/juce_patched/juce_gui_basics/native/juce_Windowing_linux.cpp")
  set(what "the X11 focus change")

  set(old_snippet [=[
    void toFront (bool makeActive) override
    {
        if (makeActive)
        {
            setVisible (true);
            grabFocus();
        }

        XWindowSystem::getInstance()->toFront (windowH, makeActive);
        handleBroughtToFront();
    }
]=])

  set(new_snippet [=[
    void toFront (bool makeActive) override
    {
        // Morvalent: bringing a window to the front makes it active, and so gives it the input
        // focus, only when it is a top-level window that takes keys. A window embedded in another
        // program's window (a plug-in's editor) leaves the keyboard with that program and asks
        // no window manager to activate it; a window that ignores keys (a pop-up menu) is only
        // raised, as WM_TAKE_FOCUS already treats it. A component that wants keys still takes
        // the focus through Component::grabKeyboardFocus, which calls grabFocus directly.
        const auto embedded = parentWindow != 0;
        const auto activate = makeActive && ! embedded && (styleFlags & windowIgnoresKeyPresses) == 0;

        if (makeActive)
            setVisible (true);

        if (activate)
            grabFocus();

        if (! embedded)
            XWindowSystem::getInstance()->toFront (windowH, activate);

        handleBroughtToFront();
    }
]=])

  set(old_foreground [=[
JUCE_API bool JUCE_CALLTYPE Process::isForegroundProcess()    { return LinuxComponentPeer::isActiveApplication; }
]=])

  set(new_foreground [=[
// Morvalent: a window embedded in another program's window never takes the focus by being
// clicked, so the program it lives in stands for it: the process counts as in the foreground
// while the focus is inside the top-level window that holds one of its embedded windows (its
// pop-up menus stay open while the user works in them).
JUCE_API bool JUCE_CALLTYPE Process::isForegroundProcess()
{
    if (LinuxComponentPeer::isActiveApplication)
        return true;

    auto* xws = XWindowSystem::getInstance();
    auto* x = X11Symbols::getInstance();
    auto* display = xws->getDisplay();

    if (display == nullptr)
        return false;

    XWindowSystemUtilities::ScopedXLock xLock;
    ::Window focus = 0;
    int revert = 0;
    x->xGetInputFocus (display, &focus, &revert);

    if (focus == None || focus == PointerRoot)
        return false;

    for (int i = ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto* peer = dynamic_cast<LinuxComponentPeer*> (ComponentPeer::getPeer (i));

        if (peer == nullptr || peer->getParentWindow() == 0)
            continue;

        auto topLevel = peer->getWindowHandle();

        for (;;)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int numChildren = 0;

            if (x->xQueryTree (display, topLevel, &root, &parent, &children, &numChildren) == 0)
                break;

            if (children != nullptr)
                x->xFree (children);

            if (parent == 0 || parent == root)
                break;

            topLevel = parent;
        }

        if (xws->isParentWindowOf (topLevel, focus))
            return true;
    }

    return false;
}
]=])

  morvalent_mended_juce_copy("${original}" "c8d391f79014c97c1fc14609e3d72006eb8f5bb52dc787d6f689c9dd8274c396"
                             "${patched}" "${what}" old_snippet new_snippet old_foreground new_foreground)
  morvalent_compile_mended_juce_file(juce_gui_basics native/juce_Windowing_linux.cpp)
endfunction()
