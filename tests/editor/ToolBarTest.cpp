/*
 * Tests the toolbar built over a processor's parameter state and preset library. The toolbar sits
 * in a plain desktop window, and the window's peer receives synthesized mouse and key events, so
 * hit-testing, focus and modal routing run as they would for a real window system. The fixture
 * records what the toolbar reports through its callbacks (scale changes, copied voices, About and
 * update-check requests) in vectors and counters. A recording look-and-feel captures the title,
 * message and icon of each alert box. Menus are found as desktop components named "menu", read
 * through their accessibility handlers and driven with arrow keys and Return.
 */
#include "TestHome.h"
#include "editor/MainLookAndFeel.h"
#include "editor/Palette.h"
#include "editor/ToolBar.h"
#include "editor/UserGuide.h"
#include "engine/MultiPitchShifterAudioProcessor.h"
#include "storage/Folders.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
void pump (int milliseconds = 30)
{
    // Runs the message loop for the given time, so asynchronous callbacks, repaints and menu
    // results are delivered before the next check.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Polls the predicate, pumping 10 ms between tries, and gives up after the timeout (3 s by
// default). It returns false rather than failing, so callers decide whether to EXPECT or ASSERT on
// it.
template <typename Predicate>
bool pumpUntil (Predicate done, int timeoutMs = 3000)
{
    // The deadline is taken once from the millisecond counter, so the time spent in each pump
    // counts against the timeout.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump (10);
    }
    return true;
}

// Remembers what the alert windows were made with: the boxes have no accessor for their text.
struct RecordingLookAndFeel : public MainLookAndFeel
{
    // Records the arguments and then builds the box through MainLookAndFeel, so the window shown
    // is the same as without recording.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& b1,
                                          const juce::String& b2, const juce::String& b3, juce::MessageBoxIconType icon,
                                          int numButtons, juce::Component* associated) override
    {
        titles.add (title);
        messages.add (message);
        icons.push_back (icon);
        return MainLookAndFeel::createAlertWindow (title, message, b1, b2, b3, icon, numButtons, associated);
    }

    // One entry per box created, in creation order; the tests read the last one.
    juce::StringArray titles, messages;
    std::vector<juce::MessageBoxIconType> icons;
};

// The open menu windows (sub-menus last), as JUCE puts them on the desktop.
std::vector<juce::Component*> openMenus()
{
    // Only showing components named "menu" count, so a menu window that is hidden but not yet
    // removed is left out.
    std::vector<juce::Component*> menus;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isShowing())
            menus.push_back (c);
    return menus;
}

// selectable means the row's accessibility handler offers a press action; ticked and subMenu come
// from its checked and expandable states.
struct MenuEntry
{
    juce::String text;
    bool selectable = false, ticked = false, subMenu = false;
    juce::Component* component = nullptr;
};

// The rows of a menu window as a user (or a screen reader) sees them: separators are skipped,
// section headers are listed but cannot be chosen.
std::vector<MenuEntry> entriesOf (juce::Component& menu)
{
    std::vector<MenuEntry> entries;
    for (auto* child : menu.getChildren())
    {
        auto* handler = child->getAccessibilityHandler();
        // An empty sub-menu cannot be opened, so it is not offered to accessibility: keep it
        // by its title, which separators do not have.
        if (handler == nullptr || (handler->getRole() == juce::AccessibilityRole::ignored && handler->getTitle().isEmpty()))
            continue;
        const auto state = handler->getCurrentState();
        // A disabled item or a section header has no press action, so it is listed with selectable
        // false.
        const bool triggerable = handler->getActions().contains (juce::AccessibilityActionType::press);
        entries.push_back ({ handler->getTitle(), triggerable, state.isChecked(), state.isExpandable(), child });
    }
    return entries;
}

class ToolBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Scale 1 keeps the window's logical pixels equal to the coordinates the layout tests
        // expect.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        // Boxes built through the default look-and-feel, not the window's, are recorded as well.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // The processor is made after the member home, so its settings and presets folder live in
        // this test's own home.
        processor = std::make_unique<MultiPitchShifterAudioProcessor>();
        window.setLookAndFeel (&lookAndFeel);
        window.setBounds (100, 100, 1050, 242);
        window.addToDesktop (0);
        window.setVisible (true);
        // The process must hold the display's focus: menus close in a process that does not.
        // Wait for the display's answer, so that it does not move the focus later in the test.
        window.setWantsKeyboardFocus (true);
        pump();
        // grabKeyboardFocus comes after one pump, once the window has a peer to hand the focus to.
        window.grabKeyboardFocus();
        pumpUntil ([this] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); });
        pump (50);
        makeToolBar();
        pump();
    }

    void TearDown() override
    {
        // The toolbar goes first, while the window it sits in still exists. The look-and-feel is
        // then detached from the window and from the default before the fixture destroys it.
        toolbar.reset();
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
        pump();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    // Can be called again after toolbar.reset(), which builds a new toolbar over the same state
    // and library. The callbacks write into the fixture, so recorded values persist across
    // rebuilds.
    void makeToolBar()
    {
        toolbar = std::make_unique<ToolBar> (state(), library());
        window.addAndMakeVisible (*toolbar);
        toolbar->setBounds (0, 0, 1050, 24);
        toolbar->setOnScaleChange ([this] (float s) { scales.push_back (s); });
        toolbar->setOnCopyShifter ([this] (std::uint8_t voice) { copies.push_back (voice); });
        toolbar->setOnAbout ([this] { ++aboutCalls; });
        toolbar->setOnCheckForUpdates ([this] { ++checkCalls; });
    }

    juce::AudioProcessorValueTreeState& state() { return *processor->getValueTreeState(); }
    PresetsLibrary& library() { return processor->getPresetsLibrary(); }

    template <typename T = juce::Component>
    T& child (const char* id)
    {
        // Looks the child up by component ID and casts it to the requested type; a missing ID is
        // reported as a test failure naming the ID.
        auto* c = dynamic_cast<T*> (toolbar->findChildWithID (id));
        EXPECT_NE (c, nullptr) << id;
        return *c;
    }
    juce::Button& button (const char* id) { return child<juce::Button> (id); }
    juce::TextEditor& nameEditor() { return child<juce::TextEditor> (ToolBar::nameEditorId); }
    juce::String presetText() { return button (ToolBar::presetButtonId).getButtonText(); }

    // A left click delivered through the window's peer: hit-testing, enter, press and release
    // reach the component as they do from the window system.
    void click (juce::Component& target, juce::Point<int> at = { -1, -1 })
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        // The default point { -1, -1 } means the target's centre.
        const auto local = at.x < 0 ? target.getLocalBounds().getCentre() : at;
        // Peer events use window coordinates, so the target-local point is converted through the
        // component hierarchy.
        const auto pos = window.getLocalPoint (&target, local).toFloat();
        // Each click is 1000 ms after the previous one on the event clock, so JUCE never joins two
        // clicks into a double-click.
        const auto t = juce::Time::currentTimeMillis() + (clickCount++) * 1000;
        const auto send = [&] (juce::ModifierKeys mods, juce::int64 when)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, when);
        };
        // A move with no button first, so the target gets its mouse-enter before the press.
        send ({}, t);
        send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), t + 1);
        send ({}, t + 2);
        // Move away so that the next click is a fresh one.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 1000.0f, 200.0f }, {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t + 3);
        pump (5);
    }

    // A key as the window system delivers it: to the focused component, or to the modal one.
    void press (const juce::KeyPress& key)
    {
        // The peer routes the key to the focused component, or to the modal one while a box or
        // menu is open.
        window.getPeer()->handleKeyPress (key);
        pump (5); // the text editor answers Return, Escape and focus loss asynchronously
    }
    void press (int keyCode) { press (juce::KeyPress (keyCode)); }
    void type (const juce::String& text)
    {
        // Each character is sent as its own key press, with the character as both key code and
        // text character.
        for (auto c : text)
            press (juce::KeyPress ((int) c, {}, c));
    }

    // Highlights the entry with the arrow keys and presses Return, as a user would.
    void chooseFromMenu (const juce::String& text)
    {
        // Works on the newest menu window, which is the open sub-menu when there is one.
        const auto menus = openMenus();
        ASSERT_FALSE (menus.empty()) << "no menu open";
        const auto entries = entriesOf (*menus.back());
        // steps counts the selectable rows up to and including the target. With nothing
        // highlighted, the first Down reaches the first selectable row, so the third selectable
        // row takes three Downs. Headers are not counted because the keys skip them.
        int steps = 0;
        bool found = false;
        for (const auto& e : entries)
        {
            if (e.selectable)
                ++steps;
            if (e.text == text)
            {
                found = e.selectable;
                break;
            }
        }
        // A target that exists but is a header or disabled also fails here, because found takes
        // the entry's selectable flag.
        ASSERT_TRUE (found) << "no selectable entry " << text;
        for (int i = 0; i < steps; ++i)
            press (juce::KeyPress::downKey);
        press (juce::KeyPress::returnKey);
        // The menu closes and delivers its result asynchronously; the pause lets both happen
        // before the caller checks.
        pump (60);
    }

    void addUserPresets (std::initializer_list<const char*> names)
    {
        // Each name is saved from the current parameter state, so all these presets hold the same
        // values.
        for (auto* name : names)
            library().addUserPreset (name, state().copyState());
    }

    void touch (const char* id, double value)
    {
        // Writes the parameter's value property straight into the state tree, the tree the library
        // watches for changes, without going through the parameter objects.
        state().state.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
    }

    // Declared first, so it is destroyed last, after the processor that writes into it. The window
    // is declared after the look-and-feel, so it is destroyed before it.
    TestHome::Scoped home;
    RecordingLookAndFeel lookAndFeel;
    std::unique_ptr<MultiPitchShifterAudioProcessor> processor;
    juce::Component window;
    std::unique_ptr<ToolBar> toolbar;
    std::vector<float> scales;
    std::vector<int> copies;
    int aboutCalls = 0, checkCalls = 0;
    // Feeds the 1000 ms spacing of click timestamps.
    int clickCount = 0;
};
} // namespace

