// The editor inside a host window made with plain Xlib, as a GTK or Qt DAW has: the view is
// attached to that window through the VST3 interfaces, and the pointer and keys come from
// XTest as a user's hand gives them. The host must keep the keyboard after any click in the
// editor, and the editor must have it while the user names a preset or a menu is open.

#include "HostKit.h"
#include "PluginStateJson.h"
#include "TestHome.h"

#include <gtest/gtest.h>

// The VST3 interfaces JUCE ships, as JUCE's own hosting includes them.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "XTopLevels.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace Steinberg;

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

template <typename Condition>
bool pumpUntil (Condition condition, int milliseconds = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump (20);
    }
    return true;
}

// The IComponent of a plug-in JUCE's hosting has loaded.
struct ComponentFinder final : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override { component = static_cast<Vst::IComponent*> (client.getIComponentPtr()); }
    Vst::IComponent* component = nullptr;
};

// The frame a host gives the view: it accepts every size the editor asks for. It lives as long
// as the view and is never deleted through the interface (whose destructor is not virtual).
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")
class Frame final : public IPlugFrame
{
public:
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
    }
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (wanted, IPlugFrame::iid) || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A second edit controller of the loaded plug-in, made from its own factory and connected to
// its component, whose view a foreign window can take: JUCE's hosting attaches views only to
// windows of its own.
class ForeignView
{
public:
    explicit ForeignView (juce::AudioPluginInstance& instance)
    {
        ComponentFinder finder;
        instance.getExtensions (finder);
        if (finder.component == nullptr)
            return;

        const auto modules = HostKit::bundlePath().getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
        if (modules.isEmpty())
            return;
        library = dlopen (modules[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        auto* getFactory = library != nullptr ? (IPluginFactory * (*)()) dlsym (library, "GetPluginFactory") : nullptr;
        if (getFactory == nullptr)
            return;
        factory = getFactory();

        TUID controllerId {};
        finder.component->getControllerClassId (controllerId);
        void* created = nullptr;
        if (factory->createInstance (controllerId, Vst::IEditController::iid, &created) != kResultOk || created == nullptr)
            return;
        controller = static_cast<Vst::IEditController*> (created);
        controller->initialize (nullptr);

        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        finder.component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);
        if (componentPoint != nullptr && controllerPoint != nullptr)
            controllerPoint->connect (componentPoint);
        if (componentPoint != nullptr)
            componentPoint->release();
        if (controllerPoint != nullptr)
            controllerPoint->release();

        view = controller->createView (Vst::ViewType::kEditor);
        if (view != nullptr)
            view->setFrame (&frame);
    }

    ~ForeignView()
    {
        detach();
        if (view != nullptr)
        {
            view->setFrame (nullptr);
            view->release();
        }
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        pump (100);
        if (library != nullptr)
            dlclose (library);
    }

    IPlugView* get() const noexcept { return view; }

    bool attach (unsigned long window)
    {
        attached = view != nullptr && view->attached ((void*) window, kPlatformTypeX11EmbedWindowID) == kResultOk;
        return attached;
    }

    void detach()
    {
        if (attached)
            view->removed();
        attached = false;
    }

private:
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IEditController* controller = nullptr;
    IPlugView* view = nullptr;
    Frame frame;
    bool attached = false;
};

// The host: one top-level window of its own, made with Xlib, holding the input focus; the
// editor's window lives inside it.
class XlibHost
{
public:
    explicit XlibHost (juce::Point<int> topLeft) : origin (topLeft), display (XOpenDisplay (nullptr)) {}

