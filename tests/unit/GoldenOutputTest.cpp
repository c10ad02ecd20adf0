// The engine's exact output, pinned. Every optimisation of the block processing must keep
// the output bit for bit; these scenarios cover the benchmark's cases and the other paths
// (vintage, flange, off, link, feedback routing, LFO, micro-pitch, automation, odd block
// sizes, short and long delays under feedback). Each scenario is one test: it renders twice,
// with the engine's fast paths and with only its plain per-sample arithmetic, expects the two
// renders to agree in every output sample and in the final delay line (a failure names the
// first sample that differs), and expects the fast render's hash to be the pinned one.
//
// After a deliberate change of the sound, print fresh hashes with
//   MORVALENT_PRINT_GOLDEN=1 ./MorvalentTests --gtest_filter='GoldenOutput.*'
// (the two renders are still compared), paste each into its scenario's `expected`, and take
// the 64-bit Arm build's value into `expectedArm` where that differs. A change meant to keep
// the sound never re-pins.

#include "EngineTestRig.h"

#include "dsp/FastPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// A small generator of our own, so the automation is the same with every standard library.
struct Lcg
{
    uint64_t state;
    uint32_t next() noexcept
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t) (state >> 33);
    }
    float unit() noexcept { return (float) (next() >> 8) * (1.0f / 16777216.0f); } // [0, 1)
    int below (int n) noexcept { return (int) (next() % (uint32_t) n); }
};

struct Hash
{
    uint64_t value = 1469598103934665603ull;
    void add (const float* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, x + i, sizeof bits);
            for (int b = 0; b < 4; ++b)
                value = (value ^ ((bits >> (8 * b)) & 0xffu)) * 1099511628211ull;
        }
    }
};

struct Scenario
{
    const char* name;
    int ins, outs;
    double rate;
    std::vector<int> blocks;   // block sizes, cycled
    int totalSamples;
    Settings settings;
    // Called before each block with its index: automation.
    std::function<void (EngineTest::ProcessorRig&, int, Lcg&)> automate;
    uint64_t expected;
    // Where the 64-bit Arm build differs (its maths library rounds a few values otherwise).
    uint64_t expectedArm = 0;
};

// Voice parameters the random automation moves, with their ranges.
void randomChange (EngineTest::ProcessorRig& rig, Lcg& rng)
{
    static const char* const words[] = { "delay", "pitch", "micropitch", "wetLvl", "wetPan", "feedback",
                                          "vintage", "hicut", "lfo", "flange", "off" };
    const auto voice = juce::String (1 + rng.below (2));
    const juce::String word (words[rng.below (11)]);
    const float u = rng.unit();
    float value = u;
    if (word == "delay") value = std::floor (u * 200.0f);
    else if (word == "pitch") value = 2.0f * u - 1.0f;
    else if (word == "wetLvl") value = -20.0f * u;
    else if (word == "wetPan") value = 2.0f * u - 1.0f;
    else if (word == "feedback") value = std::floor (u * 90.0f);
    else if (word == "hicut") value = 500.0f + 19000.0f * u;
    else if (word == "lfo") value = u < 0.5f ? 0.0f : 4.0f * u;
    else value = u < 0.5f ? 0.0f : 1.0f; // the switches
    rig.set (word + voice, value);
}

