/*
 * Unit tests for the per-voice parameter caches and for the linker that copies changes between
 * voice 1 and voice 2. The TwoVoices fixture gives both voices' parameters one shared layout,
 * builds the value tree state from it, and then attaches both voices to one linker. Tests write
 * plain values through the state, run block() and then inspect each cache's change flags, its
 * previous values, its skipNextCallback mark and the linked parameter's value. Voice 1 is updated
 * before voice 2 in each block, so a change links into voice 2 at once but reaches voice 1's cache
 * one block late.
 */
#include "dsp/ShifterProcessor.h"
#include "engine/MultiPitchShifterAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Two voices and their parameters on a bare processor, driven block by block as the
// engine does: voice 1's caches first, then voice 2's.
struct TwoVoices : juce::AudioProcessor
{
    TwoVoices()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        voice1.setupParameters (&layout);
        voice2.setupParameters (&layout);
        // The layout is moved into the state here, so both setupParameters calls must come first,
        // and attachParameters can only run once the state exists.
        state = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "STATE", std::move (layout));
        voice1.attachParameters (*state, linker);
        voice2.attachParameters (*state, linker);
        block(); // first update reports every parameter as changed
    }

    // Because voice 1 updates first, a change that voice 1's update links onto voice 2 is seen by
    // voice 2's update in the same call. A change of voice 2 only reaches voice 1's cache on the
    // following call.
    void block()
    {
        voice1.updateParameters();
        voice2.updateParameters();
    }

    // The plain value goes through the parameter's own range to a normalised one, so ids can be
    // set in their natural units (ms, dB, semitones).
    void set (const char* id, float plain)
    {
        auto* p = state->getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // The read goes back through the range, so it can differ from the value written by range
    // snapping. The tests therefore compare with a tolerance.
    float get (const char* id) const
    {
        auto* p = state->getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    // These overrides only fill in juce::AudioProcessor's pure virtuals. The fixture never plays
    // audio, shows an editor or saves state.
    const juce::String getName() const override { return "TwoVoices"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // The numbers 1 and 2 pick the id suffix, e.g. "pitch1" against "pitch2".
    ShifterProcessor voice1 { 1 }, voice2 { 2 };
    Utils::ParametersLinker linker;
    // Declared last, so it is destroyed before the voices and the linker that were attached to it.
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
};
} // namespace

TEST (ParameterCache, ReportsAChangeOnceAndKeepsThePreviousValue)
{
    TwoVoices v;
    auto& wet = v.voice1.getWetLevelCache();
    EXPECT_TRUE (wet.changedThisBlock) << "the first update is forced";
    v.block();
    EXPECT_FALSE (wet.changedThisBlock);

    // wetLvl1 starts at 0, which is the top of its range (normalised 1.0). After -6 the cache
    // keeps 0 and 1.0 as its previous value and previous normalised value for one block.
    v.set ("wetLvl1", -6.0f);
    v.block();
    EXPECT_TRUE (wet.changedThisBlock);
    EXPECT_NEAR (wet.cachedValue, -6.0f, 1e-4);
    EXPECT_NEAR (wet.previousValue, 0.0f, 1e-4);
    EXPECT_NEAR (wet.previousNormalised, 1.0f, 1e-6);
    // The flag clears on the next block while the cached value stays at -6.
    v.block();
    EXPECT_FALSE (wet.changedThisBlock);
    EXPECT_NEAR (wet.cachedValue, -6.0f, 1e-4);
}

TEST (ParameterCache, AnUnboundCacheReportsNoChange)
{
    // These caches are never bound to a parameter, so not even the first update counts as a change
    // and onChange is never called.
    Utils::FloatParameterCache level;
    Utils::SwitchParameterCache toggle;
    int hookCalls = 0;
    level.onChange = toggle.onChange = [&hookCalls] { ++hookCalls; };
    for (int block = 0; block < 2; ++block)
    {
        level.update();
        toggle.update();
        EXPECT_FALSE (level.changedThisBlock);
        EXPECT_FALSE (toggle.changedThisBlock);
    }
    EXPECT_EQ (hookCalls, 0);
}

TEST (ParametersLinker, GroupsKeysAndMasks)
{
    TwoVoices v;
    const auto& groups = v.linker.getGroups();
    // There is one group per cache key, each holding voice 1's cache and then voice 2's. Only keys
    // 1 and 3 carry invert masks, 4 and 12.
    ASSERT_EQ (groups.size(), 11u);
    const uint8_t masks[] = { 0, 4, 0, 12, 0, 0, 0, 0, 0, 0, 0 };
    for (int key = 0; key < 11; ++key)
    {
        const auto& group = groups.at (key);
        ASSERT_EQ (group.caches.size(), 2u);
        EXPECT_EQ (group.caches[0], v.voice1.getOwnCaches()[(size_t) key]);
        EXPECT_EQ (group.caches[1], v.voice2.getOwnCaches()[(size_t) key]);
        EXPECT_EQ (group.invertMask, masks[key]) << "key " << key;
    }
    EXPECT_EQ (v.voice1.getOwnCaches()[1]->parameter->getParameterID(), "pitch1");
    EXPECT_EQ (v.voice1.getOwnCaches()[10]->parameter->getParameterID(), "flange1");
}

TEST (ParametersLinker, LinkModes)
{
    struct Case
    {
        uint8_t mode;
        const char* changed;
        float value;
        const char* target;
        float expected; // NAN: left alone
    };
    const float alone = std::numeric_limits<float>::quiet_NaN();
    // Each row reads: mode, id written, plain value, id checked, expected result. For example,
    // mode 4 turns pitch1 = 0.5 into pitch2 = -0.5 but copies feedback unchanged. Mode 8 mirrors
    // the pan yet leaves pitch and delay alone, and mode 0 links nothing.
    const Case cases[] = {
        { 1, "delay1", 250.0f, "delay2", 250.0f },
        { 1, "pitch1", 0.5f, "pitch2", 0.5f },
        { 1, "wetPan2", 0.3f, "wetPan1", 0.3f },
        { 4, "pitch1", 0.5f, "pitch2", -0.5f },
        { 4, "wetPan1", 0.3f, "wetPan2", -0.3f },
        { 4, "feedback1", 40.0f, "feedback2", 40.0f },
        { 8, "wetPan2", 0.3f, "wetPan1", -0.3f },
        { 8, "pitch1", 0.5f, "pitch2", alone },
        { 8, "delay1", 100.0f, "delay2", alone },
        { 9, "wetPan1", 0.3f, "wetPan2", -0.3f },
        { 9, "lfo1", 2.0f, "lfo2", 2.0f },
        { 12, "pitch1", 0.25f, "pitch2", -0.25f },
        { 13, "hicut1", 5000.0f, "hicut2", 5000.0f },
        { 0, "delay1", 300.0f, "delay2", alone },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.changed) + " mode " + juce::String (c.mode));
        // Each case uses a fresh fixture, so no mode or value carries over from the previous row.
        TwoVoices v;
        v.linker.setLinkMode (c.mode);
        const float before = v.get (c.target);
        v.set (c.changed, c.value);
        v.block();
        if (std::isnan (c.expected))
            EXPECT_EQ (v.get (c.target), before);
        else
            EXPECT_NEAR (v.get (c.target), c.expected, 1e-3);
        // The parameter that was written keeps its value, so no link comes back onto the source.
        EXPECT_NEAR (v.get (c.changed), c.value, 1e-3) << "never written back";
    }
}