    ~XlibHost()
    {
        if (display == nullptr)
            return;
        if (window != 0)
            XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    bool ok() const noexcept { return display != nullptr; }

    void open (int width, int height)
    {
        XSetWindowAttributes attributes {};
        attributes.background_pixel = BlackPixel (display, DefaultScreen (display));
        attributes.event_mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask;
        window = XCreateWindow (display, DefaultRootWindow (display), origin.x, origin.y, (unsigned int) width,
                                (unsigned int) height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixel | CWEventMask, &attributes);
        XMapWindow (display, window);
        XSync (display, False);
        takeFocus();
    }

    void takeFocus()
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    void unmap()
    {
        XUnmapWindow (display, window);
        XSync (display, False);
    }

    // The user drags the host's window elsewhere: the editor's window inside it hears nothing.
    void moveWindow (juce::Point<int> topLeft)
    {
        XMoveWindow (display, window, topLeft.x, topLeft.y);
        XSync (display, False);
        origin = topLeft;
        pump (100);
    }

    void map()
    {
        XMapWindow (display, window);
        XSync (display, False);
        pump (300);
        takeFocus();
    }

    Window handle() const noexcept { return window; }

    Window focus() const
    {
        Window focused = None;
        int revert = 0;
        XGetInputFocus (display, &focused, &revert);
        return focused;
    }

    // As a window manager with click to focus does on a desktop: a press in the host's window (in
    // the editor too) first gives the host's window the focus, then goes on to the window under
    // the pointer. The editor hears of the press a moment after the focus has moved (the window
    // manager and the host's own event loop each take their time).
    void focusOnPress()
    {
        XGrabButton (display, AnyButton, AnyModifier, window, False, ButtonPressMask, GrabModeSync, GrabModeAsync, None, None);
        XSync (display, False);
        focusingOnPress = true;
    }

    void click (juce::Point<int> local, int holdMilliseconds = 80)
    {
        moveTo (local);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
        if (focusingOnPress)
            passPressOn();
        pump (holdMilliseconds);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
        pump (150);
    }

    void clickOnScreen (juce::Point<int> screen)
    {
        click (screen - origin);
    }

    void moveTo (juce::Point<int> local)
    {
        XTestFakeMotionEvent (display, DefaultScreen (display), origin.x + local.x, origin.y + local.y, CurrentTime);
        XSync (display, False);
        pump (60);
    }

    void key (KeySym symbol, bool shift = false)
    {
        const auto shiftCode = XKeysymToKeycode (display, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent (display, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, symbol), True, CurrentTime);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, symbol), False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent (display, shiftCode, False, CurrentTime);
        XSync (display, False);
        pump (100);
    }

    // Key presses the host's own window received since the last call.
    int takeKeyPresses()
    {
        int presses = 0;
        while (XPending (display) > 0)
        {
            XEvent event {};
            XNextEvent (display, &event);
            presses += (event.type == KeyPress && event.xkey.window == window) ? 1 : 0;
        }
        return presses;
    }

    // Top-level windows of other programs (the plug-in's menus and windows) that are mapped.
    std::set<Window> otherMappedTopLevels() const { return XTopLevels::mapped (display, window); }

    juce::Rectangle<int> screenBounds (Window other) const { return XTopLevels::bounds (display, other); }

    // The screen's pixels in an area, as the X server shows them.
    juce::Image grab (juce::Rectangle<int> area) const { return XTopLevels::screenPixels (display, area); }

    // Where the host's window lies on the screen: its top-left corner.
    juce::Point<int> origin;

private:
    // The press the grab of focusOnPress holds (the pointer waits meanwhile): the host takes the
    // focus and lets the press go on.
    void passPressOn()
    {
        for (int attempt = 0; attempt < 100 && pointerInWindow(); ++attempt)
        {
            XEvent press {};
            if (XCheckTypedWindowEvent (display, window, ButtonPress, &press))
            {
                takeFocus();
                pump (60);
                XAllowEvents (display, ReplayPointer, CurrentTime);
                XSync (display, False);
                return;
            }
            juce::Thread::sleep (2);
            XSync (display, False);
        }
    }

    bool pointerInWindow() const
    {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        return XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &x, &y, &mask) && child == window;
    }

    Display* display = nullptr;
    Window window = 0;
    bool focusingOnPress = false;
};

// A window manager for the display while it lives: it maps each top-level window when asked and
// puts it where its program asks, and notes what it is asked. Programs ask it for every change
// of place of their top-level windows (menus aside), even one that changes nothing. It answers
// on a thread of its own, so that windows appear as they would on a desktop.
class WindowManagerStandIn
{
public:
    WindowManagerStandIn() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        XSelectInput (display, DefaultRootWindow (display), SubstructureRedirectMask | SubstructureNotifyMask);
        XSync (display, False);
        answering = std::thread ([this] { answer(); });
    }

    ~WindowManagerStandIn()
    {
        stop = true;
        if (answering.joinable())
            answering.join();
        if (display != nullptr)
            XCloseDisplay (display);
    }

    struct Asked
    {
        std::vector<std::pair<Window, juce::Rectangle<int>>> windowsMade; // each top-level window made, and where
        std::set<Window> windowsShown;                                    // each one the program asked to map
        std::vector<juce::Rectangle<int>> places;  // every place asked for, before and after the map
        int placesAfterMap = 0;                     // places asked for once the window was mapped
    };

    // What it was asked since the last call, for the windows made since then.
    Asked take()
    {
        const std::scoped_lock lock (mutex);
        return std::exchange (asked, {});
    }

