#include "TestHome.h"
#include "editor/PluginEditor.h"
#include "engine/MultiPitchShifterAudioProcessor.h"
#include "storage/SettingsFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
// A processor with a home of its own, and its editor as the host would get it.
struct EditorFixture
{
    explicit EditorFixture (const juce::var& storedScale = {})
    {
        if (! storedScale.isVoid())
            processor->getSettings()->setValue ("Scale", storedScale);
        editor.reset (dynamic_cast<MultiPitchShifterAudioProcessorEditor*> (processor->createEditor()));
    }

    ~EditorFixture()
    {
        editor.reset();
        processor.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    juce::String storedScale() const { return processor->getSettings()->getValue ("Scale", "(none)"); }

    TestHome::Scoped home;
    std::unique_ptr<MultiPitchShifterAudioProcessor> processor = std::make_unique<MultiPitchShifterAudioProcessor>();
    std::unique_ptr<MultiPitchShifterAudioProcessorEditor> editor;
};

float desktopScale() { return juce::Desktop::getInstance().getGlobalScaleFactor(); }

// Stored scale texts and what they open at.
const struct
{
    const char* stored;
    float expected;
} savedScaleCases[] = {
    { "1.25", 1.25f }, { "0.75", 0.75f }, { "1.5", 1.5f }, { "1.1", 1.1f }, { " 1.25 ", 1.25f }, { "1", 1.0f },
    { "0", 1.0f }, { "-1.25", 1.0f }, { "0.5", 1.0f }, { "1.6", 1.0f }, { "2", 1.0f }, { "1e9", 1.0f },
    { "abc", 1.0f }, { "", 1.0f }, { "1.25abc", 1.0f }, { "nan", 1.0f }, { "inf", 1.0f }, { "-inf", 1.0f },
};

// The C library's numbers as in a GTK or Qt host that adopted a German user's locale: a comma
// before the decimals. setup.sh generates the locale, so a missing one fails the test.
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        if (const char* current = std::setlocale (LC_ALL, nullptr))
            saved = current;
        active = std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaDecimalLocale() { std::setlocale (LC_ALL, saved.c_str()); }

    bool active = false;

private:
    std::string saved = "C";
};
} // namespace

// Only a number the Resize menu or the corner grip could have stored is used; anything else a
// damaged or hand-edited file may hold opens the window at 100 %.
TEST (PluginEditor, SavedScaleReadsOnlyUsableNumbers)
{
    const TestHome::Scoped home;
    MultiPitchShifterAudioProcessor processor;
    auto* settings = processor.getSettings();
    EXPECT_FLOAT_EQ (MultiPitchShifterAudioProcessorEditor::savedScale (settings), 1.0f); // no value
    EXPECT_FLOAT_EQ (MultiPitchShifterAudioProcessorEditor::savedScale (nullptr), 1.0f);

    for (const auto& c : savedScaleCases)
    {
        settings->setValue ("Scale", c.stored);
        EXPECT_FLOAT_EQ (MultiPitchShifterAudioProcessorEditor::savedScale (settings), c.expected) << '"' << c.stored << '"';
    }
}

// Under a comma-decimal locale the scale reads and is stored as everywhere else, with a point.
TEST (PluginEditor, SavedScaleIsTheSameInACommaDecimalLocale)
{
    const TestHome::Scoped home;
    MultiPitchShifterAudioProcessor processor;
    auto* settings = processor.getSettings();

    const CommaDecimalLocale german;
    ASSERT_TRUE (german.active) << "the locale de_DE.UTF-8 is missing: run scripts/setup.sh";
    ASSERT_EQ (std::strtod ("0,5", nullptr), 0.5); // the C library now reads a comma

    for (const auto& c : savedScaleCases)
    {
        settings->setValue ("Scale", c.stored);
        EXPECT_FLOAT_EQ (MultiPitchShifterAudioProcessorEditor::savedScale (settings), c.expected) << '"' << c.stored << '"';
    }
    settings->setValue ("Scale", "1,25"); // not the file's form
    EXPECT_FLOAT_EQ (MultiPitchShifterAudioProcessorEditor::savedScale (settings), 1.0f);

    // What the grip stores, a new editor opens at.
    {
        EditorFixture f (1.25);
        EXPECT_FLOAT_EQ (desktopScale(), 1.25f);
        f.editor->getResizer()->onResizeEnd (1.1f);
        EXPECT_FALSE (f.storedScale().containsChar (',')) << f.storedScale();
        EXPECT_FLOAT_EQ (MultiPitchShifterAudioProcessorEditor::savedScale (f.processor->getSettings()), 1.1f);
    }
}