TEST_F (ToolBarTest, LaysOutEveryButtonForWidth1050)
{
    struct Row
    {
        const char* id;
        int x, y, w, h;
        int icon;
        const char* tooltip;
    };
    // x values trace the layout: next at 23 = 1 + 22, the preset button from 47 for 400 pixels,
    // and the menu button at 1028 = 1050 - 22. The preset button and name editor share one
    // rectangle and are shown one at a time. Rows with icon -1 are not ToolBarButtons, so only
    // their bounds are checked.
    const Row rows[] = {
        { ToolBar::previousButtonId, 1, 1, 22, 22, 3, "" },
        { ToolBar::nextButtonId, 23, 1, 22, 22, 4, "" },
        { ToolBar::presetButtonId, 47, 1, 400, 22, -1, "" },
        { ToolBar::nameEditorId, 47, 1, 400, 22, -1, "" },
        { ToolBar::saveButtonId, 448, 1, 22, 22, 5, "Save preset" },
        { ToolBar::saveAsButtonId, 471, 1, 22, 22, 6, "Save preset as..." },
        { ToolBar::deleteButtonId, 494, 1, 22, 22, 7, "Delete preset" },
        { ToolBar::copy1To2ButtonId, 560, 1, 22, 22, 8, "Copy shifter 1 to shifter 2" },
        { ToolBar::copy2To1ButtonId, 583, 1, 22, 22, 9, "Copy shifter 2 to shifter 1" },
        { ToolBar::slotAButtonId, 627, 1, 22, 22, 10, "Switch to state A" },
        { ToolBar::slotCopyButtonId, 649, 1, 22, 22, 12, "Copy A to B" },
        { ToolBar::slotBButtonId, 671, 1, 22, 22, 11, "Switch to state B" },
        { ToolBar::menuButtonId, 1028, 1, 22, 22, 14, "" },
    };

    for (const auto& row : rows)
    {
        auto& c = child (row.id);
        EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (row.x, row.y, row.w, row.h)) << row.id;
        if (auto* b = dynamic_cast<ToolBarButton*> (&c))
        {
            EXPECT_EQ (b->getIconIndex(), row.icon) << row.id;
            EXPECT_EQ (b->getTooltip(), juce::String (row.tooltip)) << row.id;
            EXPECT_TRUE (b->isVisible()) << row.id;
        }
    }

    EXPECT_TRUE (child (ToolBar::presetButtonId).isVisible());
    EXPECT_FALSE (nameEditor().isVisible());
    EXPECT_FALSE (child (ToolBar::updateButtonId).isVisible());
    EXPECT_EQ (nameEditor().getBorder(), juce::BorderSize<int> (0, 4, 0, 4));
    EXPECT_TRUE (nameEditor().getFont().isBold());
    EXPECT_TRUE (child<ToolBarButton> (ToolBar::slotAButtonId).isActive());
    EXPECT_FALSE (child<ToolBarButton> (ToolBar::slotBButtonId).isActive());

    // The strip is painted in the background colour where no child covers it.
    const auto image = toolbar->createComponentSnapshot (toolbar->getLocalBounds(), true, 1.0f);
    // x 530 lies in the gap between the delete button, which ends at 516, and the first copy
    // button at 560.
    EXPECT_EQ (image.getPixelAt (530, 12), Palette::background);
}

TEST_F (ToolBarTest, ShowsThePresetNameAndMarksItWhenModified)
{
    EXPECT_EQ (presetText(), "default");
    EXPECT_FALSE (button (ToolBar::saveButtonId).isEnabled());
    EXPECT_FALSE (button (ToolBar::deleteButtonId).isEnabled());

    click (button (ToolBar::nextButtonId));
    // Next from the default preset, the initial current one, gives id 1, which here matches index
    // 1 of the factory list.
    const auto first = library().getFactoryPresets()[1].name;
    EXPECT_EQ (library().getCurrentPreset().id, 1);
    EXPECT_EQ (presetText(), first);

    touch ("delay1", 321.0);
    EXPECT_EQ (presetText(), first + " *");
    // Save stays disabled on a factory preset, even when it is modified.
    EXPECT_FALSE (button (ToolBar::saveButtonId).isEnabled());

    // Choosing a preset again removes the mark.
    click (button (ToolBar::previousButtonId));
    click (button (ToolBar::nextButtonId));
    EXPECT_EQ (presetText(), first);

    // A change reported from the host's thread reaches the button on the message thread.
    std::thread host ([this] { library().setModified (true); });
    host.join();
    EXPECT_EQ (presetText(), first);
    EXPECT_TRUE (pumpUntil ([&] { return presetText() == first + " *"; }));
}