private:
    void answer()
    {
        std::set<Window> mapped;
        while (! stop)
        {
            pollfd fd { ConnectionNumber (display), POLLIN, 0 };
            poll (&fd, 1, 10);
            while (XPending (display) > 0)
            {
                XEvent event {};
                XNextEvent (display, &event);
                const std::scoped_lock lock (mutex);
                if (event.type == CreateNotify && ! event.xcreatewindow.override_redirect)
                {
                    const auto& made = event.xcreatewindow;
                    asked.windowsMade.push_back ({ made.window, { made.x, made.y, made.width, made.height } });
                }
                else if (event.type == MapRequest)
                {
                    mapped.insert (event.xmaprequest.window);
                    asked.windowsShown.insert (event.xmaprequest.window);
                    XMapWindow (display, event.xmaprequest.window);
                }
                else if (event.type == ConfigureRequest)
                {
                    auto& r = event.xconfigurerequest;
                    XWindowChanges changes { r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail };
                    XConfigureWindow (display, r.window, (unsigned int) r.value_mask, &changes);
                    asked.places.push_back ({ r.x, r.y, r.width, r.height });
                    asked.placesAfterMap += mapped.count (r.window) > 0 ? 1 : 0;
                }
                else if (event.type == DestroyNotify)
                {
                    mapped.erase (event.xdestroywindow.window);
                }
            }
            XFlush (display);
        }
    }

    Display* display = nullptr;
    std::atomic<bool> stop { false };
    std::mutex mutex;
    Asked asked;
    std::thread answering;
};

// Places in the editor at its own size (1050 x 242): the toolbar on top, the panel at two
// thirds below it.
const juce::Point<int> editorSize { 1050, 242 };
const juce::Point<int> inputKnob { 85, 79 }, voice1OffSwitch { 297, 123 }, panelBackground { 13, 224 },
    menuButton { 1039, 12 }, presetButton { 200, 12 }, saveAsButton { 482, 12 };
// The two buttons that open menus.
const juce::Rectangle<int> presetButtonArea { 47, 1, 400, 22 }, menuButtonArea { 1028, 1, 22, 22 };

// The screen's size. The connection stays open: a bare X server resets itself when its last
// client leaves, and refuses the next one meanwhile.
juce::Rectangle<int> screenArea()
{
    static Display* const display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    return { DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) };
}

// The host's top-left corner that puts the editor in the middle of the screen.
juce::Point<int> middleOf (juce::Rectangle<int> screen)
{
    return { (screen.getWidth() - editorSize.x) / 2, (screen.getHeight() - editorSize.y) / 2 };
}

// The plug-in loaded and its view attached to a plain Xlib host window that holds the focus,
// with its top-left corner at `topLeft` on the screen. The host's window reaches `strip` pixels
// below the editor: a place that is the host's alone.
struct ForeignSetup
{
    explicit ForeignSetup (int strip = 0, juce::Point<int> topLeft = { 30, 60 }) : host (topLeft)
    {
        instance = HostKit::loadPlugin (HostKit::bundlePath(), 48000.0, 256, error);
        if (instance == nullptr)
            return;
        if (! host.ok())
        {
            error = "no display";
            return;
        }
        view = std::make_unique<ForeignView> (*instance);
        if (view->get() == nullptr || view->get()->getSize (&size) != kResultOk)
        {
            error = "no view";
            return;
        }
        host.open (size.getWidth(), size.getHeight() + strip);
        if (! view->attach (host.handle()))
            error = "the view did not attach";
        pump (800);
    }

    juce::String error; // empty once all is in place
    std::unique_ptr<juce::AudioPluginInstance> instance;
    XlibHost host;
    std::unique_ptr<ForeignView> view;
    ViewRect size {};
};

