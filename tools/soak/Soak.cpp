// MorvalentSoak: long runs of randomly automated audio through the built Morvalent.vst3,
// loaded through JUCE's VST3 hosting as a DAW does. Before every block of a random size the
// host moves parameters at random (the plug-in's 32, "Bypass" and "Program" included),
// favouring the ends of their ranges; every output sample must be finite and within the
// output clip [-2, 2], and the audio thread must not touch the heap inside processBlock.
// Meanwhile the message thread, as a host's user interface, moves parameters and reads and
// restores the state of instances that are processing.
//
//   MorvalentSoak --seconds 180 --instances 4
//   MorvalentSoak --seconds 14400 --instances 8 --seed 0x5eed      (four hours per instance)
//
// Options:
//   --seconds S     seconds of audio per instance                          (default 60)
//   --instances N   plug-in instances, each processing on a thread of its own (default 1)
//   --seed X        random seed, decimal or 0x hex                         (default: from the clock)
//   --segment S     seconds of audio between changes of rate and layout    (default 10)
//   --max-block N   largest block; sizes are drawn from 1..N               (default 4096)
//   --plugin PATH   the bundle (default: MORVALENT_VST3, else the one this build made)
//
// Each segment gives every instance a sample rate (22050, 48000 or 96000 Hz) and a layout
// (mono to mono, mono to stereo, stereo to stereo) at random, and an automation density
// (how many parameters move per block, from none to all). The figures go to standard
// output; the exit status is 1 on any fault (a sample that is not finite or lies outside the
// clip, a heap call inside processBlock, a plug-in that does not load) and 2 on bad options.

#include "CountingAllocator.h"
#include "HostKit.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <random>
#include <thread>

namespace
{
struct Options
{
    double seconds = 60.0, segment = 10.0;
    int instances = 1, maxBlock = 4096;
    uint64_t seed = 0;
    bool seedGiven = false;
    juce::File plugin;
};

struct Layout
{
    int ins, outs;
    const char* name;
};

constexpr double rates[] = { 22050.0, 48000.0, 96000.0 };
constexpr Layout layouts[] = { { 1, 1, "mono" }, { 1, 2, "mono>stereo" }, { 2, 2, "stereo" } };
constexpr double densities[] = { 0.0, 0.02, 0.2, 1.0 };

int usage (const juce::String& message)
{
    std::fprintf (stderr, "MorvalentSoak: %s\n", message.toRawUTF8());
    return 2;
}

bool parse (int argc, char** argv, Options& options, juce::String& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (i + 1 >= argc)
        {
            error = arg + " needs a value";
            return false;
        }
        const juce::String value (argv[++i]);
        if (arg == "--seconds") options.seconds = value.getDoubleValue();
        else if (arg == "--instances") options.instances = value.getIntValue();
        else if (arg == "--segment") options.segment = value.getDoubleValue();
        else if (arg == "--max-block") options.maxBlock = value.getIntValue();
        else if (arg == "--plugin") options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--seed")
        {
            options.seed = (uint64_t) std::strtoull (value.toRawUTF8(), nullptr, 0);
            options.seedGiven = true;
        }
        else
        {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (! (options.seconds > 0.0 && options.segment > 0.0))
        error = "seconds and segment must be positive";
    else if (options.instances < 1 || options.instances > 256)
        error = "instances: 1 to 256";
    else if (options.maxBlock < 1 || options.maxBlock > 65536)
        error = "max-block: 1 to 65536";
    return error.isEmpty();
}

// What one instance found, written by its thread, read after it has joined.
struct Figures
{
    long long frames = 0, blocks = 0, nonFinite = 0, outOfClip = 0, bypassChanges = 0, programChanges = 0;
    long long uiChanges = 0, stateReads = 0, stateRestores = 0; // made on the message thread
    double audioSeconds = 0.0;
    juce::String firstFault;
};

struct Instance
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::Array<juce::AudioProcessorParameter*> automated; // the plug-in's own 32
    juce::AudioProcessorParameter* bypass = nullptr;
    juce::AudioProcessorParameter* program = nullptr;
    std::mt19937_64 rng;
    double rate = 48000.0;
    Layout layout = layouts[2];
    double density = 1.0;
    Figures figures;
    juce::MemoryBlock state; // the last state the message thread read
};

// A new value for a parameter: its ends and its middle often, anything in between otherwise.
float randomValue (std::mt19937_64& rng)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const float pick = unit (rng);
    if (pick < 0.25f)
        return 0.0f;
    if (pick < 0.50f)
        return 1.0f;
    if (pick < 0.55f)
        return 0.5f;
    return unit (rng);
}

