#pragma once

// Helpers for driving the engine directly in unit tests.

#include "dsp/DspHelpers.h"
#include "engine/MultiPitchShifterAudioProcessor.h"

#include <cmath>
#include <random>
#include <vector>

namespace EngineTest
{
inline void setPlain (MultiPitchShifterAudioProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.getValueTreeState()->getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

inline float plainValue (MultiPitchShifterAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getValueTreeState()->getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

inline std::vector<float> sine (int n, double frequency, double rate, float amplitude = 0.5f, int from = 0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * 3.141592653589793 * frequency * (double) (from + i) / rate);
    return x;
}

inline std::vector<float> noise (int n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Magnitude of one frequency in a signal (Goertzel), normalised so a sine of amplitude a gives a.
inline double magnitudeAt (const float* x, int n, double frequency, double rate)
{
    const double w = 2.0 * 3.141592653589793 * frequency / rate;
    const double coefficient = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double s0 = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt (std::max (power, 0.0)) / n;
}

// The strongest frequency between lo and hi, in steps of `step` Hz.
inline double peakFrequency (const float* x, int n, double rate, double lo, double hi, double step)
{
    double best = lo, bestMagnitude = -1.0;
    for (double f = lo; f <= hi; f += step)
    {
        const double m = magnitudeAt (x, n, f, rate);
        if (m > bestMagnitude)
            bestMagnitude = m, best = f;
    }
    return best;
}

// One voice of a processor over a delay line of its own, fed block by block without
// feedback, the way the processor runs it.
struct VoiceRig
{
    explicit VoiceRig (double rate = 48000.0, int mode = 1)
        : sampleRate (rate), voice (processor.getShifter (0))
    {
        processor.prepareToPlay (rate, 512);
        line.setSize (1, Dsp::msToSamples (rate, 1600.0f));
        line.clear();
        voice.setDelayLine (line, 0, rate);
        processor.configureShifter (voice, mode);
    }

    // Writes the block into the delay line at the write position; returns its length.
    int writeToLine (const std::vector<float>& input)
    {
        const int n = (int) input.size();
        const int length = line.getNumSamples();
        float* data = line.getWritePointer (0);
        for (int j = 0; j < n; ++j)
            data[wrapIndex (writePosition + j, length)] = input[(size_t) j];
        return n;
    }

    // Writes the block into the delay line, updates the voice and runs it over the block.
    std::vector<float> run (const std::vector<float>& input)
    {
        const int n = writeToLine (input);
        const int length = line.getNumSamples();

        voice.updateParameters();
        std::vector<float> out ((size_t) n);
        for (int j = 0; j < n; ++j)
        {
            out[(size_t) j] = voice.processSample (writePosition, j, n, interpolator);
            if (onSample)
                onSample (j);
        }
        writePosition = (writePosition + n) % length;
        return out;
    }

    // The same block through the two-pass path the processor takes when nothing feeds back.
    std::vector<float> runBlockwise (const std::vector<float>& input)
    {
        const int n = writeToLine (input);
        const int length = line.getNumSamples();

        voice.updateParameters();
        auto& partner = processor.getShifter (1); // switched off: takes no part
        setPlain (processor, "off2", 1.0f);
        partner.updateParameters();

        std::vector<float> out ((size_t) n), silent ((size_t) n, 0.0f);
        voice.renderUnfiltered (writePosition, n, interpolator, out.data());
        ShifterProcessor::applyHicut (voice, out.data(), partner, silent.data(), n);
        writePosition = (writePosition + n) % length;
        return out;
    }

    // The active head's lag behind the read point after the last step.
    float activeLag() const
    {
        const auto& head = voice.getHead (voice.getActiveHead());
        return head.unwrappedTarget() - head.position;
    }

    void set (const char* word, float plain) { setPlain (processor, juce::String (word) + "1", plain); }

    double sampleRate;
    MultiPitchShifterAudioProcessor processor;
    ShifterProcessor& voice;
    juce::AudioBuffer<float> line;
    Utils::LagrangeInterpolator interpolator;
    int writePosition = 0;
    std::function<void (int)> onSample;
};
} // namespace EngineTest

namespace EngineTest
{
// A processor with a chosen bus layout, prepared and fed block by block.
struct ProcessorRig
{
    ProcessorRig (int ins = 1, int outs = 2, double rate = 48000.0, int block = 480)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (ins == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        layout.outputBuses.add (outs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        prepare (rate, block);
    }

    void prepare (double rate, int block)
    {
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
    }

    int channels() const
    {
        return std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    }

    // Processes one block; the inputs fill the first channels, any other channel holds garbage
    // as a host's output-only channel may.
    juce::AudioBuffer<float> process (const std::vector<std::vector<float>>& inputs)
    {
        const int n = (int) inputs.front().size();
        juce::AudioBuffer<float> buffer (channels(), n);
        for (int ch = 0; ch < channels(); ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, ch < (int) inputs.size() ? inputs[(size_t) ch][(size_t) i] : 123.0f);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    void set (const juce::String& id, float plain) { setPlain (processor, id, plain); }
    float get (const juce::String& id) { return plainValue (processor, id); }

    MultiPitchShifterAudioProcessor processor;
};
} // namespace EngineTest