// A window of the plug-in that appeared since `before` was taken (of the given width, if any).
Window newWindow (const XlibHost& host, const std::set<Window>& before, int width = 0)
{
    Window found = 0;
    pumpUntil ([&]
    {
        for (auto w : host.otherMappedTopLevels())
            if (before.count (w) == 0 && (width == 0 || host.screenBounds (w).getWidth() == width))
                found = w;
        return found != 0;
    }, 5000);
    return found;
}

// Clicks a button of the editor; returns the menu that opened, or 0 when none did.
Window openMenu (XlibHost& host, juce::Point<int> button)
{
    const auto before = host.otherMappedTopLevels();
    host.click (button);
    return newWindow (host, before);
}

// Waits until a window of the plug-in has gone; false when it stays.
bool closes (const XlibHost& host, Window window)
{
    return pumpUntil ([&] { return host.otherMappedTopLevels().count (window) == 0; }, 3000);
}

// True when a menu shows a highlighted row: a box in the palette's highlight colour.
bool showsAHighlightedRow (const XlibHost& host, Window menu)
{
    const auto pixels = host.grab (host.screenBounds (menu));
    int highlighted = 0;
    for (int y = 0; y < pixels.getHeight(); ++y)
        for (int x = 0; x < pixels.getWidth(); ++x)
            highlighted += pixels.getPixelAt (x, y) == juce::Colour (0xff282828) ? 1 : 0;
    return highlighted > 2000;
}

// Opens the main menu and chooses its last item, "About"; returns the About window.
Window openAbout (XlibHost& host)
{
    const auto before = host.otherMappedTopLevels();
    host.click (menuButton);
    const auto menu = newWindow (host, before);
    if (menu == 0)
        return 0;
    const auto bounds = host.screenBounds (menu);
    host.clickOnScreen ({ bounds.getCentreX(), bounds.getBottom() - 10 });
    return newWindow (host, before, 440);
}

} // namespace

TEST (EditorHostForeign, TheHostKeepsTheKeyboardAndTheNameEntryHasIt)
{
    const TestHome::Scoped home;
    ForeignSetup setup;
    ASSERT_TRUE (setup.error.isEmpty()) << setup.error;
    auto& host = setup.host;
    auto* off1 = HostKit::findParameter (*setup.instance, "off1");
    ASSERT_NE (off1, nullptr);
    ASSERT_EQ (host.focus(), host.handle());
    host.takeKeyPresses();

    // A click on a knob, on a switch, on the panel's background: the host keeps the focus, and
    // Space typed with the pointer still over the editor reaches it.
    const auto offBefore = off1->getValue();
    int step = 0;
    for (const auto place : { inputKnob, voice1OffSwitch, panelBackground, voice1OffSwitch })
    {
        SCOPED_TRACE (step++);
        host.click (place);
        EXPECT_EQ (host.focus(), host.handle());
        host.key (XK_space);
        EXPECT_TRUE (pumpUntil ([&] { return host.takeKeyPresses() > 0; }, 2000)) << "Space did not reach the host";
    }
    // The switch was clicked twice and no key switched it.
    EXPECT_EQ (off1->getValue(), offBefore);

    // The main menu's last item, "About".
    const auto about = openAbout (host);
    ASSERT_NE (about, 0u) << "no About window";

    // The About window answers Return while it is open; closing it with its Ok button gives the
    // keyboard back to the host.
    const auto aboutBounds = host.screenBounds (about);
    host.clickOnScreen ({ aboutBounds.getCentreX(), aboutBounds.getY() + 310 });
    EXPECT_TRUE (pumpUntil ([&] { return host.otherMappedTopLevels().count (about) == 0; })) << "About did not close";
    EXPECT_TRUE (pumpUntil ([&] { return host.focus() == host.handle(); }, 2000));
    host.takeKeyPresses();

    // Right after a main-menu choice, Save as: the typed name lands in the entry, Return saves
    // it, and the host has the keyboard again.
    host.click (saveAsButton);
    for (const auto symbol : { XK_Q, XK_z })
        host.key (symbol, symbol == XK_Q);
    host.key (XK_Return);
    // The entry opens with "New preset"; typing goes after it (or over it, when selected).
    const auto saved = [&]
    {
        return home.presetsFolder().getChildFile ("New presetQz.preset").existsAsFile()
               || home.presetsFolder().getChildFile ("Qz.preset").existsAsFile();
    };
    EXPECT_TRUE (pumpUntil (saved, 5000)) << "the typed name was not saved";
    EXPECT_EQ (host.takeKeyPresses(), 0) << "keys meant for the name reached the host";
    EXPECT_TRUE (pumpUntil ([&] { return host.focus() == host.handle(); }, 2000));
    host.key (XK_space);
    EXPECT_TRUE (pumpUntil ([&] { return host.takeKeyPresses() > 0; }, 2000));

    // The About window again; the host hides its window: the About window goes with it.
    const auto secondAbout = openAbout (host);
    ASSERT_NE (secondAbout, 0u) << "no About window";
    host.unmap();
    EXPECT_TRUE (pumpUntil ([&] { return host.otherMappedTopLevels().count (secondAbout) == 0; }, 3000))
        << "the About window stayed on the screen";

    // Shown again, the About window once more; the host detaches the view: it goes too.
    host.map();
    const auto thirdAbout = openAbout (host);
    ASSERT_NE (thirdAbout, 0u) << "no About window";
    setup.view->detach();
    EXPECT_TRUE (pumpUntil ([&] { return host.otherMappedTopLevels().count (thirdAbout) == 0; }, 3000))
        << "the About window stayed on the screen";
}