TEST_F (ToolBarTest, StepsThroughTheRingOfPresets)
{
    // Previous from the default wraps to id 40, the last factory preset. Next then goes from the
    // factory presets to the user presets and from the last of those back to the default.
    click (button (ToolBar::previousButtonId));
    EXPECT_EQ (library().getCurrentPreset().id, 40);
    EXPECT_EQ (presetText(), library().getFactoryPresets()[40].name);

    addUserPresets ({ "Mine" });
    click (button (ToolBar::nextButtonId));
    EXPECT_EQ (presetText(), "Mine");
    EXPECT_TRUE (button (ToolBar::saveButtonId).isEnabled());
    EXPECT_TRUE (button (ToolBar::deleteButtonId).isEnabled());

    click (button (ToolBar::nextButtonId));
    EXPECT_EQ (presetText(), "default");
}

TEST_F (ToolBarTest, PresetMenuListsUserAndFactoryPresetsAndAppliesTheChoice)
{
    addUserPresets ({ "Pad", "Lead" });
    click (button (ToolBar::presetButtonId));
    ASSERT_EQ (openMenus().size(), 1u);

    const auto entries = entriesOf (*openMenus().front());
    const auto& factory = library().getFactoryPresets();
    // One "User" sub-menu row followed by one row per factory preset, in library order.
    ASSERT_EQ (entries.size(), 1 + factory.size());
    EXPECT_EQ (entries[0].text, "User");
    EXPECT_TRUE (entries[0].subMenu);
    for (size_t i = 0; i < factory.size(); ++i)
    {
        EXPECT_EQ (entries[i + 1].text, factory[i].name);
        EXPECT_TRUE (entries[i + 1].selectable);
    }
    for (const auto& e : entries)
        EXPECT_FALSE (e.ticked) << e.text;
    EXPECT_GE (openMenus().front()->getWidth(), 400);

    // A modified state before choosing shows that applying a preset clears the modified flag.
    touch ("pitch1", 0.5);
    const auto target = factory[7];
    chooseFromMenu (target.name);
    EXPECT_TRUE (openMenus().empty());
    EXPECT_EQ (library().getCurrentPreset().id, 7);
    EXPECT_FALSE (library().isModified());
    EXPECT_EQ (presetText(), target.name);

    // The user sub-menu: Right opens it, then a user preset is chosen there.
    click (button (ToolBar::presetButtonId));
    // Down highlights "User" and Right opens its sub-menu. The expectation below shows Right
    // leaves "Pad" highlighted, so one Down reaches "Lead".
    press (juce::KeyPress::downKey);
    press (juce::KeyPress::rightKey);
    ASSERT_EQ (openMenus().size(), 2u);
    const auto userEntries = entriesOf (*openMenus().back());
    ASSERT_EQ (userEntries.size(), 2u);
    EXPECT_EQ (userEntries[0].text, "Pad");
    EXPECT_EQ (userEntries[1].text, "Lead");
    press (juce::KeyPress::downKey);
    press (juce::KeyPress::returnKey);
    pump (60);
    EXPECT_EQ (presetText(), "Lead");
    EXPECT_TRUE (library().isUserPreset());
}

TEST_F (ToolBarTest, PresetMenuWithoutUserPresetsStillHasTheUserSubMenu)
{
    click (button (ToolBar::presetButtonId));
    ASSERT_EQ (openMenus().size(), 1u);
    const auto entries = entriesOf (*openMenus().front());
    ASSERT_FALSE (entries.empty());
    EXPECT_EQ (entries[0].text, "User");
    // Even with no user presets the empty "User" sub-menu stays as row 0 (entriesOf keeps it by
    // its title), and the factory presets follow.
    EXPECT_EQ (entries[1].text, "default");
    press (juce::KeyPress::escapeKey);
    pump();
    EXPECT_TRUE (openMenus().empty());
    EXPECT_EQ (presetText(), "default");
}