void automate (Instance& instance)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (auto* parameter : instance.automated)
        if (unit (instance.rng) < instance.density)
            parameter->setValue (randomValue (instance.rng));

    // Bypass and programs move more rarely: a program applies a whole preset.
    if (instance.bypass != nullptr && unit (instance.rng) < instance.density / 16.0)
    {
        instance.bypass->setValue (instance.bypass->getValue() < 0.5f ? 1.0f : 0.0f);
        ++instance.figures.bypassChanges;
    }
    if (instance.program != nullptr && unit (instance.rng) < instance.density / 32.0)
    {
        const int steps = std::max (1, instance.program->getNumSteps() - 1);
        const auto k = std::uniform_int_distribution<int> (0, steps) (instance.rng);
        instance.program->setValue ((float) k / (float) steps);
        ++instance.figures.programChanges;
    }
}

void fillInput (juce::AudioBuffer<float>& buffer, int ins, int n, float amplitude, std::mt19937_64& rng)
{
    std::uniform_real_distribution<float> noise (-amplitude, amplitude);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            x[i] = ch < ins ? noise (rng) : 0.0f;
    }
}

// Processes seconds of audio on the calling thread, checking every output sample.
void runSegment (Instance& instance, double seconds, int maxBlock)
{
    auto& plugin = *instance.plugin;
    const int ins = instance.layout.ins, outs = instance.layout.outs;
    const auto total = (long long) std::llround (seconds * instance.rate);
    juce::AudioBuffer<float> buffer (std::max (ins, outs), maxBlock);
    juce::MidiBuffer midi;
    std::uniform_int_distribution<int> blockSize (1, maxBlock);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    float amplitude = 0.5f;

    for (long long done = 0; done < total;)
    {
        const int n = (int) std::min<long long> (blockSize (instance.rng), total - done);
        if (instance.figures.blocks % 64 == 0)
            amplitude = unit (instance.rng) < 0.1f ? 0.0f : unit (instance.rng);
        automate (instance);
        fillInput (buffer, ins, n, amplitude, instance.rng);

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        {
            CountingAllocator::ScopedInProcess counting;
            plugin.processBlock (block, midi);
        }

        auto& f = instance.figures;
        for (int ch = 0; ch < outs; ++ch)
        {
            const float* y = block.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const bool finite = std::isfinite (y[i]);
                const bool clipped = finite && std::abs (y[i]) <= 2.0f;
                if (finite && clipped)
                    continue;
                ++(finite ? f.outOfClip : f.nonFinite);
                if (f.firstFault.isEmpty())
                    f.firstFault = juce::String::formatted ("%g at %s, %.0f Hz, block %lld of %d samples, channel %d, sample %d",
                                                            (double) y[i], instance.layout.name, instance.rate,
                                                            f.blocks, n, ch, i);
            }
        }
        midi.clear();
        f.frames += n;
        ++f.blocks;
        done += n;
    }
    instance.figures.audioSeconds += (double) total / instance.rate;
}

// What a host's user interface does while the audio runs, on the message thread: a parameter
// moved by hand, the state read (as a project is saved) or an earlier state restored (undo,
// or a preset of the host's own).
void meddle (Instance& instance, std::mt19937_64& rng)
{
    auto& f = instance.figures;
    switch (std::uniform_int_distribution<int> (0, 3) (rng))
    {
        case 0:
        case 1:
        {
            const auto which = std::uniform_int_distribution<int> (0, instance.automated.size() - 1) (rng);
            instance.automated[which]->setValueNotifyingHost (randomValue (rng));
            ++f.uiChanges;
            break;
        }
        case 2:
            instance.plugin->getStateInformation (instance.state);
            ++f.stateReads;
            break;
        default:
            if (! instance.state.isEmpty())
            {
                instance.plugin->setStateInformation (instance.state.getData(), (int) instance.state.getSize());
                ++f.stateRestores;
            }
            break;
    }
}

