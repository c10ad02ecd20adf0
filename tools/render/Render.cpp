// MorvalentRender: processes audio offline through the built Morvalent.vst3.
//
//   MorvalentRender --signal impulse --set delay1=250 --set off2=1 -o out.wav
//   MorvalentRender --input voice.wav --set pitch1=700 --block 256 -o out.wav
//
// Options:
//   -o, --output FILE      WAV file to write (32-bit float)               (required)
//   --input FILE           WAV file to process (mono or stereo)
//   --signal KIND          generated input instead: impulse, sine or noise (default impulse)
//   --seconds S            length of a generated signal                    (default 2)
//   --frequency HZ         sine frequency                                  (default 440)
//   --amplitude A          generated signal's peak                         (default 0.5)
//   --channels 1|2         generated signal's channels                     (default 1)
//   --rate HZ              sample rate of a generated signal               (default 48000)
//   --block N              block size                                      (default 512)
//   --outputs 1|2          output channels                                 (default 2)
//   --tail S               seconds of silence appended to the input        (default 0)
//   --program N            host program to choose before processing
//   --set ID=VALUE         a parameter by id, in the units its text shows (repeatable):
//                          delay1=250 (ms), pitch1=700 (cents)
//   --plugin PATH          the bundle (default: MORVALENT_VST3, else the one this build made)

#include "HostKit.h"

#include <cstdio>
#include <random>

namespace
{
// Command-line settings with their defaults. rateGiven tells an explicit --rate apart from the
// default, so only an explicit one is checked against a WAV input's own rate. program stays -1
// unless --program is given. parameters maps each id to its value text, and parameterOrder keeps
// the ids in the order they first appeared; a repeated --set replaces the value but keeps the id's
// first position.
struct Options
{
    juce::File output, input, plugin;
    juce::String signal = "impulse";
    double seconds = 2.0, frequency = 440.0, rate = 48000.0, tail = 0.0;
    float amplitude = 0.5f;
    int channels = 1, block = 512, outputs = 2, program = -1;
    bool rateGiven = false;
    juce::StringPairArray parameters;
    juce::StringArray parameterOrder;
};

int fail (const juce::String& message)
{
    std::fprintf (stderr, "MorvalentRender: %s\n", message.toRawUTF8());
    return 1;
}

// Walks argv once. Every option except the unknown case takes the next argument through value().
// Any error stops the walk, and the value checks at the end then report only the first rule that
// fails.
bool parse (int argc, char** argv, Options& options, juce::String& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Consumes the following argument by advancing i. If there is none, it sets error and
        // returns an empty string, which the check after the option chain turns into a failure.
        auto value = [&]() -> juce::String
        {
            if (i + 1 >= argc)
            {
                error = arg + " needs a value";
                return {};
            }
            return juce::String (argv[++i]);
        };
        auto cwdFile = [] (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

        if (arg == "-o" || arg == "--output") options.output = cwdFile (value());
        else if (arg == "--input") options.input = cwdFile (value());
        else if (arg == "--plugin") options.plugin = cwdFile (value());
        else if (arg == "--signal") options.signal = value();
        else if (arg == "--seconds") options.seconds = value().getDoubleValue();
        else if (arg == "--frequency") options.frequency = value().getDoubleValue();
        else if (arg == "--amplitude") options.amplitude = value().getFloatValue();
        else if (arg == "--channels") options.channels = value().getIntValue();
        else if (arg == "--rate") options.rate = value().getDoubleValue(), options.rateGiven = true;
        else if (arg == "--block") options.block = value().getIntValue();
        else if (arg == "--outputs") options.outputs = value().getIntValue();
        else if (arg == "--tail") options.tail = value().getDoubleValue();
        else if (arg == "--program") options.program = value().getIntValue();
        else if (arg == "--set")
        {
            const auto assignment = value();
            if (! assignment.contains ("="))
            {
                error = "--set wants ID=VALUE, not " + assignment;
                return false;
            }
            // The split is at the first "=" and both sides are trimmed, so "delay1 = 250" given as
            // one argument yields id "delay1" and value "250". A value may itself contain further
            // "=" characters.
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
            options.parameters.set (id, assignment.fromFirstOccurrenceOf ("=", false, false).trim());
            options.parameterOrder.addIfNotAlreadyThere (id);
        }
        else
        {
            error = "unknown option " + arg;
        }
        if (error.isNotEmpty())
            return false;
    }

    if (options.output == juce::File())
        error = "no output file (-o)";
    else if (options.channels < 1 || options.channels > 2 || options.outputs < 1 || options.outputs > 2)
        error = "channels and outputs are 1 or 2";
    else if (options.block < 1)
        error = "the block size must be positive";
    else if (options.rate <= 0.0 || options.seconds < 0.0 || options.tail < 0.0)
        error = "rate, seconds and tail must be positive";
    else if (! juce::StringArray { "impulse", "sine", "noise" }.contains (options.signal))
        error = "the signal is impulse, sine or noise";
    return error.isEmpty();
}

// n is the rounded product of length and rate: 2 s at 48000 Hz gives 96000 samples. The noise
// generator always starts from seed 1, so noise input is the same on every run. The same sample
// goes to every channel, and the sine's phase is taken from the sample index.
juce::AudioBuffer<float> generate (const Options& options)
{
    const int n = (int) std::llround (options.seconds * options.rate);
    juce::AudioBuffer<float> signal (options.channels, n);
    signal.clear();
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> noise (-options.amplitude, options.amplitude);
    for (int i = 0; i < n; ++i)
    {
        float v = 0.0f;
        if (options.signal == "impulse")
            v = i == 0 ? options.amplitude : 0.0f;
        else if (options.signal == "sine")
            v = options.amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * options.frequency * i / options.rate);
        else
            v = noise (rng);
        for (int ch = 0; ch < options.channels; ++ch)
            signal.setSample (ch, i, v);
    }
    return signal;
}