TEST (ParametersLinker, VoiceTwoAppliesALinkedChangeInTheSameBlockWithoutEcho)
{
    TwoVoices v;
    v.linker.setLinkMode (1);
    v.set ("delay1", 250.0f);
    v.block();

    // Index 0 is the delay cache in getOwnCaches order.
    auto* delay2 = v.voice2.getOwnCaches()[0];
    EXPECT_TRUE (delay2->changedThisBlock);
    EXPECT_FALSE (delay2->skipNextCallback) << "the mark is consumed by voice 2's own update";
    EXPECT_NEAR (v.get ("delay2"), 250.0f, 1e-3);
    EXPECT_FALSE (v.voice1.getOwnCaches()[0]->skipNextCallback) << "nothing was written back to voice 1";

    // A change of voice 2 reaches voice 1's parameter at once and its cache in the next block.
    v.set ("delay2", 400.0f);
    v.block();
    EXPECT_NEAR (v.get ("delay1"), 400.0f, 1e-3);
    // The parameter already holds 400, but voice 1's cache has already updated in this block, so
    // it sees the change only in the next block.
    EXPECT_FALSE (v.voice1.getOwnCaches()[0]->changedThisBlock);
    v.block();
    EXPECT_TRUE (v.voice1.getOwnCaches()[0]->changedThisBlock);
    // Voice 2 still reads 400, so the copy onto voice 1 was not linked back onto it.
    EXPECT_NEAR (v.get ("delay2"), 400.0f, 1e-3);
}