TEST_F (ToolBarTest, NameEntrySavesWithReturnAndDiscardsWithEscape)
{
    touch ("delay1", 444.0);
    click (button (ToolBar::saveAsButtonId));
    ASSERT_TRUE (nameEditor().isVisible());
    EXPECT_FALSE (child (ToolBar::presetButtonId).isVisible());
    EXPECT_EQ (nameEditor().getText(), "New preset");
    ASSERT_TRUE (nameEditor().hasKeyboardFocus (false)) << "the name editor takes the keyboard";

    // Command-A selects all of "New preset", so the typed name replaces it.
    press (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    type ("Lead");
    press (juce::KeyPress::returnKey);

    EXPECT_FALSE (nameEditor().isVisible());
    EXPECT_TRUE (child (ToolBar::presetButtonId).isVisible());
    ASSERT_EQ (library().getUserPresets().size(), 1u);
    EXPECT_EQ (library().getUserPresets()[0].name, "Lead");
    EXPECT_TRUE (library().isUserPreset());
    EXPECT_EQ (presetText(), "Lead");
    EXPECT_TRUE (button (ToolBar::saveButtonId).isEnabled());
    EXPECT_TRUE (home.presetsFolder().getChildFile ("Lead.preset").existsAsFile());

    // Escape, a click on another control and a press on the strip's own area all discard.
    const auto discard = std::vector<std::function<void()>> {
        [&] { press (juce::KeyPress::escapeKey); },
        [&] { click (button (ToolBar::copy1To2ButtonId)); },
        [&] { click (*toolbar, { 800, 12 }); },
    };
    // Each round starts from "New preset" again and types an extra character, so a discarded entry
    // is shown to leave no text behind and to add no preset.
    for (size_t i = 0; i < discard.size(); ++i)
    {
        click (button (ToolBar::saveAsButtonId));
        ASSERT_TRUE (nameEditor().isVisible()) << i;
        EXPECT_EQ (nameEditor().getText(), "New preset") << i;
        type ("X");
        discard[i]();
        EXPECT_FALSE (nameEditor().isVisible()) << i;
        EXPECT_TRUE (child (ToolBar::presetButtonId).isVisible()) << i;
        EXPECT_EQ (library().getUserPresets().size(), 1u) << i;
        EXPECT_EQ (presetText(), "Lead") << i;
    }

    // Save on a factory preset starts name entry instead.
    click (button (ToolBar::nextButtonId));
    EXPECT_FALSE (library().isUserPreset());
    // The button is enabled by hand on a factory preset to check that a click then opens name
    // entry rather than writing over a factory preset.
    button (ToolBar::saveButtonId).setEnabled (true); // only reachable by a stale display; still safe
    click (button (ToolBar::saveButtonId));
    EXPECT_TRUE (nameEditor().isVisible());
    press (juce::KeyPress::escapeKey);
}

// A name with nothing a file name can keep would be a blank, hidden preset: it is saved as
// "New preset" and comes back after a restart; other names are kept exactly as typed.
TEST_F (ToolBarTest, EnteredNamesSurviveARestart)
{
    struct Case
    {
        juce::String typed, saved;
    };
    const Case cases[] = {
        { "", "New preset" },
        { "/:*?\"", "New preset" },
        { "   ", "New preset" },
        { "A/B:C", "A/B:C" },
        { " spaced ", " spaced " },
    };

    for (const auto& c : cases)
    {
        // On a loaded machine the window system may take longer than a press's pause: wait for
        // the name editor to hold the keyboard, and for Return to close it, before going on.
        click (button (ToolBar::saveAsButtonId));
        pumpUntil ([&] { return nameEditor().isVisible() && nameEditor().hasKeyboardFocus (false); });
        // Setting the text directly, with change notification on, lets the cases include names
        // that typed keys could not reproduce reliably, such as blanks and punctuation.
        nameEditor().setText (c.typed, true);
        press (juce::KeyPress::returnKey);
        pumpUntil ([&] { return ! nameEditor().isVisible(); });
        EXPECT_EQ (library().getCurrentPreset().name, c.saved) << "typed [" << c.typed << "]";
        EXPECT_EQ (presetText(), c.saved);
    }

    EXPECT_EQ (ToolBar::presetNameForEntry (""), "New preset");
    EXPECT_EQ (ToolBar::presetNameForEntry ("x"), "x");

    // Destroying the toolbar and the processor and making a new processor makes the library read
    // its user presets back from the same home folder.
    toolbar.reset();
    processor.reset();
    processor = std::make_unique<MultiPitchShifterAudioProcessor>();
    juce::StringArray names;
    for (const auto& p : library().getUserPresets())
        names.add (p.name);
    names.sort (false);
    // A case-sensitive sort puts the leading space before "A" and "A" before "N". The three names
    // that could not be kept came back as three separate "New preset" presets.
    EXPECT_EQ (names.joinIntoString ("|"), " spaced |A/B:C|New preset|New preset|New preset");
    for (const auto& c : cases)
        EXPECT_NE (library().findPresetId (c.saved, true), 0) << c.saved;
}

TEST_F (ToolBarTest, SaveOverwritesTheCurrentUserPreset)
{
    addUserPresets ({ "Keep" });
    library().loadPreset (library().getUserPresets()[0].id, true);
    touch ("delay1", 777.0);
    EXPECT_EQ (presetText(), "Keep *");

    click (button (ToolBar::saveButtonId));
    EXPECT_EQ (presetText(), "Keep");
    EXPECT_FALSE (nameEditor().isVisible());
    // The file is read directly, to check that the saved value reached disk, not only the library.
    const auto text = home.presetsFolder().getChildFile ("Keep.preset").loadFileAsString();
    EXPECT_TRUE (text.contains ("\"delay1\": 777")) << text;
}

TEST_F (ToolBarTest, DeleteAsksAndReturnDeletesThenShowsWhatSaveWouldWriteTo)
{
    addUserPresets ({ "First", "Second" });
    library().loadPreset (library().getUserPresets()[1].id, true);
    ASSERT_EQ (presetText(), "Second");
    const auto secondFile = home.presetsFolder().getChildFile ("Second.preset");
    ASSERT_TRUE (secondFile.existsAsFile());

    // Escape keeps it.
    click (button (ToolBar::deleteButtonId));
    auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Warning");
    // The name is on its own line after a fixed prompt, and the box has two buttons: Escape picks
    // the one that keeps the preset.
    EXPECT_EQ (lookAndFeel.messages.strings.getLast(), "Permanently delete preset\nSecond ?");
    EXPECT_EQ (lookAndFeel.icons.back(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (box->getNumButtons(), 2);
    press (juce::KeyPress::escapeKey);
    EXPECT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_TRUE (secondFile.existsAsFile());
    EXPECT_EQ (presetText(), "Second");

    // Return deletes; the preset the library made current is shown, marked, with save on.
    touch ("delay1", 555.0);
    click (button (ToolBar::deleteButtonId));
    ASSERT_NE (dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()), nullptr);
    EXPECT_EQ (lookAndFeel.messages.strings.getLast(), "Permanently delete preset\nSecond ?");
    press (juce::KeyPress::returnKey);
    EXPECT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_FALSE (secondFile.existsAsFile());
    ASSERT_EQ (library().getUserPresets().size(), 1u);
    EXPECT_EQ (presetText(), "First *");
    EXPECT_TRUE (button (ToolBar::saveButtonId).isEnabled());
    EXPECT_TRUE (button (ToolBar::deleteButtonId).isEnabled());

    // Deleting the first user preset leaves "default" current: save starts name entry.
    click (button (ToolBar::deleteButtonId));
    press (juce::KeyPress::returnKey);
    EXPECT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_TRUE (library().getUserPresets().empty());
    EXPECT_EQ (presetText(), "default *");
    EXPECT_FALSE (button (ToolBar::saveButtonId).isEnabled());
    EXPECT_FALSE (button (ToolBar::deleteButtonId).isEnabled());
    EXPECT_FALSE (home.presetsFolder().getChildFile ("First.preset").existsAsFile());
}

TEST_F (ToolBarTest, ABSlotsMoveTheHighlightAndTheCopyButton)
{
    auto& a = child<ToolBarButton> (ToolBar::slotAButtonId);
    auto& b = child<ToolBarButton> (ToolBar::slotBButtonId);
    auto& copy = child<ToolBarButton> (ToolBar::slotCopyButtonId);
    const auto delay = [this] { return state().getRawParameterValue ("delay1")->load(); };

    // Sequence traced: A holds 100; switch to B; B set to 200; copy B to A; back to A, which shows
    // 200. A is then set to 300, and switching to B shows B still at 200.
    touch ("delay1", 100.0);
    click (b);
    EXPECT_EQ (library().getCurrentSlot(), 1);
    EXPECT_FALSE (a.isActive());
    EXPECT_TRUE (b.isActive());
    // In slot B the copy button shows icon 13 and copies B to A; in slot A it shows icon 12 and
    // copies A to B.
    EXPECT_EQ (copy.getIconIndex(), 13);
    EXPECT_EQ (copy.getTooltip(), "Copy B to A");

    touch ("delay1", 200.0);
    click (copy); // B to A
    click (a);
    EXPECT_TRUE (a.isActive());
    EXPECT_EQ (copy.getIconIndex(), 12);
    EXPECT_EQ (copy.getTooltip(), "Copy A to B");
    EXPECT_FLOAT_EQ (delay(), 200.0f);

    touch ("delay1", 300.0);
    click (b);
    EXPECT_FLOAT_EQ (delay(), 200.0f);

    // A toolbar built while the library holds slot B shows B.
    toolbar.reset();
    makeToolBar();
    EXPECT_TRUE (child<ToolBarButton> (ToolBar::slotBButtonId).isActive());
    EXPECT_FALSE (child<ToolBarButton> (ToolBar::slotAButtonId).isActive());
    EXPECT_EQ (child<ToolBarButton> (ToolBar::slotCopyButtonId).getIconIndex(), 13);
    click (button (ToolBar::slotAButtonId));
    EXPECT_FLOAT_EQ (delay(), 300.0f);
}

TEST_F (ToolBarTest, CopyShifterButtonsCallTheEditorWithTheSourceVoice)
{
    click (button (ToolBar::copy1To2ButtonId));
    click (button (ToolBar::copy2To1ButtonId));
    // The number passed is the source shifter: 1 for the 1-to-2 button and 2 for the 2-to-1
    // button.
    EXPECT_EQ (copies, (std::vector<int> { 1, 2 }));
}

TEST_F (ToolBarTest, MainMenuTicksTheCurrentScaleAndRunsItsItems)
{
    struct Case
    {
        float scale;
        const char* ticked;
    };
    // 1.1 matches none of the four menu sizes, so no item is ticked.
    const Case cases[] = { { 0.75f, "75%" }, { 1.0f, "100%" }, { 1.25f, "125%" }, { 1.5f, "150%" }, { 1.1f, nullptr } };

    for (const auto& c : cases)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (c.scale);
        toolbar->onMenuClicked();
        ASSERT_EQ (openMenus().size(), 1u);
        const auto entries = entriesOf (*openMenus().front());
        juce::StringArray texts, ticked;
        for (const auto& e : entries)
        {
            texts.add (e.text);
            if (e.ticked)
                ticked.add (e.text);
        }
        EXPECT_EQ (texts.joinIntoString ("|"), "Resize|75%|100%|125%|150%|Check for updates...|User guide|About");
        EXPECT_EQ (ticked.joinIntoString ("|"), juce::String (c.ticked != nullptr ? c.ticked : "")) << c.scale;
        // "Resize" is a section header over the sizes and cannot be chosen.
        EXPECT_FALSE (entries[0].selectable);
        press (juce::KeyPress::escapeKey);
        pump();
    }
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

    click (button (ToolBar::menuButtonId));
    chooseFromMenu ("150%");
    click (button (ToolBar::menuButtonId));
    chooseFromMenu ("75%");
    // Choosing a size only reports it through the callback; the fixture records it and the desktop
    // scale stays unchanged here.
    EXPECT_EQ (scales, (std::vector<float> { 1.5f, 0.75f }));

    click (button (ToolBar::menuButtonId));
    chooseFromMenu ("About");
    click (button (ToolBar::menuButtonId));
    chooseFromMenu ("Check for updates...");
    EXPECT_EQ (aboutCalls, 1);
    EXPECT_EQ (checkCalls, 1);

    // While a check runs its item is disabled.
    toolbar->setCheckingForUpdates (true);
    click (button (ToolBar::menuButtonId));
    for (const auto& e : entriesOf (*openMenus().front()))
    {
        if (e.text == "Check for updates...")
        {
            // A disabled item offers no press action, so it shows as not selectable.
            EXPECT_FALSE (e.selectable);
        }
    }
    press (juce::KeyPress::escapeKey);
    pump();
    toolbar->setCheckingForUpdates (false);
}

// The delete box and the menus act on the toolbar: closing the editor with one of them open
// must close them, and nothing may run afterwards.
TEST_F (ToolBarTest, BoxesAndMenusOpenWhenTheToolBarGoesDoNothing)
{
    addUserPresets ({ "Only" });
    library().loadPreset (library().getUserPresets()[0].id, true);

    click (button (ToolBar::deleteButtonId));
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    toolbar.reset();
    pump (100);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (library().getUserPresets().size(), 1u);

    // Pointers to the two member functions that open the preset menu and the main menu. Each round
    // highlights an item with two Downs, destroys the toolbar and then presses Return. scales
    // staying empty and "Only" staying current show the highlighted item never ran.
    for (const auto& open : { &ToolBar::onPresetClicked, &ToolBar::onMenuClicked })
    {
        makeToolBar();
        ((*toolbar).*open)();
        ASSERT_EQ (openMenus().size(), 1u);
        press (juce::KeyPress::downKey);
        press (juce::KeyPress::downKey);
        toolbar.reset();
        pump (100);
        EXPECT_TRUE (openMenus().empty());
        press (juce::KeyPress::returnKey);
        pump (60);
    }
    EXPECT_TRUE (scales.empty());
    EXPECT_EQ (library().getCurrentPreset().name, "Only");

    // The library no longer calls the destroyed toolbar.
    library().setModified (true);
    // Changes after the toolbar is gone must reach no listener; the test would crash if the
    // library still called it.
    library().loadPreset (0, true);

    // "User guide" without a guide beside the module: the warning box names the folder, and
    // goes with the toolbar.
    ASSERT_FALSE (bundleFolder().getChildFile ("userguide.pdf").existsAsFile());
    makeToolBar();
    click (button (ToolBar::menuButtonId));
    chooseFromMenu ("User guide");
    ASSERT_TRUE (pumpUntil ([] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; }));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent()->getName(), "User Guide");
    EXPECT_EQ (lookAndFeel.messages.strings.getLast(), "Can't find " + bundleFolder().getFullPathName());
    toolbar.reset();
    EXPECT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
}