int run (int argc, char** argv)
{
    Options options;
    juce::String error;
    if (! parse (argc, argv, options, error))
        return fail (error);

    juce::AudioBuffer<float> input;
    // Starts as the generated signal's rate; readWav replaces it with the file's own rate.
    double rate = options.rate;
    if (options.input != juce::File())
    {
        if (! HostKit::readWav (options.input, input, rate))
            return fail ("cannot read " + options.input.getFullPathName());
        // Only a --rate given explicitly is compared, so a file at 44100 Hz runs at 44100 Hz
        // unless another rate was asked for.
        if (options.rateGiven && rate != options.rate)
            return fail ("the input file is at " + juce::String (rate) + " Hz; resampling is not done here");
        if (input.getNumChannels() < 1 || input.getNumChannels() > 2)
            return fail ("the input must be mono or stereo");
    }
    else
    {
        input = generate (options);
    }

    const auto bundle = options.plugin != juce::File() ? options.plugin : HostKit::bundlePath (MORVALENT_BUILT_BUNDLE);
    auto plugin = HostKit::loadPlugin (bundle, rate, options.block, error);
    if (plugin == nullptr)
        return fail (error);

    const int ins = input.getNumChannels();
    juce::AudioProcessor::BusesLayout layout;
    // The input bus follows the input's channel count, and the output bus follows --outputs, so
    // mono in with stereo out is requested as such.
    layout.inputBuses.add (ins == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (options.outputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    if (! plugin->setBusesLayout (layout))
        return fail ("the plug-in refuses " + juce::String (ins) + " in, " + juce::String (options.outputs) + " out");

    if (options.program >= 0)
    {
        if (options.program >= plugin->getNumPrograms())
            return fail ("the plug-in has " + juce::String (plugin->getNumPrograms()) + " programs");
        plugin->setCurrentProgram (options.program);
    }
    // Parameters are set after the program is chosen, so --set values override the program's. They
    // are applied in the order of their first --set.
    for (const auto& id : options.parameterOrder)
        if (! HostKit::setPlainValue (*plugin, id, options.parameters[id].getFloatValue()))
            return fail ("no parameter " + id);

    plugin->setNonRealtime (true);
    plugin->prepareToPlay (rate, options.block);

    // The tail is added as extra silent samples: 96000 input samples plus a 0.5 s tail at 48000 Hz
    // gives 120000 samples.
    const int total = input.getNumSamples() + (int) std::llround (options.tail * rate);
    // processBlock works in place, reading input from and writing output to the same buffer, so it
    // needs as many channels as the wider of the two buses.
    const int channels = std::max (ins, options.outputs);
    juce::AudioBuffer<float> output (options.outputs, total);
    juce::AudioBuffer<float> block (channels, options.block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += options.block)
    {
        // The last block may be short: 120000 samples in blocks of 512 gives 234 full blocks
        // (119808 samples) and a final block of 192.
        const int n = std::min (options.block, total - start);
        // Resizing keeps the existing storage. Clearing then zeroes any channel the input does not
        // fill and every sample past the input's end.
        block.setSize (channels, n, false, false, true);
        block.clear();
        // Input is copied only while some remains, and a block that straddles the end gets just
        // the remaining samples. Blocks in the tail stay silent.
        for (int ch = 0; ch < ins; ++ch)
            if (start < input.getNumSamples())
                block.copyFrom (ch, 0, input, ch, start, std::min (n, input.getNumSamples() - start));
        plugin->processBlock (block, midi);
        // Only the first outputs channels of the processed block are kept; an extra input channel
        // is dropped.
        for (int ch = 0; ch < options.outputs; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }
    plugin->releaseResources();

    if (! HostKit::writeWav (options.output, output, rate))
        return fail ("cannot write " + options.output.getFullPathName());

    std::printf ("%s: %d samples, %d channel(s), %.0f Hz, blocks of %d\n", options.output.getFullPathName().toRawUTF8(),
                 total, options.outputs, rate, options.block);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Starts JUCE's message manager for the whole run, because plug-in hosting needs one.
    juce::ScopedJuceInitialiser_GUI juce;
    return run (argc, argv);
}