// While a menu is open it has the keyboard, as desktop menus have: Space stays with it, Down and
// Return choose (Right opens the "User" sub-menu), and Escape or a click in the host's own
// window closes it with nothing chosen. However it closes, the host then has the keyboard back.
TEST (EditorHostForeign, OpenMenusHaveTheKeyboardAndGiveItBack)
{
    const TestHome::Scoped home;
    // A user preset for the "User" sub-menu.
    ASSERT_TRUE (home.presetsFolder().createDirectory());
    ASSERT_TRUE (home.presetsFolder().getChildFile ("Mine.preset").replaceWithText ("{\"presetName\": \"Mine\"}"));

    constexpr int strip = 40;
    ForeignSetup setup (strip);
    ASSERT_TRUE (setup.error.isEmpty()) << setup.error;
    auto& host = setup.host;
    const auto currentPreset = [&] { return pluginJson (*setup.instance)["presetName"].toString(); };
    const juce::Point<int> hostsOwn { 700, setup.size.getHeight() + strip / 2 };

    const auto hostHasTheKeyboard = [&]
    {
        EXPECT_TRUE (pumpUntil ([&] { return host.focus() == host.handle(); }, 2000)) << "the host lost the focus";
        host.takeKeyPresses();
        host.key (XK_space);
        EXPECT_TRUE (pumpUntil ([&] { return host.takeKeyPresses() > 0; }, 2000)) << "Space did not reach the host";
    };
    const auto editorWidth = [&]
    {
        ViewRect size {};
        setup.view->get()->getSize (&size);
        return size.getWidth();
    };

    for (const auto& [name, button] : { std::pair { "preset menu", presetButton }, std::pair { "main menu", menuButton } })
    {
        for (const bool byEscape : { true, false })
        {
            SCOPED_TRACE (juce::String (name) + (byEscape ? ", Escape" : ", a click in the host's window"));
            const auto menu = openMenu (host, button);
            ASSERT_NE (menu, 0u) << "no menu opened";
            ASSERT_FALSE (host.screenBounds (menu).contains (host.origin + hostsOwn));

            // Off the menu, so that Space finds no item to choose.
            host.moveTo (hostsOwn);
            host.takeKeyPresses();
            host.key (XK_space);
            pump (200);
            EXPECT_EQ (host.takeKeyPresses(), 0) << "Space reached the host while the menu was open";
            EXPECT_EQ (host.otherMappedTopLevels().count (menu), 1u) << "Space closed the menu";

            if (byEscape)
                host.key (XK_Escape);
            else
                host.click (hostsOwn, 300);
            EXPECT_TRUE (closes (host, menu)) << "the menu stayed open";
            hostHasTheKeyboard();
        }
    }
    // Nothing was chosen.
    EXPECT_EQ (currentPreset(), "default");
    EXPECT_EQ (editorWidth(), setup.size.getWidth());

    struct Choice
    {
        const char* what;
        juce::Point<int> button;
        std::vector<KeySym> keys;
        std::function<bool()> chosen;
    };
    const Choice choices[] {
        // Below "User" and the separator: "default", then the factory presets.
        { "the first factory preset", presetButton, { XK_Down, XK_Down, XK_Down, XK_Return },
          [&] { return currentPreset() == "Micro-pitch - '86 Sunset"; } },
        { "the user preset", presetButton, { XK_Down, XK_Right, XK_Return }, [&] { return currentPreset() == "Mine"; } },
        // "Resize" above "75%" takes no selection.
        { "125%", menuButton, { XK_Down, XK_Down, XK_Down, XK_Return },
          [&] { return std::abs (editorWidth() - juce::roundToInt (setup.size.getWidth() * 1.25)) <= 1; } },
    };
    for (const auto& choice : choices)
    {
        SCOPED_TRACE (choice.what);
        const auto menu = openMenu (host, choice.button);
        ASSERT_NE (menu, 0u) << "no menu opened";
        for (const auto key : choice.keys)
            host.key (key);
        EXPECT_TRUE (pumpUntil (choice.chosen, 3000)) << "not chosen";
        EXPECT_TRUE (closes (host, menu)) << "the menu stayed open";
        hostHasTheKeyboard();
    }

    // The host takes the editor away while a menu is open (the preset button is still under
    // the same point at 125 %): the menu goes with it and the host has the keyboard.
    const auto menu = openMenu (host, presetButton);
    ASSERT_NE (menu, 0u) << "no menu opened";
    setup.view->detach();
    EXPECT_TRUE (closes (host, menu)) << "the menu stayed open";
    hostHasTheKeyboard();
}