TEST_F (ToolBarTest, UpdateButtonSitsLeftOfTheMenuButtonWithReturnAsItsShortcut)
{
    int clicks = 0;
    toolbar->showUpdateButton ("Version 1.0.2 is available", [&] { ++clicks; });
    auto& update = child<juce::TextButton> (ToolBar::updateButtonId);
    ASSERT_TRUE (update.isVisible());
    const int width = lookAndFeel.getTextButtonWidthToFitText (update, 24);
    // The update button's right edge is at 1028, where the menu button starts. Its width is what
    // the look-and-feel gives for the text at height 24, and it spans the full strip height.
    EXPECT_EQ (update.getBounds(), juce::Rectangle<int> (1028 - width, 0, width, 24));
    EXPECT_EQ (update.getButtonText(), "Version 1.0.2 is available");

    // Return clicks it from anywhere in the window (JUCE reads the key's real state, which
    // a test cannot press, so the registration is what is checked here). It takes no keyboard
    // focus itself: a click on the panel must not hand the host's keyboard to it.
    EXPECT_TRUE (update.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (update.getWantsKeyboardFocus());
    EXPECT_FALSE (update.getMouseClickGrabsKeyboardFocus());

    click (update);
    EXPECT_EQ (clicks, 1);
    toolbar->hideUpdateButton();
    EXPECT_FALSE (update.isVisible());
}

TEST_F (ToolBarTest, MissingUserGuideShowsTheFolderItLookedIn)
{
    const auto folder = home.home().getChildFile ("Morvalent.vst3");
    folder.createDirectory();
    {
        // The returned object owns the box; leaving this scope destroys it, which must close the
        // box.
        auto box = openUserGuideIn (folder);
        EXPECT_TRUE (pumpUntil ([] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; }));
        ASSERT_FALSE (lookAndFeel.titles.isEmpty());
        EXPECT_EQ (lookAndFeel.titles.strings.getLast(), "User Guide");
        EXPECT_EQ (lookAndFeel.messages.strings.getLast(), "Can't find " + folder.getFullPathName());
        EXPECT_EQ (lookAndFeel.icons.back(), juce::MessageBoxIconType::WarningIcon);
        if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
        {
            ASSERT_EQ (w->getNumButtons(), 1);
            EXPECT_EQ (w->getButton (0)->getButtonText(), "OK");
        }
    }
    // The box goes with its owner.
    EXPECT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
}

