// MorvalentBench: 60 s of stereo audio at 48 kHz through the processor, per case and block
// size, on the calling thread. Prints times real time and nanoseconds per (stereo) sample.
//
//   MorvalentBench [--seconds S] [--repeat N] [--case NAME] [--block N]
//
// Each figure is the best of N runs (default 3); the median is shown beside it.

#include "engine/MultiPitchShifterAudioProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
// One benchmark setting: a name to filter on with --case and the parameter values applied before a
// run.
struct Case
{
    const char* name;
    // Values are in each parameter's own units; runOnce converts them to the 0..1 range before
    // setting them.
    std::vector<std::pair<const char*, float>> parameters;
};

const std::vector<Case>& cases()
{
    // Built once on the first call; rows are printed in this order.
    static const std::vector<Case> all {
        { "unison", { { "delay1", 250.0f }, { "delay2", 375.0f }, { "pitch1", 0.0f }, { "pitch2", 0.0f } } },
        { "harmonizer", { { "pitch1", -5.0f / 12.0f }, { "pitch2", 7.0f / 12.0f }, { "delay1", 20.0f }, { "delay2", 30.0f } } },
        { "worst", { { "pitch1", 1.0f }, { "pitch2", -1.0f }, { "lfo1", 2.0f }, { "lfo2", 2.0f },
                     { "feedback1", 50.0f }, { "feedback2", 50.0f }, { "pingPong", 1.0f },
                     { "delay1", 300.0f }, { "delay2", 450.0f } } },
        { "vintage", { { "vintage1", 1.0f }, { "vintage2", 1.0f }, { "pitch1", -5.0f / 12.0f }, { "pitch2", 7.0f / 12.0f },
                       { "delay1", 20.0f }, { "delay2", 30.0f } } },
        { "flange", { { "flange1", 1.0f }, { "flange2", 1.0f }, { "pitch1", 0.1f }, { "pitch2", -0.1f },
                      { "lfo1", 0.5f }, { "lfo2", 0.3f }, { "feedback1", 30.0f } } },
    };
    return all;
}

// Seconds to process `seconds` of audio in blocks of `block`.
double runOnce (const Case& c, int block, double seconds, const juce::AudioBuffer<float>& noise)
{
    constexpr double rate = 48000.0;
    // Each run builds a fresh processor, so no state carries over from earlier runs or cases.
    MultiPitchShifterAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    for (const auto& [id, value] : c.parameters)
    {
        auto* parameter = processor.getValueTreeState()->getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    // The rate and block size are set before prepareToPlay, so the processor is prepared for the
    // largest block it will get.
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Total samples: 60 s at 48 kHz gives 2,880,000, which is 5625 blocks of 512 or 90,000 blocks
    // of 32.
    const long total = (long) (seconds * rate);
    const int loop = noise.getNumSamples();
    int source = 0;

    // Only the processing loop is timed, not construction, preparation or release.
    const auto start = std::chrono::steady_clock::now();
    for (long done = 0; done < total; done += block)
    {
        // The last block may be shorter: 1.001 s gives 48,048 samples, so after 93 blocks of 512
        // the last one holds 432.
        const int n = (int) std::min ((long) block, total - done);
        // Wraps when the next block would run past the noise: with 48,000 samples and blocks of
        // 512, the source resets after 93 blocks at 47,616, skipping the last 384 samples each
        // lap.
        if (source + n > loop)
            source = 0;
        // Resizing for a short last block is done with avoidReallocating set to true.
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, noise, 0, source, n);
        buffer.copyFrom (1, 0, noise, 1, source, n);
        source += n;
        processor.processBlock (buffer, midi);
    }
    const auto end = std::chrono::steady_clock::now();
    processor.releaseResources();
    return std::chrono::duration<double> (end - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    double seconds = 60.0;
    int repeat = 3, onlyBlock = 0;
    juce::String onlyCase;
    // Arguments are read in pairs, so a trailing option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String arg (argv[i]), value (argv[i + 1]);
        if (arg == "--seconds") seconds = value.getDoubleValue();
        else if (arg == "--repeat") repeat = std::max (1, value.getIntValue());
        else if (arg == "--case") onlyCase = value;
        else if (arg == "--block") onlyBlock = value.getIntValue();
        else
        {
            std::fprintf (stderr, "usage: MorvalentBench [--seconds S] [--repeat N] [--case NAME] [--block N]\n");
            return 1;
        }
    }

    // One second of noise, looped.
    juce::AudioBuffer<float> noise (2, 48000);
    // A fixed seed gives the same noise on every run and every invocation.
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, dist (rng));

    std::printf ("%.0f s of stereo audio at 48 kHz, best (median) of %d run(s)\n\n", seconds, repeat);
    std::printf ("%-12s %6s %14s %14s %12s\n", "case", "block", "x real time", "(median)", "ns/sample");
    for (const auto& c : cases())
    {
        if (onlyCase.isNotEmpty() && onlyCase != c.name)
            continue;
        // Only these two block sizes are tried, so a --block value other than 32 or 512 prints no
        // rows.
        for (int block : { 32, 512 })
        {
            if (onlyBlock > 0 && block != onlyBlock)
                continue;
            std::vector<double> times;
            for (int r = 0; r < repeat; ++r)
                times.push_back (runOnce (c, block, seconds, noise));
            std::sort (times.begin(), times.end());
            // For 3 runs the median is index 1; for an even count this picks the upper middle
            // value.
            const double best = times.front(), median = times[times.size() / 2];
            // Example: 0.6 s for 60 s of audio prints 100 x real time and 0.6e9 / 2,880,000 ≈
            // 208.33 ns per stereo sample.
            std::printf ("%-12s %6d %14.0f %14.0f %12.2f\n", c.name, block, seconds / best, seconds / median,
                         best * 1e9 / (seconds * 48000.0));
            // Flushed so each row appears as soon as it is measured.
            std::fflush (stdout);
        }
    }
    return 0;
}
