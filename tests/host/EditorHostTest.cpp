// The editor of the built module, opened as a DAW opens it: through JUCE's VST3 hosting,
// createEditorIfNeeded, and a host window on the (virtual) display.

#include "HostKit.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "XTopLevels.h"

#include <cmath>
#include <set>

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
        // A DAW's window has the keyboard (there is no window manager here to give it).
        if (auto* peer = editor->getPeer())
            peer->grabFocus();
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
// plug-in's window belongs to the module's own copy of JUCE, out of the host's reach.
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

    // Mapped top-level windows (a menu appears as one).
    std::set<Window> mappedTopLevels() const { return XTopLevels::mapped (display); }

    Window focus() const
    {
        Window focused = None;
        int revert = 0;
        XGetInputFocus (display, &focused, &revert);
        return focused;
    }

private:
    Window focusWindow (Window fallback) const
    {
        const auto focused = focus();
        return focused > PointerRoot ? focused : fallback;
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

// The screen's pixels in an area, as the X server shows them.
juce::Image grabScreen (juce::Rectangle<int> area)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    auto result = XTopLevels::screenPixels (display, area);
    XCloseDisplay (display);
    return result;
}

// How many clearly green pixels a toolbar button shows: the active slot's letter is green.
int greenPixelsOfButton (const HostWindow& window, int x)
{
    const auto b = window.screenBounds();
    const auto image = grabScreen ({ b.getX() + x, b.getY() + 1, 22, 22 });
    int green = 0;
    for (int py = 0; py < image.getHeight(); ++py)
        for (int px = 0; px < image.getWidth(); ++px)
        {
            const auto c = image.getPixelAt (px, py);
            green += (c.getGreen() > c.getRed() + 60 && c.getGreen() > c.getBlue() + 60) ? 1 : 0;
        }
    return green;
}

// Pixels that differ between two grabs of the same area: a menu or a box over the window.
int changedPixels (const juce::Image& a, const juce::Image& b)
{
    int changed = 0;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
            changed += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return changed;
}

// Waits until the plug-in has drawn its window: the panel's middle row shows many colours.
void waitUntilDrawn (const HostWindow& window)
{
    const auto b = window.screenBounds();
    EXPECT_TRUE (pumpUntil ([&]
                            {
                                const auto row = grabScreen ({ b.getX(), b.getCentreY(), b.getWidth(), 1 });
                                std::set<juce::uint32> colours;
                                for (int x = 0; x < row.getWidth(); ++x)
                                    colours.insert (row.getPixelAt (x, 0).getARGB());
                                return colours.size() > 20;
                            }))
        << "the editor never drew";
}

// Clicks a toolbar button and waits until at least this many pixels of the window changed (a
// menu, a box or the name field appeared); false when nothing did.
bool clickAndWaitForChange (XInput& input, const HostWindow& window, int x, int pixels = 2000)
{
    waitUntilDrawn (window);
    const auto before = grabScreen (window.screenBounds());
    input.click (toolbarPoint (window, x));
    return pumpUntil ([&] { return changedPixels (before, grabScreen (window.screenBounds())) > pixels; });
}

juce::File userPresetFile (const TestHome::Scoped& home, const juce::String& name)
{
    return home.presetsFolder().getChildFile (name + ".preset");
}

// Toolbar x positions for a 1050-wide editor.
constexpr int presetButtonX = 47, saveAsButtonX = 471, deleteButtonX = 494, slotAButtonX = 627, slotBButtonX = 671,
              menuButtonX = editorWidth - 22;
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

// Two instances in one host process share JUCE's desktop scale: the second editor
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
    // The open menu has the keyboard: "100%" is chosen with it, and the host's window has the
    // keyboard back afterwards.
    const auto hostFocus = input.focus();
    const auto before = input.mappedTopLevels();
    input.click (toolbarPoint (one, menuButtonX, 1.25f));
    Window menu = 0;
    ASSERT_TRUE (pumpUntil ([&]
    {
        for (auto w : input.mappedTopLevels())
            if (before.count (w) == 0)
                menu = w;
        return menu != 0;
    })) << "no menu opened";
    input.key (XK_Down); // "75%" (the "Resize" header above it takes no selection)
    input.key (XK_Down); // "100%"
    input.key (XK_Return);
    EXPECT_TRUE (pumpUntil ([&] { return one.get()->getWidth() == editorWidth && two.get()->getWidth() == editorWidth; }))
        << one.get()->getWidth() << ", " << two.get()->getWidth();
    EXPECT_EQ (one.get()->getHeight(), editorHeight);
    EXPECT_EQ (two.get()->getHeight(), editorHeight);
    EXPECT_EQ (input.focus(), hostFocus);

    // Right after the menu choice, Save as takes a name: Return saves it.
    ASSERT_TRUE (clickAndWaitForChange (input, one, saveAsButtonX, 300)) << "no name entry";
    input.key (XK_Return);
    EXPECT_TRUE (pumpUntil ([&] { return userPresetFile (home, "New preset").existsAsFile(); }))
        << "the name entry did not take the keyboard after a menu choice";

    one.close();
    first.reset();
    EXPECT_TRUE (readSettings (home).contains ("\"Scale\": \"1.0\"")) << readSettings (home);
}