// Each menu opens beside its button, wherever the editor's window lies on the screen, and
// never over it: a second click on the button must find the button. The preset menu (45 rows,
// 938 pixels) fits neither below nor above the button of an editor in the middle of a
// 1080-pixel screen: it keeps to the side with more room, no taller than that room, and
// scrolls. Its last item is then out of the window's first view; Up reaches it, shows it and
// Return chooses it.
TEST (EditorHostForeign, MenusOpenBesideTheirButtons)
{
    const TestHome::Scoped home;
    const auto screen = screenArea();
    const std::pair<const char*, juce::Point<int>> placements[] {
        { "in the middle of the screen", middleOf (screen) },
        { "at the top of the screen", { middleOf (screen).x, 0 } },
        { "at the bottom of the screen", { middleOf (screen).x, screen.getHeight() - editorSize.y } },
    };

    for (const auto& [where, topLeft] : placements)
    {
        ForeignSetup setup (0, topLeft);
        ASSERT_TRUE (setup.error.isEmpty()) << setup.error;
        auto& host = setup.host;
        const auto currentPreset = [&] { return pluginJson (*setup.instance)["presetName"].toString(); };

        for (const auto& [name, button] : { std::pair { "preset menu", presetButtonArea }, std::pair { "main menu", menuButtonArea } })
        {
            SCOPED_TRACE (juce::String (name) + ", the editor " + where);
            const auto menu = openMenu (host, button.getCentre());
            ASSERT_NE (menu, 0u) << "no menu opened";
            const auto bounds = host.screenBounds (menu);
            const auto buttonBounds = button + host.origin;
            EXPECT_FALSE (bounds.intersects (buttonBounds))
                << "the menu at " << bounds.toString() << " covers its button at " << buttonBounds.toString();
            EXPECT_TRUE (screen.contains (bounds)) << "the menu at " << bounds.toString() << " leaves the screen";

            if (button == presetButtonArea)
            {
                EXPECT_EQ (bounds.getWidth(), 400);
            }

            if (button == menuButtonArea)
            {
                host.key (XK_Escape);
                EXPECT_TRUE (closes (host, menu)) << "the menu stayed open";
                continue;
            }

            host.key (XK_Up);
            EXPECT_TRUE (pumpUntil ([&] { return showsAHighlightedRow (host, menu); }, 3000))
                << "the last preset is not shown highlighted";
            host.key (XK_Return);
            EXPECT_TRUE (pumpUntil ([&] { return currentPreset() == "FX - Zero Gravity Drops"; }, 3000))
                << "Up and Return chose " << currentPreset();
            EXPECT_TRUE (closes (host, menu)) << "the menu stayed open";
        }
    }
}