// The opener gets the guide's path as one argument: no shell ever reads it, so quotes, $(...)
// and backquotes in the bundle's path cannot run anything.
TEST_F (ToolBarTest, UserGuideOpenerPassesThePathUntouched)
{
    const auto root = home.home();
    const auto marker1 = root.getChildFile ("marker1");
    const auto marker2 = root.getChildFile ("marker2");
    // The folder name holds double and single quotes, a $(...) and a backquoted command each of
    // which would create a marker file, a backslash, a semicolon and an ampersand. If any shell
    // parsed the path, a marker would appear.
    const auto folder = juce::File (root.getFullPathName() + "/Morvalent \"q\" 'a' $(touch " + marker1.getFullPathName()
                                    + ") `touch " + marker2.getFullPathName() + "` \\ ;&.vst3");
    ASSERT_TRUE (folder.createDirectory());
    const auto guide = folder.getChildFile ("userguide.pdf");
    ASSERT_TRUE (guide.replaceWithText ("%PDF-1.4\n"));

    // A stand-in desktop opener that records its arguments.
    const auto bin = root.getChildFile ("bin");
    bin.createDirectory();
    const auto received = root.getChildFile ("received.txt");
    const auto opener = bin.getChildFile ("xdg-open");
    // The opener script writes "argument count|first argument" to a .part file and then renames
    // it, so the wait below never reads a half-written file.
    opener.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + received.getFullPathName() + ".part\"\nmv \""
                            + received.getFullPathName() + ".part\" \"" + received.getFullPathName() + "\"\n",
                            false, false, "\n");
    opener.setExecutePermission (true);

    // The script's folder goes in front of PATH, so a PATH lookup of the opener finds it first.
    // The old PATH is put back right after the launch.
    const juce::String oldPath (std::getenv ("PATH"));
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    auto box = openUserGuideIn (folder);
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    EXPECT_TRUE (pumpUntil ([&] { return received.existsAsFile(); }, 10000));
    // Exactly one argument, equal to the guide's full path, character for character.
    EXPECT_EQ (received.loadFileAsString(), "1|" + guide.getFullPathName());
    // A short extra pause gives any command hidden in the path time to leave its marker before the
    // checks.
    pump (200);
    EXPECT_FALSE (marker1.exists());
    EXPECT_FALSE (marker2.exists());
    // With the guide present no warning box is shown.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // A program that cannot be found makes the launch report failure instead of succeeding
    // silently.
    EXPECT_FALSE (startDetachedProcess ("no-such-opener-anywhere", {}));
}