// The host closes the window while the main menu or the preset menu is open: the menu goes
// with it, and keys that would have chosen an item reach nothing.
TEST (EditorHost, ClosingWithAMenuOpen)
{
    const TestHome::Scoped home;
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto* program = HostKit::findParameterByName (*instance, "Program");
    ASSERT_NE (program, nullptr);
    const auto programBefore = program->getValue();

    XInput input;
    ASSERT_TRUE (input.ok());
    for (const int button : { menuButtonX, presetButtonX })
    {
        auto window = std::make_unique<HostWindow> (*instance, juce::Point<int> { 20, 20 });
        ASSERT_NE (window->get(), nullptr);
        EXPECT_TRUE (clickAndWaitForChange (input, *window, button)) << "no menu opened";
        window.reset();
        pump (300);
        // Keys that would pick "75%" or a factory preset from a menu left behind.
        input.key (XK_Down);
        input.key (XK_Down);
        input.key (XK_Down);
        input.key (XK_Return);
        pump (200);
    }
    EXPECT_EQ (program->getValue(), programBefore);

    HostWindow again (*instance, { 20, 20 });
    ASSERT_NE (again.get(), nullptr);
    EXPECT_EQ (again.get()->getWidth(), editorWidth); // no Resize item ran
    EXPECT_EQ (again.get()->getHeight(), editorHeight);
}

// The host closes the window while the box asking to delete a user preset is open: the box
// goes with it, and the preset stays.
TEST (EditorHost, ClosingWithTheDeleteBoxOpen)
{
    const TestHome::Scoped home;
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    XInput input;
    ASSERT_TRUE (input.ok());

    auto window = std::make_unique<HostWindow> (*instance, juce::Point<int> { 20, 20 });
    ASSERT_NE (window->get(), nullptr);

    // Save as: the name field starts with "New preset"; Return saves it as a user preset.
    ASSERT_TRUE (clickAndWaitForChange (input, *window, saveAsButtonX, 300)) << "no name entry";
    input.key (XK_Return);
    ASSERT_TRUE (pumpUntil ([&] { return userPresetFile (home, "New preset").existsAsFile(); }))
        << "the name entry did not save a preset";

    ASSERT_TRUE (clickAndWaitForChange (input, *window, deleteButtonX)) << "no box opened";
    window.reset();
    pump (300);
    input.key (XK_Return); // "Delete" on a box left behind
    pump (300);
    EXPECT_TRUE (userPresetFile (home, "New preset").existsAsFile());

    HostWindow again (*instance, { 20, 20 });
    ASSERT_NE (again.get(), nullptr);
    EXPECT_EQ (again.get()->getWidth(), editorWidth);
}

// A window opened again while slot B is the current comparison slot shows B as the active one.
TEST (EditorHost, ReopeningWithSlotBCurrent)
{
    const TestHome::Scoped home;
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    XInput input;
    ASSERT_TRUE (input.ok());

    auto window = std::make_unique<HostWindow> (*instance, juce::Point<int> { 20, 20 });
    ASSERT_NE (window->get(), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return greenPixelsOfButton (*window, slotAButtonX) > 10; }));
    EXPECT_EQ (greenPixelsOfButton (*window, slotBButtonX), 0);

    input.click (toolbarPoint (*window, slotBButtonX));
    input.moveTo ({ 1500, 900 }); // a button under the pointer shows its hover colour instead
    EXPECT_TRUE (pumpUntil ([&] { return greenPixelsOfButton (*window, slotBButtonX) > 10; }));
    EXPECT_EQ (greenPixelsOfButton (*window, slotAButtonX), 0);
    window.reset();
    pump (200);

    HostWindow again (*instance, { 20, 20 });
    ASSERT_NE (again.get(), nullptr);
    EXPECT_EQ (again.get()->getWidth(), editorWidth);
    EXPECT_EQ (again.get()->getHeight(), editorHeight);
    EXPECT_TRUE (pumpUntil ([&] { return greenPixelsOfButton (again, slotBButtonX) > 10; }));
    EXPECT_EQ (greenPixelsOfButton (again, slotAButtonX), 0);
}
