// The editor of the built module, opened as a DAW opens it: through JUCE's VST3 hosting,
// createEditorIfNeeded, and a host window on the (virtual) display.

#include "HostKit.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cmath>

namespace
{
constexpr int editorWidth = 1050;
constexpr int editorHeight = 242;

std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::String error;
    auto instance = HostKit::loadPlugin (HostKit::bundlePath(), 48000.0, 256, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Pumps until the condition holds or the time is up.
template <typename Condition>
bool pumpUntil (Condition condition, int milliseconds = 3000)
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

// What a DAW does with the editor it gets: puts it in a window of its own at a place on the
// screen, shows it, and deletes it when the user closes the window.
class HostWindow
{
public:
    HostWindow (juce::AudioPluginInstance& instance, juce::Point<int> position)
        : editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (position);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pump (300);
    }

    ~HostWindow() { close(); }

    void close()
    {
        if (editor == nullptr)
            return;
        auto* processor = editor->getAudioProcessor();
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        pump (100);
    }

    juce::AudioProcessorEditor* get() const noexcept { return editor.get(); }
    juce::Rectangle<int> screenBounds() const { return editor->getScreenBounds(); }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Synthesised pointer and key input on the X server, as the user's hand would give it: the
// plug-in's window belongs to the module's own copy of the framework, out of the host's reach.
class XInput
{
public:
    XInput() : display (XOpenDisplay (nullptr)) {}
    ~XInput()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool ok() const noexcept { return display != nullptr; }

    // Press and release the left button at a screen position. The server sends the events to
    // the window under the pointer, which is what a real click does.
    void click (juce::Point<int> screen)
    {
        moveTo (screen);
        sendButton (screen, true);
        sendButton (screen, false);
    }

    void moveTo (juce::Point<int> screen)
    {
        XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, screen.x, screen.y);
        XSync (display, False);
        pump (60);
    }

    void key (KeySym symbol)
    {
        auto target = windowUnderPointer();
        for (const bool press : { true, false })
        {
            XEvent event {};
            event.xkey.type = press ? KeyPress : KeyRelease;
            event.xkey.display = display;
            event.xkey.window = focusWindow (target);
            event.xkey.root = DefaultRootWindow (display);
            event.xkey.time = CurrentTime;
            event.xkey.same_screen = True;
            event.xkey.keycode = XKeysymToKeycode (display, symbol);
            XSendEvent (display, event.xkey.window, True, press ? KeyPressMask : KeyReleaseMask, &event);
        }
        XSync (display, False);
        pump (100);
    }

private:
    Window focusWindow (Window fallback)
    {
        Window focus = None;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);
        return focus > PointerRoot ? focus : fallback;
    }

    // The deepest window under the pointer, and the pointer's position inside it.
    Window windowUnderPointer (int* x = nullptr, int* y = nullptr)
    {
        Window root = DefaultRootWindow (display), child = None, current = root;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;
        for (;;)
        {
            if (! XQueryPointer (display, current, &root, &child, &rootX, &rootY, &winX, &winY, &mask) || child == None)
                break;
            current = child;
        }
        if (x != nullptr)
            *x = winX;
        if (y != nullptr)
            *y = winY;
        return current;
    }

    void sendButton (juce::Point<int> screen, bool press)
    {
        int x = 0, y = 0;
        const auto target = windowUnderPointer (&x, &y);
        XEvent event {};
        event.xbutton.type = press ? ButtonPress : ButtonRelease;
        event.xbutton.display = display;
        event.xbutton.window = target;
        event.xbutton.root = DefaultRootWindow (display);
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.x_root = screen.x;
        event.xbutton.y_root = screen.y;
        event.xbutton.button = Button1;
        event.xbutton.state = press ? 0 : Button1Mask;
        event.xbutton.same_screen = True;
        XSendEvent (display, target, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
        XSync (display, False);
        pump (80);
    }

    Display* display = nullptr;
};

// The settings file the module reads when an instance is created, in the test's home.
void writeSettings (const TestHome::Scoped& home, const juce::String& json)
{
    auto file = home.home().getChildFile (".config/Quillbeck/Morvalent/Morvalent.cfg");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (json));
}

juce::String readSettings (const TestHome::Scoped& home)
{
    return home.home().getChildFile (".config/Quillbeck/Morvalent/Morvalent.cfg").loadFileAsString();
}

// A toolbar button's centre on the screen, from its place in the toolbar (scale 1).
juce::Point<int> toolbarPoint (const HostWindow& window, int x, float scale = 1.0f)
{
    const auto b = window.screenBounds();
    return { b.getX() + (int) std::lround ((float) (x + 11) * scale), b.getY() + (int) std::lround (12.0f * scale) };
}

int scaled (int logical, float scale) { return juce::roundToInt ((float) logical * scale); }
} // namespace

TEST (EditorHost, OpensAtTheEditorsOwnSize)
{
    const TestHome::Scoped home;
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    HostWindow window (*instance, { 40, 40 });
    ASSERT_NE (window.get(), nullptr);
    EXPECT_EQ (window.get()->getWidth(), editorWidth);
    EXPECT_EQ (window.get()->getHeight(), editorHeight);
    EXPECT_FALSE (window.get()->isResizable());

    // Closing and opening again gives the same window.
    window.close();
    HostWindow again (*instance, { 40, 40 });
    ASSERT_NE (again.get(), nullptr);
    EXPECT_EQ (again.get()->getWidth(), editorWidth);
    EXPECT_EQ (again.get()->getHeight(), editorHeight);
}

// Two instances in one host process share the framework's desktop scale: the second editor
// opens with the saved scale of 125 %, and the first one, already open, follows it.
TEST (EditorHost, TwoEditorsShareTheDesktopScale)
{
    const TestHome::Scoped home;
    auto first = load();
    ASSERT_NE (first, nullptr);
    HostWindow one (*first, { 10, 10 });
    ASSERT_NE (one.get(), nullptr);
    EXPECT_EQ (one.get()->getWidth(), editorWidth);

    writeSettings (home, "{\"Scale\": \"1.25\"}");
    auto second = load();
    ASSERT_NE (second, nullptr);
    HostWindow two (*second, { 10, 400 });
    ASSERT_NE (two.get(), nullptr);

    const auto width = scaled (editorWidth, 1.25f), height = scaled (editorHeight, 1.25f);
    EXPECT_NEAR (two.get()->getWidth(), width, 1);
    EXPECT_NEAR (two.get()->getHeight(), height, 1);
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (one.get()->getWidth() - width) <= 1; }))
        << one.get()->getWidth() << " x " << one.get()->getHeight();
    EXPECT_NEAR (one.get()->getHeight(), height, 1);

    // Resize 100 % from the first editor's main menu brings both back; the choice is saved.
    XInput input;
    ASSERT_TRUE (input.ok());
    input.click (toolbarPoint (one, editorWidth - 22, 1.25f));
    pump (300);
    input.key (XK_Down); // "75%" (the "Resize" header above it takes no selection)
    input.key (XK_Down); // "100%"
    input.key (XK_Return);
    EXPECT_TRUE (pumpUntil ([&] { return one.get()->getWidth() == editorWidth && two.get()->getWidth() == editorWidth; }))
        << one.get()->getWidth() << ", " << two.get()->getWidth();
    EXPECT_EQ (one.get()->getHeight(), editorHeight);
    EXPECT_EQ (two.get()->getHeight(), editorHeight);

    one.close();
    first.reset();
    EXPECT_TRUE (readSettings (home).contains ("\"Scale\": \"1.0\"")) << readSettings (home);
}
