#include "FakeOpener.h"
#include "XKeyInput.h"

#include "editor/AboutWindow.h"
#include "editor/PluginEditor.h"
#include "engine/MultiPitchShifterAudioProcessor.h"
#include "editor/MainLookAndFeel.h"
#include "editor/Palette.h"
#include "online/ProductInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>


namespace
{
void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The About window as the editor opens it, with the program's look-and-feel as the default
// (the editor installs it). `closed` counts the on-close calls.
class AboutWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }

    void TearDown() override
    {
        delete window.getComponent();
        pump();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    AboutWindow& open()
    {
        auto* w = new AboutWindow ([this] { ++closed; });
        window = w;
        w->addToDesktop();
        w->setTopLeftPosition (200, 200);
        w->setVisible (true);
        pump (50);
        return *w;
    }

    // A press, a drag by `by` and a release, as the window system delivers them.
    void drag (juce::Point<int> from, juce::Point<int> by)
    {
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto t = juce::Time::currentTimeMillis();
        // The dragger reads the pointer's screen position, so the real pointer goes along.
        const auto send = [&] (juce::Point<int> at, juce::ModifierKeys mods, juce::int64 when)
        {
            juce::Desktop::setMousePosition (window->localPointToGlobal (at));
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, when);
        };
        const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
        send (from, {}, t);
        send (from, down, t + 1);
        send (from + by, down, t + 2);
        send (from + by, {}, t + 3);
        pump (20);
    }

    // The Return key pressed and released on the window, through the X server.
    void pressReturn()
    {
        ASSERT_TRUE (XKeyInput::sendReturn ((unsigned long) (juce::pointer_sized_uint) window->getWindowHandle()));
        pump (150);
    }

    MainLookAndFeel lookAndFeel;
    juce::Component::SafePointer<AboutWindow> window;
    int closed = 0;
};
} // namespace

