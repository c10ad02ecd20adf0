/*
 * Checks the library's behaviour as a state machine: which preset is current, the modified flag,
 * how often the change callback runs, the A/B comparison slots, next and previous navigation, and
 * the exact parameter values after applying. start() builds a processor over a temporary home and
 * points the library's change callback at a counter, so each test measures callbacks as the change
 * in calls across one action. presetJson builds small preset texts for writePresetFile, and
 * touchParameter stands in for a knob.
 */
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace PresetTestSupport;

namespace
{
// A processor over a temporary home whose presets folder may be filled before it starts.
struct LibraryFixture : ::testing::Test
{
    TestHome::Scoped home;
    std::unique_ptr<MultiPitchShifterAudioProcessor> processor;
    // This counter is never reset; the tests compare it before and after an action.
    int calls = 0;

    juce::File folder() const { return home.presetsFolder(); }

    // The callback is set only after the processor is built. Anything the library signals while it
    // is being constructed is therefore not counted, which is why a fresh library shows 0 calls.
    // The new processor is built before the old one is released.
    PresetsLibrary& start()
    {
        processor = std::make_unique<MultiPitchShifterAudioProcessor>();
        auto& library = processor->getPresetsLibrary();
        library.setOnChange ([this] { ++calls; });
        return library;
    }

    // These helpers are only valid after start() has created a processor.
    PresetsLibrary& library() { return processor->getPresetsLibrary(); }
    juce::AudioProcessorValueTreeState& parameters() { return *processor->getValueTreeState(); }

    // Produces entries such as "Lead=101", in list order.
    juce::StringArray userNames()
    {
        juce::StringArray names;
        for (const auto& p : library().getUserPresets())
            names.add (p.name + "=" + juce::String (p.id));
        return names;
    }
};

// Returns a pointer into a static string that the next call overwrites, so each result must be
// used before presetJson is called again.
const char* presetJson (const char* name, double delay1)
{
    static juce::String text;
    text = juce::String ("{\"presetName\": \"") + name + "\", \"delay1\": " + juce::String (delay1) + "}";
    return text.toRawUTF8();
}
} // namespace

TEST_F (LibraryFixture, StartsOnDefaultUnmodifiedWithSlotAAndCreatesTheFolders)
{
    auto& lib = start();
    EXPECT_TRUE (folder().isDirectory());
    EXPECT_EQ (lib.getCurrentPreset().id, 0);
    EXPECT_EQ (lib.getCurrentPreset().name, "default");
    EXPECT_FALSE (lib.isModified());
    EXPECT_FALSE (lib.isUserPreset());
    EXPECT_EQ (lib.getCurrentSlot(), 0);
    EXPECT_FALSE (lib.isSlotFilled (0));
    EXPECT_FALSE (lib.isSlotFilled (1));
    EXPECT_TRUE (lib.getUserPresets().empty());
    ASSERT_FALSE (lib.getFactoryPresets().empty());
    EXPECT_EQ (lib.getFactoryPresets().front().name, "default");
    // Factory ids equal their index in the factory list, with default at 0.
    for (size_t i = 0; i < lib.getFactoryPresets().size(); ++i)
        EXPECT_EQ (lib.getFactoryPresets()[i].id, (int) i);
    EXPECT_EQ (calls, 0);
}