const std::vector<Scenario>& scenarios()
{
    const Settings unison { { "delay1", 250.0f }, { "delay2", 375.0f }, { "pitch1", 0.0f }, { "pitch2", 0.0f } };
    const Settings harmonizer { { "pitch1", -5.0f / 12.0f }, { "pitch2", 7.0f / 12.0f }, { "delay1", 20.0f }, { "delay2", 30.0f } };
    const Settings worst { { "pitch1", 1.0f }, { "pitch2", -1.0f }, { "lfo1", 2.0f }, { "lfo2", 2.0f },
                           { "feedback1", 50.0f }, { "feedback2", 50.0f }, { "pingPong", 1.0f },
                           { "delay1", 300.0f }, { "delay2", 450.0f } };
    const Settings vintage { { "vintage1", 1.0f }, { "vintage2", 1.0f }, { "pitch1", -5.0f / 12.0f }, { "pitch2", 7.0f / 12.0f },
                             { "delay1", 20.0f }, { "delay2", 30.0f } };
    const Settings flange { { "flange1", 1.0f }, { "flange2", 1.0f }, { "pitch1", 0.1f }, { "pitch2", -0.1f },
                            { "lfo1", 0.5f }, { "lfo2", 0.3f }, { "feedback1", 30.0f } };
    auto with = [] (Settings base, Settings more)
    {
        base.insert (base.end(), more.begin(), more.end());
        return base;
    };
    auto every = [] (int period, std::function<void (EngineTest::ProcessorRig&, int)> change)
    {
        return [period, change] (EngineTest::ProcessorRig& rig, int b, Lcg&) { if (b > 0 && b % period == 0) change (rig, b / period); };
    };
    constexpr int second = 48000;

    static const std::vector<Scenario> all {
        { "unison32", 2, 2, 48000.0, { 32 }, 3 * second, unison, {}, 0x1977de0799bddb86ull },
        { "unison512", 2, 2, 48000.0, { 512 }, 3 * second, unison, {}, 0xf5037cf18c6c9332ull },
        { "harmonizer32", 2, 2, 48000.0, { 32 }, 3 * second, harmonizer, {}, 0x9b6d948453942bbcull },
        { "harmonizer512", 2, 2, 48000.0, { 512 }, 3 * second, harmonizer, {}, 0xc4119ca3b0ab1be6ull },
        { "worst32", 2, 2, 48000.0, { 32 }, 3 * second, worst, {}, 0x9a0c91d7da757eddull },
        { "worst512", 2, 2, 48000.0, { 512 }, 3 * second, worst, {}, 0x0f4bdeb4bb4a7bfeull },
        { "vintage32", 2, 2, 48000.0, { 32 }, 3 * second, vintage, {}, 0x60672dd5ac47e37eull },
        { "vintage512", 2, 2, 48000.0, { 512 }, 3 * second, vintage, {}, 0x039d7e905736f173ull },
        { "flange32", 2, 2, 48000.0, { 32 }, 3 * second, flange, {}, 0xd50a031b101fed52ull },
        { "flange512", 2, 2, 48000.0, { 512 }, 3 * second, flange, {}, 0xb127372bd5977c1aull },
        // LFO on one voice only, and with micro-pitch; different rates on the two voices.
        { "lfoMicro", 1, 2, 48000.0, { 64, 100 }, 2 * second,
          { { "pitch1", 0.8f }, { "micropitch1", 1.0f }, { "lfo1", 3.5f }, { "pitch2", -0.6f }, { "lfo2", 0.7f },
            { "delay1", 40.0f }, { "delay2", 10.0f } }, {}, 0x40989032a7fc4fe3ull },
        { "lfoSameRate", 2, 2, 48000.0, { 256 }, 2 * second,
          { { "pitch1", 0.5f }, { "pitch2", 0.5f }, { "lfo1", 1.0f }, { "lfo2", 1.0f }, { "micropitch2", 1.0f } }, {}, 0x1be4d6bf2670d673ull },
        // Feedback routing: own side, both sides, ping-pong, and into a mono line.
        { "feedbackOwn", 2, 2, 48000.0, { 128 }, 2 * second, with (harmonizer, { { "feedback1", 60.0f }, { "feedback2", 40.0f } }), {}, 0x3593158183b49aa8ull },
        { "feedbackBoth", 2, 2, 48000.0, { 128 }, 2 * second,
          with (harmonizer, { { "feedback1", 60.0f }, { "feedback2", 40.0f }, { "fbBoth", 1.0f } }), {}, 0x6a1e9eb880922678ull },
        { "feedbackMonoOut", 1, 1, 48000.0, { 200 }, 2 * second,
          with (worst, { { "feedback2", 100.0f } }), {}, 0xab227524726922efull },
        // Short delays under feedback: the voices read what was just fed back.
        { "feedbackShortDelay", 2, 2, 48000.0, { 96 }, 2 * second,
          { { "delay1", 0.0f }, { "delay2", 1.0f }, { "pitch1", 0.3f }, { "pitch2", -0.2f }, { "feedback1", 70.0f },
            { "feedback2", 70.0f }, { "fbBoth", 1.0f } }, {}, 0x4d5985bbf07da13bull },
        { "feedbackFlangeZero", 2, 2, 48000.0, { 64 }, 2 * second,
          { { "flange1", 1.0f }, { "flange2", 1.0f }, { "feedback1", 80.0f }, { "feedback2", 50.0f }, { "pingPong", 1.0f } }, {}, 0x915ed72e99eb3e6cull },
        // Long delays and long blocks under feedback: the heads' lag reaches around the line.
        { "feedbackLongDelay", 2, 2, 48000.0, { 4096, 3000 }, 4 * second,
          { { "delay1", 1500.0f }, { "delay2", 1480.0f }, { "pitch1", -1.0f }, { "pitch2", 0.4f }, { "feedback1", 50.0f },
            { "feedback2", 30.0f }, { "lfo2", 1.5f } }, {}, 0xa69ff4252c8e592full },
        { "feedbackHugeBlock", 2, 2, 48000.0, { 80000 }, 160000, with (worst, { { "vintage2", 1.0f } }), {}, 0xc2300e8e830735ebull },
        // One voice off, then both, then back on.
        { "off", 2, 2, 48000.0, { 480 }, 2 * second, with (harmonizer, { { "off2", 1.0f }, { "feedback1", 20.0f } }),
          every (40, [] (EngineTest::ProcessorRig& rig, int k) { rig.set (k % 2 ? "off1" : "off2", k % 3 == 0 ? 1.0f : 0.0f); }), 0xcd002a84634b84d8ull },
        // Link modes with changes on either voice.
        { "link", 2, 2, 48000.0, { 256 }, 2 * second, with (harmonizer, { { "link", 1.0f } }),
          every (30, [] (EngineTest::ProcessorRig& rig, int k)
          {
              static const char* const modes[] = { "link", "revLink", "panLink" };
              if (k % 4 == 0)
                  rig.set (modes[(k / 4) % 3], (k / 4) % 2 ? 0.0f : 1.0f);
              rig.set (k % 2 ? "pitch1" : "pitch2", 0.1f * (float) (k % 7) - 0.3f);
              rig.set (k % 2 ? "wetPan2" : "wetPan1", 0.2f * (float) (k % 5) - 0.4f);
              rig.set (k % 3 ? "delay1" : "delay2", (float) (20 * (k % 6)));
          }), 0x8576ae718493fe7aull },
        // Mono in, stereo in with mono on, input/output/dry levels moving.
        { "levelsMono", 2, 2, 48000.0, { 333 }, 2 * second, with (vintage, { { "mono", 1.0f }, { "dryPan", -0.3f } }),
          every (20, [] (EngineTest::ProcessorRig& rig, int k)
          {
              rig.set ("inLvl", (float) (k % 5) - 2.0f);
              rig.set ("outLvl", 1.5f - (float) (k % 4));
              rig.set ("dryLvl", -3.0f * (float) (k % 3));
              rig.set ("wetLvl2", -2.0f * (float) (k % 4));
          }), 0x4b22fecadff41065ull },
        // Random automation of every voice parameter over odd block sizes.
        { "automation", 2, 2, 48000.0, { 1, 7, 32, 100, 511, 2048, 64 }, 4 * second, with (harmonizer, { { "feedback1", 30.0f } }),
          [] (EngineTest::ProcessorRig& rig, int, Lcg& rng)
          {
              const int changes = rng.below (3);
              for (int c = 0; c < changes; ++c)
                  randomChange (rig, rng);
              if (rng.below (16) == 0)
                  rig.set (rng.below (2) ? "pingPong" : "fbBoth", rng.below (2) ? 1.0f : 0.0f);
          }, 0xcab7a51dec91590dull, 0x4b00b462a3d7a1b2ull },
        { "automation44k", 1, 2, 44100.0, { 441, 17 }, 3 * 44100, worst,
          [] (EngineTest::ProcessorRig& rig, int, Lcg& rng) { if (rng.below (4) == 0) randomChange (rig, rng); }, 0x8ef6f6c3bf9f0e45ull },
    };
    return all;
}