TEST_F (AboutWindowTest, LayoutOfLogosNameNoticeAndOk)
{
    auto& w = open();
    EXPECT_EQ (w.getWidth(), 440);
    EXPECT_EQ (w.getHeight(), 340);
    EXPECT_TRUE (w.isAlwaysOnTop());
    EXPECT_TRUE (w.isOnDesktop());
    EXPECT_NE (w.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasDropShadow, 0);
    EXPECT_EQ (w.getName(), "About");

    auto& ok = w.getOkButton();
    EXPECT_EQ (ok.getButtonText(), "Ok");
    const int okWidth = lookAndFeel.getTextButtonWidthToFitText (ok, 30);
    EXPECT_EQ (ok.getBounds(), juce::Rectangle<int> (220 - okWidth / 2, 295, okWidth, 30));
    EXPECT_TRUE (ok.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (ok.getExplicitFocusOrder(), 1);
    EXPECT_FALSE (ok.getMouseClickGrabsKeyboardFocus());

    EXPECT_EQ (w.getProductLogo().getBounds(), juce::Rectangle<int> (102, 20, 236, 72));
    EXPECT_EQ (w.getProductLogo().getImage().getWidth(), 355);
    EXPECT_EQ (w.getWebsiteButton().getBounds(), juce::Rectangle<int> (172, 251, 96, 25));
    EXPECT_EQ (w.getNoticeLabel().getBounds(), juce::Rectangle<int> (10, 229, 420, 18));
    EXPECT_EQ (w.getNameLabel().getBounds(), juce::Rectangle<int> (20, 92, 400, 153));

    EXPECT_EQ (w.getNameLabel().getText(), "Morvalent v1.0.1\n\n");
    EXPECT_TRUE (w.getNoticeLabel().getText().contains (ProductInfo::makerName()));
    EXPECT_EQ (w.getNoticeLabel().getJustificationType(), juce::Justification::centredBottom);
    EXPECT_EQ (w.getNameLabel().getJustificationType(), juce::Justification::centred);

    // Front to back: name label, notice, maker's logo, product logo, Ok.
    const juce::Component* expectedOrder[] { &ok, &w.getProductLogo(), &w.getWebsiteButton(), &w.getNoticeLabel(), &w.getNameLabel() };
    ASSERT_EQ (w.getNumChildComponents(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (w.getChildComponent (i), expectedOrder[i]) << i;

    // The maker's logo is white, blue under the mouse and orange while pressed.
    auto& site = w.getWebsiteButton();
    EXPECT_EQ (site.getNormalImage().getWidth(), 192);
    const auto pixelAt = [&] (juce::Button::ButtonState state)
    {
        site.setState (state);
        const auto snapshot = site.createComponentSnapshot (site.getLocalBounds());
        // The brightest pixel is one of the logo's opaque ones.
        juce::Colour brightest;
        for (int y = 0; y < snapshot.getHeight(); ++y)
            for (int x = 0; x < snapshot.getWidth(); ++x)
                if (const auto c = snapshot.getPixelAt (x, y); c.getAlpha() == 255 && c.getPerceivedBrightness() > brightest.getPerceivedBrightness())
                    brightest = c;
        return brightest;
    };
    EXPECT_EQ (pixelAt (juce::Button::buttonNormal), juce::Colours::white);
    EXPECT_EQ (pixelAt (juce::Button::buttonOver), Palette::buttonOver);
    EXPECT_EQ (pixelAt (juce::Button::buttonDown), Palette::accent);
    site.setState (juce::Button::buttonNormal);

    // The background and its rounded outline.
    const auto image = w.createComponentSnapshot (w.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (2, 170), Palette::windowBackground);
    const auto brightness = [&] (int x) { return image.getPixelAt (x, 170).getPerceivedBrightness(); };
    EXPECT_GT (juce::jmax (brightness (4), brightness (5)), Palette::windowBackground.getPerceivedBrightness() + 0.3f);
    EXPECT_EQ (image.getPixelAt (8, 170), Palette::windowBackground);
}

// "Ok", its Return key and the window manager's close all delete the window, which tells its
// opener.
TEST_F (AboutWindowTest, OkReturnAndTheWindowManagerCloseIt)
{
    const std::function<void (AboutWindow&)> closers[] {
        [] (AboutWindow& w) { w.getOkButton().triggerClick(); },
        [this] (AboutWindow&) { pressReturn(); },
        [] (AboutWindow& w) { w.userTriedToCloseWindow(); },
    };

    int expectedCloses = 0;
    for (const auto& close : closers)
    {
        auto& w = open();
        close (w);
        pump (100);
        EXPECT_EQ (window.getComponent(), nullptr) << expectedCloses;
        EXPECT_EQ (closed, ++expectedCloses);
    }
}

// Presses on the background or the name text move the window; the product logo keeps its own.
TEST_F (AboutWindowTest, DraggedByItsBackground)
{
    auto& w = open();
    const struct
    {
        juce::Point<int> at;
        bool moves;
    } cases[] { { { 40, 60 }, true }, { { 220, 170 }, true }, { { 220, 50 }, false } };

    for (const auto& c : cases)
    {
        const auto before = w.getScreenPosition();
        drag (c.at, { 30, 20 });
        EXPECT_EQ (w.getScreenPosition() - before, c.moves ? juce::Point<int> (30, 20) : juce::Point<int>()) << c.at.toString();
    }
}

// The window keeps the scale it opened with; a window opened later takes the new one.
TEST_F (AboutWindowTest, KeepsItsOpeningScale)
{
    auto& first = open();
    juce::Desktop::getInstance().setGlobalScaleFactor (1.25f);
    pump();
    EXPECT_FLOAT_EQ (first.getDesktopScaleFactor(), 1.0f);
    EXPECT_EQ (first.getWidth(), 440);
    delete &first;

    auto& second = open();
    EXPECT_FLOAT_EQ (second.getDesktopScaleFactor(), 1.25f);
}

// The maker's logo hands the site's address to the desktop opener as one argument.
TEST_F (AboutWindowTest, MakersLogoOpensTheSiteThroughTheOpener)
{
    const FakeOpener opener;
    auto& w = open();
    w.getWebsiteButton().triggerClick();
    pump (50);
    EXPECT_EQ (opener.opened (3000), juce::StringArray { websiteUrl() });
    EXPECT_NE (window.getComponent(), nullptr);
}

namespace
{
std::vector<AboutWindow*> aboutWindows()
{
    std::vector<AboutWindow*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<AboutWindow*> (desktop.getComponent (i)))
            windows.push_back (w);
    return windows;
}

// Chooses an item of the editor's main menu, as the user would.
void chooseFromMainMenu (MultiPitchShifterAudioProcessorEditor& editor, const juce::String& item)
{
    editor.getToolBar().onMenuClicked();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* menu = desktop.getComponent (i); menu != nullptr && menu->getName() == "menu")
            for (auto* row : menu->getChildren())
                if (auto* handler = row->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == item)
                    handler->getActions().invoke (juce::AccessibilityActionType::press);
    pump (100);
}

struct EditorWithAbout
{
    EditorWithAbout()
    {
        editor.reset (dynamic_cast<MultiPitchShifterAudioProcessorEditor*> (processor->createEditor()));
        editor->setTopLeftPosition (300, 300);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pump (50);
    }

    ~EditorWithAbout()
    {
        editor.reset();
        processor.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    TestHome::Scoped home;
    std::unique_ptr<MultiPitchShifterAudioProcessor> processor = std::make_unique<MultiPitchShifterAudioProcessor>();
    std::unique_ptr<MultiPitchShifterAudioProcessorEditor> editor;
};
} // namespace

// "About" opens one window, centred on the editor; choosing it again while it is open does
// nothing; once closed, it opens afresh; closing the editor closes it.
TEST (AboutWindowFromTheEditor, OneAtATimeAndClosedWithTheEditor)
{
    EditorWithAbout e;
    chooseFromMainMenu (*e.editor, "About");
    ASSERT_EQ (aboutWindows().size(), 1u);
    juce::Component::SafePointer<AboutWindow> first (aboutWindows().front());
    auto* shown = first.getComponent();
    ASSERT_NE (shown, nullptr);
    EXPECT_TRUE (shown->isVisible());
    EXPECT_EQ (first->getScreenBounds().getCentre(), e.editor->getScreenBounds().getCentre());
    EXPECT_EQ (&first->getLookAndFeel(), &e.editor->getLookAndFeel());

    first->setTopLeftPosition (10, 10);
    e.editor->showAboutWindow();
    ASSERT_EQ (aboutWindows().size(), 1u);
    EXPECT_EQ (aboutWindows().front(), first.getComponent());
    EXPECT_EQ (first->getScreenPosition(), juce::Point<int> (10, 10)); // neither moved nor raised

    first->getOkButton().triggerClick();
    pump (50);
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_TRUE (aboutWindows().empty());

    e.editor->showAboutWindow();
    ASSERT_EQ (aboutWindows().size(), 1u);
    juce::Component::SafePointer<AboutWindow> second (aboutWindows().front());

    e.editor.reset();
    EXPECT_EQ (second.getComponent(), nullptr);
    EXPECT_TRUE (aboutWindows().empty());
}