// The transition table: current id, flag, callback and parameters after each operation,
// applied in sequence to one library.
TEST_F (LibraryFixture, TransitionTable)
{
    writePresetFile (folder(), "Lead.preset", presetJson ("Lead", 300));
    auto& lib = start();
    ASSERT_EQ (lib.getUserPresets().size(), 1u);
    const int lead = lib.getUserPresets()[0].id;
    EXPECT_EQ (lead, 101);

    // A call count can be a range, because loading with apply may signal once or twice. delay1 is
    // the expected plain value after the step.
    struct Step
    {
        const char* what;
        std::function<void()> action;
        int id;
        bool modified;
        int minCalls, maxCalls;
        float delay1;
    };
    auto& p = *processor;
    // Traced rules: the first knob turn sets the flag and calls back once, and later turns call
    // nothing. Loading without applying keeps the parameters and the flag. An unknown id such as
    // 77 falls back to default and applies it, so delay1 becomes 0. Adding a preset and copying a
    // slot leave the current preset alone. Overwriting clears the flag, and an overwrite while
    // unmodified is silent. Deleting Lead (101, first in the list) moves to 0 and leaves 400 in
    // place.
    const Step steps[] = {
        { "load user, apply", [&] { lib.loadPreset (lead, true); }, lead, false, 1, 2, 300 },
        { "knob", [&] { touchParameter (p, "delay1", 120.0); }, lead, true, 1, 1, 120 },
        { "second knob", [&] { touchParameter (p, "delay1", 130.0); }, lead, true, 0, 0, 130 },
        { "setModified same", [&] { lib.setModified (true); }, lead, true, 0, 0, 130 },
        { "load default, no apply", [&] { lib.loadPreset (0, false); }, 0, true, 1, 1, 130 },
        { "setModified false", [&] { lib.setModified (false); }, 0, false, 1, 1, 130 },
        { "load unknown id, apply", [&] { lib.loadPreset (77, true); }, 0, false, 1, 2, 0 },
        { "load user, no apply", [&] { lib.loadPreset (lead, false); }, lead, false, 1, 1, 0 },
        { "copy to other slot", [&] { lib.copyToOtherSlot(); }, lead, false, 0, 0, 0 },
        { "add user preset", [&] { lib.addUserPreset ("New", parameters().copyState()); }, lead, false, 0, 0, 0 },
        { "knob again", [&] { touchParameter (p, "delay1", 400.0); }, lead, true, 1, 1, 400 },
        { "overwrite current", [&] { lib.overwriteCurrentUserPreset (parameters().copyState()); }, lead, false, 1, 1, 400 },
        { "overwrite unmodified", [&] { lib.overwriteCurrentUserPreset (parameters().copyState()); }, lead, false, 0, 0, 400 },
        { "delete current", [&] { EXPECT_TRUE (lib.deleteCurrentUserPreset()); }, 0, false, 0, 0, 400 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const int before = calls;
        step.action();
        EXPECT_EQ (lib.getCurrentPreset().id, step.id);
        EXPECT_EQ (lib.isModified(), step.modified);
        EXPECT_GE (calls - before, step.minCalls);
        EXPECT_LE (calls - before, step.maxCalls);
        EXPECT_FLOAT_EQ (plain (p, "delay1"), step.delay1);
    }
}

TEST_F (LibraryFixture, ApplyingDefaultRestoresTheStartUpSnapshotAndAbsentValuesTakeDefaults)
{
    // The file sets pitch1, nulls hicut1 and has no delay2 entry.
    writePresetFile (folder(), "Sparse.preset", "{\"presetName\": \"Sparse\", \"pitch1\": 0.5, \"hicut1\": null}");
    auto& lib = start();
    // delay2 and hicut1 are moved off their defaults first, so the checks show that the preset
    // reset them.
    touchParameter (*processor, "delay2", 700.0);
    touchParameter (*processor, "hicut1", 900.0);

    lib.loadPreset (lib.findPresetId ("Sparse", true), true);
    EXPECT_FLOAT_EQ (plain (*processor, "pitch1"), 0.5f);
    EXPECT_FLOAT_EQ (plain (*processor, "delay2"), 0.0f);      // no entry: default
    EXPECT_FLOAT_EQ (plain (*processor, "hicut1"), 20000.0f);  // null: filled with the default at load

    touchParameter (*processor, "delay2", 700.0);
    const int before = calls;
    // Applying default brings every parameter back to its default: the loop compares normalised
    // values exactly.
    lib.loadPreset (0, true);
    EXPECT_GE (calls - before, 1);
    EXPECT_FALSE (lib.isModified());
    for (auto* parameter : processor->getParameters())
    {
        // The loop relies on every parameter being a RangedAudioParameter.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
    }
}

// "default", the factory presets and the user presets form one ring.
TEST_F (LibraryFixture, NextAndPreviousRunThroughBothListsAsOneRing)
{
    {
        // This block ends before the second start(), so lib and factory here are never used after
        // their processor is replaced.
        auto& lib = start();
        const auto& factory = lib.getFactoryPresets();
        lib.loadPreset (factory.back().id, true);
        lib.nextPreset();
        EXPECT_EQ (lib.getCurrentPreset().id, 0) << "last factory entry wraps to default without user presets";
        lib.previousPreset();
        EXPECT_EQ (lib.getCurrentPreset().id, factory.back().id);
    }

    writePresetFile (folder(), "a.preset", presetJson ("a", 10));
    writePresetFile (folder(), "b.preset", presetJson ("b", 20));
    auto& lib = start();
    const auto& factory = lib.getFactoryPresets();
    const auto& user = lib.getUserPresets();
    ASSERT_EQ (user.size(), 2u);

    lib.loadPreset (factory.back().id, true);
    lib.nextPreset();
    EXPECT_EQ (lib.getCurrentPreset().id, user.front().id);
    // Folder listing order is not fixed, so the expected delay1 depends on which file is first in
    // the list.
    EXPECT_FLOAT_EQ (plain (*processor, "delay1"), user.front().name == "a" ? 10.0f : 20.0f);
    lib.nextPreset();
    EXPECT_EQ (lib.getCurrentPreset().id, user.back().id);
    lib.nextPreset();
    EXPECT_EQ (lib.getCurrentPreset().id, 0);
    lib.previousPreset();
    EXPECT_EQ (lib.getCurrentPreset().id, user.back().id);
    // The preset is loaded without applying; the check is that previousPreset steps from the
    // current id whether or not it was applied.
    lib.loadPreset (user.front().id, false);
    lib.previousPreset();
    EXPECT_EQ (lib.getCurrentPreset().id, factory.back().id);
    // Stepping applies the preset and leaves it unmodified.
    EXPECT_FALSE (lib.isModified());
}

TEST_F (LibraryFixture, ComparisonSlots)
{
    auto& lib = start();
    // The touch sets the modified flag here, so the slot actions below have no flag change to
    // report.
    touchParameter (*processor, "delay1", 111.0);

    const int before = calls;
    lib.selectSlot (0); // the active slot: nothing, not even a store
    EXPECT_FALSE (lib.isSlotFilled (0));

    lib.selectSlot (1); // B is empty: A takes the current state, nothing audible changes
    EXPECT_TRUE (lib.isSlotFilled (0));
    EXPECT_FALSE (lib.isSlotFilled (1));
    EXPECT_EQ (lib.getCurrentSlot(), 1);
    EXPECT_FLOAT_EQ (plain (*processor, "delay1"), 111.0f);

    touchParameter (*processor, "delay1", 222.0);
    lib.selectSlot (0); // B stores 222, A's 111 comes back
    EXPECT_TRUE (lib.isSlotFilled (1));
    EXPECT_FLOAT_EQ (plain (*processor, "delay1"), 111.0f);
    lib.selectSlot (1);
    EXPECT_FLOAT_EQ (plain (*processor, "delay1"), 222.0f);

    // Copies slot B's state into slot A. The next touch changes only the live state of B.
    lib.copyToOtherSlot(); // B's state into A
    touchParameter (*processor, "delay1", 333.0);
    // Switching to A stores 333 in B and brings back the 222 that was copied into A.
    lib.selectSlot (0);
    EXPECT_FLOAT_EQ (plain (*processor, "delay1"), 222.0f);
    EXPECT_EQ (calls - before, 0) << "slots never call back (the flag was already set)";
    // Slots don't change which preset is current.
    EXPECT_EQ (lib.getCurrentPreset().id, 0);
}

// A host leaves switches at fractions (0.3 reads as "off") and a value within a rounding error
// of the next one; applying a preset, a host program or a comparison slot then gives every
// parameter exactly its value in the tree applied, or its default, also where the old and the
// new value are the same once snapped. Values the parameters round or snap (a delay between
// whole milliseconds) are taken in while applying: the preset does not turn modified later.
TEST_F (LibraryFixture, ApplyingSetsEveryParameterExactlyWithoutMarkingItModified)
{
    // 100.4 is not a whole millisecond, pitch2 is at its maximum, and mono is written as the
    // integer 1.
    writePresetFile (folder(), "Odd.preset", "{\"presetName\": \"Odd\", \"delay1\": 100.4, \"pitch2\": 1.0, \"mono\": 1}");
    auto& lib = start();
    auto& p = *processor;
    const int odd = lib.findPresetId ("Odd", true);
    ASSERT_NE (odd, 0);

    // Sets normalised values as a host would. Switches get 0.3, 0.45 or 0.49, which read as off,
    // and 0.7, which reads as on. pitch2 gets a value just under 1.
    auto hostWrites = [&]
    {
        const std::pair<const char*, float> fractions[] = { { "micropitch1", 0.3f }, { "vintage2", 0.3f }, { "flange1", 0.45f },
                                                            { "pingPong", 0.3f }, { "mono", 0.7f }, { "off2", 0.49f },
                                                            { "pitch2", 0.99999994f }, { "link", 0.2f } };
        for (auto [id, normalised] : fractions)
            parameters().getParameter (id)->setValueNotifyingHost (normalised);
    };
    // For each parameter, the tree's value goes through the parameter's own conversion to a
    // normalised value; with no entry, its default is used. The test then demands exact float
    // equality, with no tolerance.
    auto exactly = [&] (const juce::ValueTree& tree) -> ::testing::AssertionResult
    {
        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto child = tree.getChildWithProperty ("id", ranged->paramID);
            const auto* value = child.getPropertyPointer ("value");
            const float expected = value != nullptr ? ranged->convertTo0to1 ((float) *value) : ranged->getDefaultValue();
            if (ranged->getValue() != expected)
                return ::testing::AssertionFailure() << ranged->paramID << " is " << ranged->getValue() << ", not " << expected;
        }
        return ::testing::AssertionSuccess();
    };
    // Ids below 100 index the factory list directly, because factory ids equal their index. Any
    // other id means the one user preset, Odd.
    auto presetTree = [&] (int id) { return (id < 100 ? lib.getFactoryPresets()[(size_t) id] : lib.getUserPresets().front()).state; };

    // Slot B holds the state with the host's fractions snapped, as the parameter tree keeps them.
    hostWrites();
    // Selecting B while it is empty stores the host-altered state in A. The copy of the live tree
    // taken on B is the state B will hold.
    lib.selectSlot (1);
    const auto slotB = parameters().copyState();
    lib.selectSlot (0);

    struct Case
    {
        const char* what;
        std::function<void()> apply;
        std::function<juce::ValueTree()> applied;
    };
    const Case cases[] = {
        { "factory preset", [&] { lib.loadPreset (14, true); }, [&] { return presetTree (14); } },
        { "user preset", [&] { lib.loadPreset (odd, true); }, [&] { return presetTree (odd); } },
        { "default", [&] { lib.loadPreset (0, true); }, [&] { return presetTree (0); } },
        { "host program", [&] { p.setCurrentProgram (32); }, [&] { return presetTree (32); } },
        { "slot B", [&] { lib.selectSlot (1); }, [&] { return slotB; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from slot A with factory preset 1 applied and the host's fractions
        // written. The applied values therefore differ from the live ones beforehand.
        lib.selectSlot (0);
        lib.loadPreset (1, true);
        hostWrites();
        c.apply();
        EXPECT_TRUE (exactly (c.applied()));
        // The flag is only checked where slot A is active, which leaves out the slot B case.
        if (lib.getCurrentSlot() == 0)
        {
            EXPECT_FALSE (lib.isModified());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (150); // the parameter state's timer
            // copyState flushes pending parameter values into the tree. A flag still false
            // afterwards shows that no snapped value counted as a change.
            parameters().copyState();
            EXPECT_FALSE (lib.isModified());
        }
    }
}

TEST_F (LibraryFixture, FindPresetIdIsExactAndTakesTheFirstOfEqualNames)
{
    writePresetFile (folder(), "x.preset", presetJson ("Twin", 1));
    writePresetFile (folder(), "y.preset", presetJson ("Twin", 2));
    auto& lib = start();
    ASSERT_EQ (lib.getUserPresets().size(), 2u);
    EXPECT_EQ (lib.findPresetId ("Twin", true), lib.getUserPresets().front().id);
    // The match is case-sensitive and exact; a name that is not found gives 0.
    EXPECT_EQ (lib.findPresetId ("twin", true), 0);
    // With false, the user preset named Twin is not found.
    EXPECT_EQ (lib.findPresetId ("Twin", false), 0);
    EXPECT_EQ (lib.findPresetId ("default", false), 0);
}