void PrintTo (const Scenario& s, std::ostream* out)
{
    *out << s.name;
}

// One run of a scenario: every output sample, the final delay line, and their hash.
struct Rendering
{
    std::vector<std::vector<float>> outputs; // per channel, the whole run
    std::vector<int> blockStarts;            // the first sample of each block
    std::vector<std::vector<float>> line;    // per delay-line channel, after the run
    uint64_t hash = 0;
};

Rendering render (const Scenario& s)
{
    const int largest = *std::max_element (s.blocks.begin(), s.blocks.end());
    EngineTest::ProcessorRig rig (s.ins, s.outs, s.rate, largest);
    for (const auto& [id, value] : s.settings)
        rig.set (id, value);

    Rendering r;
    r.outputs.resize ((size_t) rig.channels());
    Lcg rng { 12345 };
    Hash hash;
    const auto left = EngineTest::noise (s.totalSamples, 7), right = EngineTest::noise (s.totalSamples, 8, 0.3f);
    int done = 0;
    for (int b = 0; done < s.totalSamples; ++b)
    {
        if (s.automate)
            s.automate (rig, b, rng);
        const int n = std::min (s.blocks[(size_t) b % s.blocks.size()], s.totalSamples - done);
        std::vector<std::vector<float>> inputs { std::vector<float> (left.begin() + done, left.begin() + done + n) };
        if (s.ins == 2)
            inputs.emplace_back (right.begin() + done, right.begin() + done + n);
        const auto out = rig.process (inputs);
        r.blockStarts.push_back (done);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
        {
            hash.add (out.getReadPointer (ch), n);
            r.outputs[(size_t) ch].insert (r.outputs[(size_t) ch].end(), out.getReadPointer (ch), out.getReadPointer (ch) + n);
        }
        done += n;
    }
    const auto& line = rig.processor.getDelayLine();
    for (int ch = 0; ch < line.getNumChannels(); ++ch)
    {
        hash.add (line.getReadPointer (ch), line.getNumSamples());
        r.line.emplace_back (line.getReadPointer (ch), line.getReadPointer (ch) + line.getNumSamples());
    }
    r.hash = hash.value;
    return r;
}