TEST (PluginEditor, ToolbarOverTheScaledPanelWithTheGripInTheCorner)
{
    EditorFixture f;
    ASSERT_NE (f.editor, nullptr);
    auto& e = *f.editor;

    EXPECT_EQ (e.getWidth(), 1050);
    EXPECT_EQ (e.getHeight(), 242);
    EXPECT_FALSE (e.isResizable());
    EXPECT_EQ (e.getToolBar().getBounds(), juce::Rectangle<int> (0, 0, 1050, 24));
    EXPECT_EQ (e.getMainPanel().getBounds(), juce::Rectangle<int> (0, 36, 1574, 326));
    EXPECT_EQ (e.getMainPanel().getBoundsInParent(), juce::Rectangle<int> (0, 24, 1050, 218));
    ASSERT_NE (e.getResizer(), nullptr);
    EXPECT_EQ (e.getResizer()->getBounds(), juce::Rectangle<int> (1030, 222, 20, 20));
    EXPECT_TRUE (e.getResizer()->isAlwaysOnTop());
    EXPECT_EQ (e.getIndexOfChildComponent (e.getResizer()), e.getNumChildComponents() - 1);
    EXPECT_TRUE (e.isTimerRunning());
    EXPECT_EQ (e.getTimerInterval(), 33);

    // The editor's look-and-feel is also the default for windows outside its tree, until it goes.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &e.getLookAndFeel());
    EXPECT_NE (dynamic_cast<MainLookAndFeel*> (&e.getLookAndFeel()), nullptr);
    f.editor.reset();
    EXPECT_EQ (dynamic_cast<MainLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_FLOAT_EQ (desktopScale(), 1.0f); // no saved scale
}

TEST (PluginEditor, OpensAtTheSavedScaleAndStoresTheGripsFactor)
{
    EditorFixture f (1.25);
    EXPECT_FLOAT_EQ (desktopScale(), 1.25f);
    // The logical size stays; only the desktop scale makes the window larger.
    EXPECT_EQ (f.editor->getWidth(), 1050);
    EXPECT_EQ (f.editor->getHeight(), 242);

    f.editor->getResizer()->onResizeEnd (1.1f);
    EXPECT_NEAR (f.storedScale().getDoubleValue(), 1.1, 1.0e-6);
}

// A stored scale the window cannot use opens it at 100 % and stays in the file untouched until
// the user picks a scale.
TEST (PluginEditor, UnusableSavedScaleOpensAt100PercentAndStaysUntilTheUserPicks)
{
    for (const char* stored : { "0", "-2", "abc", "nan", "1e30" })
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (1.5f);
        EditorFixture f { juce::var (stored) };
        EXPECT_FLOAT_EQ (desktopScale(), 1.0f) << stored;
        EXPECT_EQ (f.editor->getWidth(), 1050);
        f.editor.reset();
        EXPECT_EQ (f.storedScale(), stored);

        EditorFixture again { juce::var (stored) };
        again.editor->getResizer()->onResizeEnd (0.75f);
        EXPECT_EQ (again.storedScale(), "0.75");
    }
}