// A second click on the button of an open menu closes the menu and does nothing else, as on
// any desktop: nothing is chosen and no menu opens again. The click after that opens it.
TEST (EditorHostForeign, ASecondClickOnAMenusButtonClosesIt)
{
    const TestHome::Scoped home;
    ForeignSetup setup (0, middleOf (screenArea()));
    ASSERT_TRUE (setup.error.isEmpty()) << setup.error;
    auto& host = setup.host;
    host.focusOnPress();
    const auto currentPreset = [&] { return pluginJson (*setup.instance)["presetName"].toString(); };
    const auto before = host.otherMappedTopLevels();

    for (const auto& [name, button] : { std::pair { "preset menu", presetButton }, std::pair { "main menu", menuButton } })
    {
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE (juce::String (name) + ", round " + juce::String (round));
            const auto menu = openMenu (host, button);
            ASSERT_NE (menu, 0u) << "no menu opened";
            host.click (button);
            EXPECT_TRUE (closes (host, menu)) << "the menu stayed open";
            // A menu the click set going would show well within this time.
            pump (600);
            EXPECT_EQ (host.otherMappedTopLevels(), before) << "a menu opened again";
            EXPECT_EQ (currentPreset(), "default");
            // A menu that opened again goes, for the next round.
            for (auto w : host.otherMappedTopLevels())
                if (before.count (w) == 0)
                {
                    host.key (XK_Escape);
                    closes (host, w);
                }
        }
    }
    EXPECT_EQ (currentPreset(), "default");
}

// The About window opens centred on the editor every time, also after the host's window has
// been moved (the editor's own window hears nothing of that). On a desktop a window manager
// frames a window once it is shown, and a place the program asks for then may be one it read
// back while the frame still lay in the screen's corner: the program makes one window for
// About, and asks for no place but the centred one, and none once the window is shown.
TEST (EditorHostForeign, AboutOpensCentredOnTheEditor)
{
    const TestHome::Scoped home;
    const auto screen = screenArea();
    ForeignSetup setup (0, middleOf (screen));
    ASSERT_TRUE (setup.error.isEmpty()) << setup.error;
    auto& host = setup.host;
    WindowManagerStandIn windowManager;

    const juce::Point<int> places[] { middleOf (screen), { 100, 300 },
                                      { screen.getWidth() - editorSize.x - 100, screen.getHeight() - editorSize.y - 300 },
                                      middleOf (screen) };
    int opening = 0;
    for (const auto place : places)
    {
        host.moveWindow (place);
        for (int i = 0; i < 5; ++i)
        {
            SCOPED_TRACE ("opening " + juce::String (opening++) + ", the editor at " + place.toString());
            windowManager.take();
            const auto about = openAbout (host);
            ASSERT_NE (about, 0u) << "no About window";
            const auto bounds = host.screenBounds (about);
            const auto editorCentre = host.origin + editorSize / 2;
            EXPECT_LE (bounds.getCentre().getDistanceFrom (editorCentre), 1)
                << "About at " << bounds.toString() << ", the editor's centre at " << editorCentre.toString();

            // Once About has painted (its background), whatever its first paint asks has been asked.
            EXPECT_TRUE (pumpUntil ([&] { return host.grab (bounds).getPixelAt (30, 300) == juce::Colour (0xff121212); }, 3000));
            const auto asked = windowManager.take();
            // One window shown, About's own: made once, not made again on its way. (A window that
            // is never shown, such as the one a framework makes for its messages, is no concern;
            // nor is a second request to map About, made before the first was answered.)
            juce::StringArray made;
            for (const auto& [window, where] : asked.windowsMade)
                made.add (juce::String::toHexString ((juce::int64) window) + " at " + where.toString());
            EXPECT_EQ (asked.windowsShown, std::set<Window> { about }) << "windows made meanwhile: " << made.joinIntoString ("; ");
            EXPECT_TRUE (std::any_of (asked.windowsMade.begin(), asked.windowsMade.end(), [&] (const auto& m) { return m.first == about; }))
                << "About's window was not made for this opening";
            EXPECT_EQ (asked.placesAfterMap, 0) << "places asked for About once it was shown";
            for (const auto& given : asked.places)
                EXPECT_TRUE (given == bounds) << "About was asked to be at " << given.toString() << " on its way to " << bounds.toString();

            host.clickOnScreen ({ bounds.getCentreX(), bounds.getY() + 310 }); // Ok
            EXPECT_TRUE (closes (host, about)) << "About did not close";
        }
    }
}