// Gives an instance a new rate, layout and automation density; on the message thread, with
// processing stopped, as a host reconfigures a plug-in.
bool reconfigure (Instance& instance, int maxBlock, juce::String& error)
{
    auto& rng = instance.rng;
    instance.rate = rates[std::uniform_int_distribution<int> (0, 2) (rng)];
    instance.layout = layouts[std::uniform_int_distribution<int> (0, 2) (rng)];
    instance.density = densities[std::uniform_int_distribution<int> (0, 3) (rng)];

    auto& plugin = *instance.plugin;
    plugin.releaseResources();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (instance.layout.ins == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (instance.layout.outs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    if (! plugin.setBusesLayout (layout))
    {
        error = juce::String ("the plug-in refuses the layout ") + instance.layout.name;
        return false;
    }
    plugin.setRateAndBufferSizeDetails (instance.rate, maxBlock);
    plugin.prepareToPlay (instance.rate, maxBlock);
    return true;
}

// The module binds its heap calls at load time to the first definition the process offers:
// ours, when this program exports them.
bool countersSeeTheModule()
{
    void* (*plainNew) (std::size_t) = &::operator new;
    return dlsym (RTLD_DEFAULT, "malloc") == reinterpret_cast<void*> (&malloc)
           && dlsym (RTLD_DEFAULT, "free") == reinterpret_cast<void*> (&free)
           && dlsym (RTLD_DEFAULT, "_Znwm") == reinterpret_cast<void*> (plainNew);
}

int run (const Options& options)
{
    const auto bundle = options.plugin != juce::File() ? options.plugin : HostKit::bundlePath (MORVALENT_BUILT_BUNDLE);
    const uint64_t seed = options.seedGiven ? options.seed
                                            : (uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
    std::printf ("MorvalentSoak: %s\n  seed 0x%" PRIx64 ", %d instance(s), %.0f s of audio each, blocks of 1..%d\n",
                 bundle.getFullPathName().toRawUTF8(), seed, options.instances, options.seconds, options.maxBlock);

    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < options.instances; ++i)
    {
        juce::String error;
        auto instance = std::make_unique<Instance>();
        instance->plugin = HostKit::loadPlugin (bundle, 48000.0, options.maxBlock, error);
        if (instance->plugin == nullptr)
        {
            std::printf ("FAIL: %s\n", error.toRawUTF8());
            return 1;
        }
        instance->rng.seed (seed + 0x9e3779b97f4a7c15ull * (uint64_t) (i + 1));
        instance->bypass = instance->plugin->getBypassParameter();
        instance->program = HostKit::findParameterByName (*instance->plugin, "Program");
        for (auto* parameter : instance->plugin->getParameters())
            if (parameter != instance->bypass && parameter != instance->program)
                instance->automated.add (parameter);
        instance->plugin->setNonRealtime (false);
        instances.push_back (std::move (instance));
    }
    std::printf ("  %d parameters automated, plus %s and %s\n", instances.front()->automated.size(),
                 instances.front()->bypass != nullptr ? "Bypass" : "no bypass",
                 instances.front()->program != nullptr ? "Program" : "no program");

    if (! countersSeeTheModule())
    {
        std::printf ("FAIL: the allocation counters do not see the module's allocations\n");
        return 1;
    }
    const auto allocationsBefore = CountingAllocator::allocationCount();
    const auto releasesBefore = CountingAllocator::releaseCount();

    // One audio thread per instance for the whole run, as a host keeps its own. The first
    // call into the module on a new thread lets the dynamic loader give that thread the
    // module's thread-local storage (on the heap, once): that call is not counted.
    std::atomic<int> segment { 0 }, running { 0 };
    std::atomic<bool> finished { false };
    double seconds = 0.0;
    std::vector<std::thread> threads;
    for (auto& instance : instances)
        threads.emplace_back ([&, which = instance.get()]
        {
            bool warm = false;
            for (int seen = 0;;)
            {
                while (segment.load() == seen && ! finished.load())
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                if (finished.load())
                    return;
                seen = segment.load();
                if (! warm)
                {
                    juce::AudioBuffer<float> silence (2, 1);
                    silence.clear();
                    juce::MidiBuffer midi;
                    auto* parameter = which->automated.getFirst(); // a change reaches the module's thread-locals
                    parameter->setValue (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
                    which->plugin->processBlock (silence, midi);
                    warm = true;
                }
                runSegment (*which, seconds, options.maxBlock);
                --running;
            }
        });

    double wall = 0.0;
    bool configured = true;
    std::mt19937_64 messageRng (seed ^ 0x6d657373616765ull);
    for (double done = 0.0; done < options.seconds && configured; done += options.segment)
    {
        seconds = std::min (options.segment, options.seconds - done);
        for (auto& instance : instances)
        {
            juce::String error;
            if (! reconfigure (*instance, options.maxBlock, error))
            {
                std::printf ("FAIL: %s\n", error.toRawUTF8());
                configured = false;
                break;
            }
        }
        if (! configured)
            break;

        // The threads process while this one runs the message loop: a host's edit-controller
        // updates, the program changes among them, arrive there, and it moves parameters and
        // reads and restores states of instances that are processing.
        const auto start = std::chrono::steady_clock::now();
        running = (int) instances.size();
        ++segment;
        while (running > 0)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            const auto which = std::uniform_int_distribution<size_t> (0, instances.size() - 1) (messageRng);
            meddle (*instances[which], messageRng);
        }
        wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    finished = true;
    for (auto& thread : threads)
        thread.join();
    if (! configured)
        return 1;
    for (auto& instance : instances)
        instance->plugin->releaseResources();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    Figures total;
    juce::String firstFault;
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const auto& f = instances[i]->figures;
        total.frames += f.frames;
        total.blocks += f.blocks;
        total.nonFinite += f.nonFinite;
        total.outOfClip += f.outOfClip;
        total.audioSeconds += f.audioSeconds;
        total.bypassChanges += f.bypassChanges;
        total.programChanges += f.programChanges;
        total.uiChanges += f.uiChanges;
        total.stateReads += f.stateReads;
        total.stateRestores += f.stateRestores;
        if (firstFault.isEmpty() && f.firstFault.isNotEmpty())
            firstFault = "instance " + juce::String ((int) i + 1) + ": " + f.firstFault;
    }
    const auto allocations = CountingAllocator::allocationCount() - allocationsBefore;
    const auto releases = CountingAllocator::releaseCount() - releasesBefore;

    std::printf ("  audio processed     %.1f s (%lld sample frames in %lld blocks)\n", total.audioSeconds, total.frames, total.blocks);
    std::printf ("  host changes        bypass %lld times, program %lld times\n", total.bypassChanges, total.programChanges);
    std::printf ("  message thread      %lld parameter changes, %lld state reads, %lld restores\n",
                 total.uiChanges, total.stateReads, total.stateRestores);
    std::printf ("  not finite          %lld samples\n", total.nonFinite);
    std::printf ("  outside [-2, 2]     %lld samples\n", total.outOfClip);
    std::printf ("  heap in processBlock %lld allocations, %lld releases\n", allocations, releases);
    std::printf ("  real-time factor    %.0fx (all instances together), %.0fx per instance, %.1f s wall\n",
                 total.audioSeconds / wall, total.audioSeconds / wall / (double) instances.size(), wall);
    if (firstFault.isNotEmpty())
        std::printf ("  first fault         %s\n", firstFault.toRawUTF8());

    const bool ok = total.nonFinite == 0 && total.outOfClip == 0 && allocations == 0 && releases == 0;
    std::printf ("%s (seed 0x%" PRIx64 ")\n", ok ? "PASS" : "FAIL", seed);
    instances.clear();
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    juce::String error;
    if (! parse (argc, argv, options, error))
        return usage (error);

    juce::ScopedJuceInitialiser_GUI juce;
    const int status = run (options);
    std::fflush (stdout);
    return status;
}