// The audio thread may update a member's cache at any moment of a linked write from the
// message thread (copyShifter). A listener on the member's parameter runs the cache's update
// inside setValueNotifyingHost, right after the value is written: the worst moment.
TEST (ParametersLinker, ALinkedWriteIsMarkedBeforeTheMemberCanSeeIt)
{
    TwoVoices v;
    v.set ("delay1", 250.0f);
    v.block();
    auto* source = v.voice1.getOwnCaches()[0]; // delay1
    auto* member = v.voice2.getOwnCaches()[0]; // delay2

    int hookCalls = 0;
    // The original hook is wrapped so that its calls can be counted while it keeps doing its work.
    const auto hook = member->onChange;
    member->onChange = [&hookCalls, hook]
    {
        ++hookCalls;
        hook();
    };

    // This listener stands in for the audio thread. It updates the member cache inside the
    // parameter write and records whether that update saw a change.
    struct AudioThreadNow : juce::AudioProcessorParameter::Listener
    {
        explicit AudioThreadNow (Utils::AbstractParameterCache& c) : cache (c) {}
        void parameterValueChanged (int, float) override
        {
            cache.update();
            sawChange = sawChange || cache.changedThisBlock;
        }
        void parameterGestureChanged (int, bool) override {}
        Utils::AbstractParameterCache& cache;
        bool sawChange = false;
    } audioThread (*member);

    // Link switched on: voice 1 is copied to voice 2.
    v.linker.setLinkMode (1);
    // The listener is only registered around the linked write, so the later set() calls do not
    // trigger it.
    member->parameter->addListener (&audioThread);
    v.linker.propagateFrom (source, 1);
    member->parameter->removeListener (&audioThread);

    EXPECT_TRUE (audioThread.sawChange);
    EXPECT_NEAR (v.get ("delay2"), 250.0f, 1e-3);
    // The linked change must not run voice 2's hook, or it would be pushed on again as if it were
    // a genuine change.
    EXPECT_EQ (hookCalls, 0) << "the linked change was passed back";
    EXPECT_FALSE (member->skipNextCallback) << "a mark is left to swallow the next genuine change";
    EXPECT_FALSE (source->skipNextCallback) << "nothing was written back to voice 1";

    // The next genuine change of voice 2 is linked as usual.
    v.block();
    v.set ("delay2", 400.0f);
    v.block();
    EXPECT_EQ (hookCalls, 1);
    EXPECT_NEAR (v.get ("delay1"), 400.0f, 1e-3);
}

// A copy onto a voice that already holds the values (link switched on over equal voices)
// changes nothing that a cache could see, so it must leave no mark to swallow a later change.
TEST (ParametersLinker, AWriteOfTheValueAlreadyHeldLeavesNoMark)
{
    // Mode 1 links plainly, while modes 4 and 12 invert some keys. Each is run over voices that
    // still hold equal defaults.
    for (const int mode : { 1, 4, 12 })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        TwoVoices v;
        v.linker.setLinkMode ((uint8_t) mode);
        for (auto* cache : v.voice1.getOwnCaches())
            v.linker.propagateFrom (cache, (uint8_t) mode);
        for (auto* cache : v.voice2.getOwnCaches())
            EXPECT_FALSE (cache->skipNextCallback) << cache->parameter->getParameterID();

        // The genuine change afterwards proves that no stale mark swallowed it.
        v.block();
        v.set ("delay2", 400.0f);
        v.block();
        EXPECT_NEAR (v.get ("delay1"), 400.0f, 1e-3);
    }
}

TEST (Processor, CopyShifterPushesEveryParameterOfOneVoice)
{
    MultiPitchShifterAudioProcessor processor;
    auto& state = *processor.getValueTreeState();
    auto set = [&state] (const char* id, float plain)
    {
        auto* p = state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    auto get = [&state] (const char* id)
    {
        auto* p = state.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    };

    set ("delay2", 700.0f);
    set ("pitch2", -0.25f);
    set ("wetPan2", 0.4f);
    set ("vintage2", 1.0f);
    set ("hicut2", 3000.0f);

    // The first argument names the voice copied from and the second a link mode, numbered as in
    // LinkModes.
    processor.copyShifter (2, 1);
    EXPECT_NEAR (get ("delay1"), 700.0f, 1e-3);
    EXPECT_NEAR (get ("pitch1"), -0.25f, 1e-4);
    EXPECT_NEAR (get ("wetPan1"), 0.4f, 1e-4);
    // vintage is a switch, so its value is compared exactly.
    EXPECT_EQ (get ("vintage1"), 1.0f);
    EXPECT_NEAR (get ("hicut1"), 3000.0f, 1e-2);

    // Pan link with link: the copy mirrors the pan.
    processor.copyShifter (1, 9);
    EXPECT_NEAR (get ("wetPan2"), -0.4f, 1e-4);

    // Mode 0 writes nothing.
    set ("delay1", 10.0f);
    processor.copyShifter (1, 0);
    // delay2 keeps the 700 it had before the copy.
    EXPECT_NEAR (get ("delay2"), 700.0f, 1e-3);
}