// The engine with its fast paths off while this lives.
struct PlainArithmeticOnly
{
    PlainArithmeticOnly() : was (Dsp::fastPathsEnabled.exchange (false)) {}
    ~PlainArithmeticOnly() { Dsp::fastPathsEnabled = was; }
    bool was;
};

uint32_t bitsOf (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

std::string exactly (float x)
{
    char text[64];
    std::snprintf (text, sizeof text, "%.9g (0x%08" PRIx32 ")", (double) x, bitsOf (x));
    return text;
}

// Where two renderings of a scenario first differ bit for bit, in time order over the output
// channels and then over the final delay line; empty when they agree.
std::string firstDifference (const Rendering& fast, const Rendering& plain)
{
    const size_t length = fast.outputs.front().size();
    for (size_t i = 0; i < length; ++i)
    {
        for (size_t ch = 0; ch < fast.outputs.size(); ++ch)
        {
            const float a = fast.outputs[ch][i], b = plain.outputs[ch][i];
            if (bitsOf (a) == bitsOf (b))
                continue;
            const auto block = std::upper_bound (fast.blockStarts.begin(), fast.blockStarts.end(), (int) i) - 1;
            return "output channel " + std::to_string (ch) + ", sample " + std::to_string (i) + " (sample "
                   + std::to_string ((int) i - *block) + " of block " + std::to_string (block - fast.blockStarts.begin())
                   + "): fast " + exactly (a) + ", plain " + exactly (b);
        }
    }
    for (size_t ch = 0; ch < fast.line.size(); ++ch)
    {
        for (size_t i = 0; i < fast.line[ch].size(); ++i)
        {
            const float a = fast.line[ch][i], b = plain.line[ch][i];
            if (bitsOf (a) != bitsOf (b))
                return "delay-line channel " + std::to_string (ch) + ", index " + std::to_string (i) + " after the run: fast "
                       + exactly (a) + ", plain " + exactly (b);
        }
    }
    return {};
}

std::string hex (uint64_t value)
{
    char text[32];
    std::snprintf (text, sizeof text, "0x%016" PRIx64, value);
    return text;
}
} // namespace

class GoldenOutput : public testing::TestWithParam<Scenario>
{
};

TEST_P (GoldenOutput, RendersAsThePlainArithmeticAndAsPinned)
{
    const auto& s = GetParam();
    const auto fast = render (s);
    const auto plain = [&s]
    {
        PlainArithmeticOnly plainOnly;
        return render (s);
    }();

    ASSERT_EQ (fast.outputs.size(), plain.outputs.size());
    ASSERT_EQ (fast.line.size(), plain.line.size());
    const auto difference = firstDifference (fast, plain);
    EXPECT_TRUE (difference.empty()) << "the fast paths and the plain arithmetic first differ in " << difference;

    if (std::getenv ("MORVALENT_PRINT_GOLDEN") != nullptr)
    {
        std::printf ("%-20s %sull\n", s.name, hex (fast.hash).c_str());
        return;
    }
#if defined(__aarch64__)
    const uint64_t pinned = s.expectedArm != 0 ? s.expectedArm : s.expected;
#else
    const uint64_t pinned = s.expected;
#endif
    EXPECT_EQ (fast.hash, pinned) << "rendered " << hex (fast.hash) << ", pinned " << hex (pinned);
}

// One test per scenario, named after it: GoldenOutput.RendersAsThePlainArithmeticAndAsPinned/unison32 ...
INSTANTIATE_TEST_SUITE_P (, GoldenOutput, testing::ValuesIn (scenarios()),
                          [] (const testing::TestParamInfo<Scenario>& scenario) { return std::string (scenario.param.name); });
