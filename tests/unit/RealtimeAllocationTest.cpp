// Counts heap allocations made while the engine processes audio. The test executable
// interposes the C library's allocation functions (under operator new and JUCE's
// own heap blocks alike) with counting versions; counting is on only on the thread
// processing the block, and only while it does (JUCE's own threads go on
// allocating meanwhile).

#include "EngineTestRig.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Sanitizers bring allocators of their own; there the count is not taken.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define MORVALENT_COUNT_ALLOCATIONS 0
#else
 #define MORVALENT_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long releases = 0;
} // namespace

#if MORVALENT_COUNT_ALLOCATIONS
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
}

extern "C"
{
void* malloc (size_t size)
{
    if (counting)
        ++allocations;
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_realloc (p, size);
}

void free (void* p)
{
    if (counting && p != nullptr)
        ++releases;
    __libc_free (p);
}
}
#endif

TEST (RealtimeSafety, ProcessBlockNeverAllocatesAfterPreparation)
{
    if (! MORVALENT_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";

    EngineTest::ProcessorRig rig (2, 2, 48000.0, 1024);
    auto& processor = rig.processor;

    // Buffers of every size the host will send, made before counting starts.
    std::vector<juce::AudioBuffer<float>> buffers;
    for (int n : { 1024, 64, 1, 333, 1024, 512 })
        buffers.emplace_back (2, n);
    juce::MidiBuffer midi;

    // Each step changes something between blocks, as a host's automation would.
    struct Step { const char* id; float value; };
    const std::vector<std::vector<Step>> steps {
        {},
        { { "pitch1", 1.0f }, { "pitch2", -1.0f }, { "feedback1", 50.0f }, { "pingPong", 1.0f } }, // splices
        { { "delay1", 120.0f }, { "pitch1", 0.0f } },                                              // requested splice
        { { "vintage1", 1.0f }, { "lfo2", 2.0f } },
        { { "flange2", 1.0f }, { "dryPan", 0.5f }, { "wetLvl1", -6.0f } },
        { { "link", 1.0f } },
        { { "revLink", 1.0f }, { "fbBoth", 1.0f } },
        { { "panLink", 1.0f }, { "pitch1", 0.3f } },
        { { "vintage1", 0.0f }, { "flange2", 0.0f }, { "mono", 1.0f }, { "off1", 1.0f } },
        { { "off1", 0.0f }, { "link", 0.0f }, { "revLink", 0.0f }, { "panLink", 0.0f }, { "inLvl", 6.0f } },
    };

    long total = 0, totalReleases = 0;
    unsigned seed = 1;
    for (int round = 0; round < 3; ++round)
        for (const auto& step : steps)
        {
            for (const auto& change : step)
                rig.set (change.id, change.value);
            for (auto& buffer : buffers)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto input = EngineTest::noise (buffer.getNumSamples(), seed++);
                    buffer.copyFrom (ch, 0, input.data(), buffer.getNumSamples());
                }
                allocations = 0;
                releases = 0;
                counting = true;
                processor.processBlock (buffer, midi);
                counting = false;
                total += allocations;
                totalReleases += releases;
            }
        }

    EXPECT_EQ (total, 0);
    EXPECT_EQ (totalReleases, 0);

    // The counter does see allocations when there are some, by operator new and by JUCE's
    // buffers.
    allocations = 0;
    counting = true;
    auto* probe = new std::vector<float> (10);
    juce::AudioBuffer<float> grown (2, 100000);
    counting = false;
    delete probe;
    EXPECT_GE (allocations, 3);
}