TEST (PluginEditor, CopyButtonsCopyOneVoiceToTheOther)
{
    EditorFixture f;
    auto& state = *f.processor->getValueTreeState();
    auto set = [&] (const char* id, float plain)
    {
        auto* p = state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    auto plain = [&] (const char* id) { return state.getParameter (id)->convertFrom0to1 (state.getParameter (id)->getValue()); };

    set ("pitch1", 0.5f);
    set ("delay1", 250.0f);
    set ("delay2", 40.0f);
    auto* copy1To2 = dynamic_cast<juce::Button*> (f.editor->getToolBar().findChildWithID (ToolBar::copy1To2ButtonId));
    auto* copy2To1 = dynamic_cast<juce::Button*> (f.editor->getToolBar().findChildWithID (ToolBar::copy2To1ButtonId));
    ASSERT_NE (copy1To2, nullptr);
    ASSERT_NE (copy2To1, nullptr);

    copy1To2->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FLOAT_EQ (plain ("pitch2"), 0.5f);
    EXPECT_FLOAT_EQ (plain ("delay2"), 250.0f);

    set ("delay2", 40.0f);
    copy2To1->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FLOAT_EQ (plain ("delay1"), 40.0f);
}

namespace
{
void pumpFor (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// A press and release at a point of the editor's window, through its peer, as the window
// system delivers them: JUCE's focus handling on a press runs as for a real click.
void clickThroughPeer (juce::Component& window, juce::Point<int> position)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto time = juce::Time::getMillisecondCounter();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(),
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, time);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 50);
    pumpFor (50);
}

int aboutWindowsOnTheDesktop()
{
    int count = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        count += juce::Desktop::getInstance().getComponent (i)->getName() == "About" ? 1 : 0;
    return count;
}
} // namespace

// A click on the panel's background, a knob, a switch or a toolbar button gives no control the
// keyboard, so Return and Space typed afterwards (meant for the host) switch nothing. The
// background used to hand the focus to shifter 1's OFF switch.
TEST (PluginEditor, ClicksGiveNoControlTheKeyboard)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.addToDesktop (0);
    e.setVisible (true);
    pumpFor (100);
    auto* off1 = f.processor->getValueTreeState()->getParameter ("off1");
    const auto offBefore = off1->getValue();

    // Panel background, input knob, shifter 1's OFF switch, the slot-copy button, at scale 1.
    const juce::Point<int> places[] { { 13, 224 }, { 85, 79 }, { 297, 123 }, { 649 + 11, 12 }, { 13, 224 } };
    for (const auto place : places)
    {
        clickThroughPeer (e, place);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr) << place.toString();
        for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
            e.getPeer()->handleKeyPress (juce::KeyPress (key));
    }
    // The OFF switch was clicked once.
    EXPECT_NE (off1->getValue(), offBefore);
    clickThroughPeer (e, { 297, 123 });
    EXPECT_EQ (off1->getValue(), offBefore);
}

// The host hid the window without closing the editor: the About window, an open menu, the name
// entry and the delete box go, and the pending deletion counts as cancelled.
TEST (PluginEditor, HidingTheWindowClosesWhatTheEditorOpened)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.addToDesktop (0);
    e.setVisible (true);
    pumpFor (100);
    auto& toolbar = e.getToolBar();
    auto* nameEditor = toolbar.findChildWithID (ToolBar::nameEditorId);
    ASSERT_NE (nameEditor, nullptr);

    e.showAboutWindow();
    toolbar.onMenuClicked();
    pumpFor (100);
    ASSERT_EQ (aboutWindowsOnTheDesktop(), 1);
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    e.closeTransientWindows();
    pumpFor (200);
    EXPECT_EQ (aboutWindowsOnTheDesktop(), 0);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    toolbar.onSaveAsButton();
    pumpFor (100);
    ASSERT_TRUE (nameEditor->isVisible());
    e.closeTransientWindows();
    pumpFor (100);
    EXPECT_FALSE (nameEditor->isVisible());

    auto& library = f.processor->getPresetsLibrary();
    library.loadPreset (library.addUserPreset ("Keep", f.processor->getValueTreeState()->copyState()), true);
    const auto keep = f.home.presetsFolder().getChildFile ("Keep.preset");
    ASSERT_TRUE (keep.existsAsFile());
    toolbar.onDeleteButton();
    pumpFor (100);
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    e.closeTransientWindows();
    pumpFor (200);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_TRUE (keep.existsAsFile());
    EXPECT_TRUE (library.isUserPreset());
}
