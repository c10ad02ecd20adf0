/*
 * Runs a two-voice pitch shifter as an audio plug-in. The input is gained, written clipped into a
 * circular delay line, read back by the two shifter voices, and mixed with a panned dry path into
 * the output. The constructor builds the parameter tree, binds the per-block caches and attaches
 * the preset library. prepareToPlay must size the delay line and make the interpolator before
 * processBlock shifts anything. Each block runs in a fixed order: caches, switch rules, voices,
 * input, delay-line write, voices and feedback, mix, meters, then the write position advances.
 * State is saved and restored as JSON.
 */
#include "MultiPitchShifterAudioProcessor.h"

#include "../editor/PluginEditor.h"

#include "../dsp/DspHelpers.h"
#include "../dsp/FastPaths.h"
#include "../dsp/ParameterTexts.h"
#include "../online/ProductInfo.h"
#include "../storage/Folders.h"
#include "../storage/StateJson.h"

#include <algorithm>

// The default layout is mono in and stereo out; isBusesLayoutSupported decides what else a host
// may pick.
MultiPitchShifterAudioProcessor::MultiPitchShifterAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::mono(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // The settings come first: the service URL override is read from them here, and the destructor
    // removes them last.
    createSettingsFile();

    using juce::AudioParameterBool;
    using juce::AudioParameterFloat;
    using juce::AudioParameterFloatAttributes;
    using juce::NormalisableRange;
    using juce::ParameterID;

    // The layout is held by pointer so it can be moved whole into the parameter state once both
    // voices have added to it.
    auto layout = std::make_unique<juce::AudioProcessorValueTreeState::ParameterLayout>();

    // Each level parameter moves in 0.1 dB steps on a linear range (skew 1.0) and starts at 0 dB.
    auto level = [] (const char* id, const char* name, float minimum, float maximum)
    {
        return std::make_unique<AudioParameterFloat> (
            ParameterID { id, 1 }, name, NormalisableRange<float> (minimum, maximum, 0.1f, 1.0f), 0.0f,
            AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (ParameterTexts::levelText));
    };
    auto toggle = [] (const char* id, const char* name)
    {
        return std::make_unique<AudioParameterBool> (ParameterID { id, 1 }, name, false);
    };

    layout->add (level ("inLvl", "Input Level", -12.0f, 12.0f));
    layout->add (toggle ("mono", "Mono"));
    layout->add (level ("outLvl", "Output Level", -12.0f, 12.0f));
    // The dry level is the only level that reaches down to minusInfinityDb; its top is 0 dB.
    layout->add (level ("dryLvl", "Dry", minusInfinityDb, 0.0f));
    layout->add (std::make_unique<AudioParameterFloat> (ParameterID { "dryPan", 1 }, "Dry Pan", -1.0f, 1.0f, 0.0f));
    layout->add (toggle ("link", "Link"));
    layout->add (toggle ("revLink", "RevLink"));
    layout->add (toggle ("panLink", "PanLink"));
    layout->add (toggle ("pingPong", "PingPong"));
    layout->add (toggle ("fbBoth", "Feedback Both"));

    // Voices get ids 1 and 2, the ids copyShifter matches. Each one must add its parameters before
    // the state is built, since the state takes the finished layout.
    for (uint8_t id = 1; id <= 2; ++id)
    {
        auto voice = std::make_unique<ShifterProcessor> (id);
        voice->setupParameters (layout.get());
        shifters.push_back (std::move (voice));
    }

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (
        *this, nullptr, juce::Identifier ("STATE"), std::move (*layout));
    layout.reset();

    // Attaching must wait until the state exists. It hands each voice the shared linker that
    // copyShifter and setLinkModeFromSwitches drive.
    for (auto& voice : shifters)
        voice->attachParameters (*valueTreeState, parametersLinker);

    bindProcessorCaches();

    // The library shares the settings file's process lock, so preset and settings file access use
    // the same lock.
    presetsLibrary.attachToState (*valueTreeState, &sharedData.lock);
}

// Teardown runs in reverse dependency order: voices first, since they were attached to the state,
// then the state, then the interpolator.
MultiPitchShifterAudioProcessor::~MultiPitchShifterAudioProcessor()
{
    for (auto& voice : shifters)
        voice.reset();
    shifters.clear();

    valueTreeState.reset();
    interpolator.reset();

    // The final save still needs the registry's lock, so the settings go before the registry.
    deleteSettingsFile();
}

// Settings are kept as JSON under the app data folder and written 2000 ms after a change, under
// the shared process lock.
void MultiPitchShifterAudioProcessor::createSettingsFile()
{
    Utils::SettingsFile::Options options;
    options.applicationName = productName();
    options.filenameSuffix = ".cfg";
    options.folderName = appDataFolder().getFullPathName();
    options.millisecondsBeforeSaving = 2000;
    options.storageFormat = Utils::SettingsFile::storeAsJSON;
    options.processLock = &sharedData.lock;

    settings = std::make_unique<Utils::SettingsFile> (options);
    // A missing "ServiceURL" entry gives the empty default.
    setServiceUrlOverride (settings->getValue ("ServiceURL", {}));
}

void MultiPitchShifterAudioProcessor::deleteSettingsFile()
{
    settings.reset();
}

void MultiPitchShifterAudioProcessor::bindProcessorCaches()
{
    inLvlCache.bind (*valueTreeState, "inLvl");
    outLvlCache.bind (*valueTreeState, "outLvl");
    dryLvlCache.bind (*valueTreeState, "dryLvl");
    dryPanCache.bind (*valueTreeState, "dryPan");
    monoCache.bind (*valueTreeState, "mono");
    linkCache.bind (*valueTreeState, "link");
    revLinkCache.bind (*valueTreeState, "revLink");
    panLinkCache.bind (*valueTreeState, "panLink");
    pingPongCache.bind (*valueTreeState, "pingPong");
    fbBothCache.bind (*valueTreeState, "fbBoth");
}

const juce::String MultiPitchShifterAudioProcessor::getName() const { return "Morvalent"; }

double MultiPitchShifterAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MultiPitchShifterAudioProcessor::acceptsMidi() const { return false; }
bool MultiPitchShifterAudioProcessor::producesMidi() const { return false; }
bool MultiPitchShifterAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* MultiPitchShifterAudioProcessor::createEditor()
{
    return new MultiPitchShifterAudioProcessorEditor (*this);
}

bool MultiPitchShifterAudioProcessor::hasEditor() const { return true; }

// Host programs: "default" and the 40 factory presets.
int MultiPitchShifterAudioProcessor::getNumPrograms()
{
    return (int) presetsLibrary.getFactoryPresets().size();
}

int MultiPitchShifterAudioProcessor::getCurrentProgram()
{
    // A user preset reports program 0. A factory preset reports its own id, so factory ids also
    // serve as program indices.
    return presetsLibrary.isUserPreset() ? 0 : presetsLibrary.getCurrentPreset().id;
}

// Program 0 cannot be chosen: "default" is only what the plug-in starts with.
void MultiPitchShifterAudioProcessor::setCurrentProgram (int index)
{
    if (index != 0)
        presetsLibrary.loadPreset (index, true);
}

const juce::String MultiPitchShifterAudioProcessor::getProgramName (int index)
{
    const auto& presets = presetsLibrary.getFactoryPresets();
    // An index outside the factory list names nothing and returns an empty string.
    return juce::isPositiveAndBelow (index, (int) presets.size()) ? presets[(size_t) index].name : juce::String();
}

// Program names come from the preset library, so a host's rename is ignored.
void MultiPitchShifterAudioProcessor::changeProgramName (int, const juce::String&) {}

// The plug-in state: the current preset's name and flags, then one entry per parameter.
// The parameter tree is read under the parameter state's lock, after it has taken in the
// parameter changes its timer has not written yet: a host that saves right after automating
// gets the values it set, and the modified flag written matches them.
void MultiPitchShifterAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The copy is taken before anything else is read, so the JSON reflects one consistent snapshot
    // of the tree.
    const auto stateTree = valueTreeState->copyState();

    juce::DynamicObject object;
    object.setProperty ("presetName", presetsLibrary.getCurrentPreset().name);
    object.setProperty ("userPreset", presetsLibrary.isUserPreset());
    object.setProperty ("modifiedPreset", presetsLibrary.isModified());
    StateJson::paramsToJson (object, stateTree);

    juce::MemoryOutputStream out (256);
    StateJson::writeText (object, out);
    // The text is appended, so whatever destData already holds stays in front of it.
    destData.append (out.getData(), out.getDataSize());
}

// Preset identity and flag first, then the parameters: the parameter state's own changes
// while it adopts the new tree then mark the preset as modified.
void MultiPitchShifterAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Empty data changes nothing. So does text that does not parse to a JSON object, since the
    // object check below returns.
    if (sizeInBytes <= 0)
        return;

    const auto parsed = StateJson::parse (data, (size_t) sizeInBytes);
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return;

    bool user = false;
    if (object->hasProperty ("userPreset"))
    {
        // Each preset field is read and then removed, so that only the parameter entries are left
        // for jsonToParams.
        user = (bool) object->getProperty ("userPreset");
        object->removeProperty ("userPreset");
    }
    if (object->hasProperty ("presetName"))
    {
        // The user flag is read first so the name is looked up among user or factory presets. An
        // id of 0 means not found, and the current preset stays.
        const auto id = presetsLibrary.findPresetId (object->getProperty ("presetName").toString(), user);
        if (id != 0)
            presetsLibrary.loadPreset (id, false);
        object->removeProperty ("presetName");
    }
    if (object->hasProperty ("modifiedPreset"))
    {
        presetsLibrary.setModified ((bool) object->getProperty ("modifiedPreset"));
        object->removeProperty ("modifiedPreset");
    }

    // The tree type matches the "STATE" identifier the parameter state was built with.
    juce::ValueTree tree ("STATE");
    StateJson::jsonToParams (tree, object);
    StateJson::applyState (*valueTreeState, tree);
}

bool MultiPitchShifterAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Accepted layouts are mono to mono, mono to stereo and stereo to stereo. Stereo into mono is
    // refused below, as are any other channel sets.
    if (input != mono && input != stereo)
        return false;
    if (output != mono && output != stereo)
        return false;
    if (output == mono && input == stereo)
        return false;
    return true;
}

// Finds the voice with the given id and pushes each of its own parameter caches through the linker
// under linkMode. An id that matches no voice does nothing.
void MultiPitchShifterAudioProcessor::copyShifter (uint8_t voiceId, uint8_t linkMode)
{
    for (auto& voice : shifters)
    {
        if (voice->getShifterId() != voiceId)
            continue;

        for (auto* cache : voice->getOwnCaches())
            parametersLinker.propagateFrom (cache, linkMode);
        return;
    }
}


namespace
{
// Quality 1 is Lagrange, 2 and 3 are the two sinc sizes, and any other value gets linear
// interpolation.
std::unique_ptr<Utils::AbstractInterpolator> makeInterpolator (int quality)
{
    switch (quality)
    {
        case 1: return std::make_unique<Utils::LagrangeInterpolator>();
        case 2: return std::make_unique<Utils::Sinc32Interpolator>();
        case 3: return std::make_unique<Utils::Sinc64Interpolator>();
        default: return std::make_unique<Utils::LinearInterpolator>();
    }
}

// Sample i of the block is multiplied by g_i: g_0 = a, g_(i+1) = g_i + (b - a) / n.
void applyRamp (float* data, int n, float a, float b) noexcept
{
    // Equal ends take one vector multiply. For example, a = 0, b = 1 and n = 4 give the gains 0,
    // 0.25, 0.5 and 0.75: b itself is first reached at the next block's first sample.
    if (a == b)
    {
        juce::FloatVectorOperations::multiply (data, a, n);
        return;
    }
    const float step = (b - a) / (float) n;
    float g = a;
    for (int i = 0; i < n; ++i)
    {
        data[i] *= g;
        g += step;
    }
}

void addWithRamp (float* destination, const float* source, int n, float a, float b) noexcept
{
    if (a == b)
    {
        // A constant gain of zero adds nothing, so the loop is skipped.
        if (a != 0.0f)
            for (int i = 0; i < n; ++i)
                destination[i] += source[i] * a;
        return;
    }
    const float step = (b - a) / (float) n;
    float g = a;
    for (int i = 0; i < n; ++i)
    {
        destination[i] += source[i] * g;
        g += step;
    }
}

// A fall glides over the meter's ramp, a rise shows at once.
void updateMeter (juce::SmoothedValue<float>& meter, float level) noexcept
{
    if (meter.getCurrentValue() > level)
        meter.setTargetValue (level);
    else
        meter.setCurrentAndTargetValue (level);
}

// Clips n samples of a circular channel from start, wrapping once at its end.
void clipCircular (float* channel, int length, int start, int n, float low, float high) noexcept
{
    // The span must be no longer than the channel. With length 100, start 90 and n 20, samples 90
    // to 99 are clipped first, then 0 to 9.
    const int first = std::min (n, length - start);
    Dsp::clipSamples (channel + start, first, low, high);
    if (n > first)
        Dsp::clipSamples (channel, n - first, low, high);
}
} // namespace

void MultiPitchShifterAudioProcessor::configureShifter (ShifterProcessor& voice, int mode)
{
    voice.applyConfig (shifterConfigFor (mode, currentSampleRate));
}

void MultiPitchShifterAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    // The line holds 1600 ms of audio at this rate. Its length also bounds the size of each block
    // piece.
    delayLineLength = Dsp::msToSamples (sampleRate, 1600.0f);

    const int outs = std::max (1, getTotalNumOutputChannels());
    // The line is only reallocated when its shape changes, but it is always cleared and read from
    // the start, so no old audio survives a re-prepare.
    if (delayLine.getNumChannels() != outs || delayLine.getNumSamples() != delayLineLength)
        delayLine.setSize (outs, delayLineLength);
    delayLine.clear();
    writePosition = 0;

    // Room for everything the audio thread needs: the voices' outputs for any block up to
    // the delay line's length and the interpolator (each voice reserves its own splice room).
    voiceOutputStorage.setSize (2, delayLineLength, false, false, true);
    // The interpolator is made once and then kept across re-prepares, so interpolationQuality only
    // takes effect the first time.
    if (interpolator == nullptr)
        interpolator = makeInterpolator (interpolationQuality);

    for (size_t i = 0; i < shifters.size(); ++i)
    {
        auto& voice = *shifters[i];
        // Voice i reads line channel i % outs. With one output both voices share channel 0; with
        // two, voice 1 reads channel 0 and voice 2 reads channel 1.
        voice.setDelayLine (delayLine, (int) i % outs, sampleRate);
        configureShifter (voice, shifterMode[i]);
    }

    for (auto* meter : { &inputLevelLeft, &inputLevelRight, &outputLevelLeft, &outputLevelRight })
    {
        // Each meter glides down over 0.2 s and starts at -100.
        meter->reset (sampleRate, (double) 0.2f);
        meter->setCurrentAndTargetValue (-100.0f);
    }
    publishMeters();
}

void MultiPitchShifterAudioProcessor::releaseResources()
{
    // Only the voices' read heads are reset; the line and buffers keep their memory until the next
    // prepare.
    for (auto& voice : shifters)
        voice->resetHeads();
}

void MultiPitchShifterAudioProcessor::publishMeters() noexcept
{
    // Relaxed stores: each level is a value on its own, with no ordering against any other data.
    meterLevels[0].store (inputLevelLeft.getCurrentValue(), std::memory_order_relaxed);
    meterLevels[1].store (inputLevelRight.getCurrentValue(), std::memory_order_relaxed);
    meterLevels[2].store (outputLevelLeft.getCurrentValue(), std::memory_order_relaxed);
    meterLevels[3].store (outputLevelRight.getCurrentValue(), std::memory_order_relaxed);
}

void MultiPitchShifterAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    if (delayLineLength <= 0)
    {
        // Not prepared: nothing to shift with. Pass the input through, silence extra outputs.
        for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, n);
        return;
    }

    if (n <= delayLineLength)
    {
        processBlockPiece (buffer);
        return;
    }

    // A block longer than the delay line goes through in pieces, each a block of its own.
    for (int start = 0; start < n; start += delayLineLength)
    {
        // Each piece points into the host's channels at the given offset, so nothing is copied. A
        // block of 2.5 line lengths runs as pieces of 1, 1 and 0.5 lengths.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        std::min (delayLineLength, n - start));
        processBlockPiece (piece);
    }
}

void MultiPitchShifterAudioProcessor::processBlockPiece (juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    // Here ins and outs are clamped to the buffer's channel count, and outs also to the line's
    // channels, so no step below indexes past either.
    const Piece piece { buffer.getNumSamples(), channels, std::min (getTotalNumInputChannels(), channels),
                        std::min ({ getTotalNumOutputChannels(), channels, delayLine.getNumChannels() }) };
    if (piece.outs <= 0)
        return;

    prepareChannels (buffer, piece);

    // prepareToPlay made the interpolator together with the delay line: never allocate here.
    jassert (interpolator != nullptr);
    if (interpolator == nullptr)
        return;

    updateProcessorCaches();
    applyLinkSwitches();
    applyFeedbackSwitches();
    updateVoices();

    applyInputGain (buffer, piece);
    spreadOrFoldInput (buffer, piece);
    meterInput (buffer, piece);
    writeIntoDelayLine (buffer, piece);

    float* voiceChannels[2] = { voiceOutputStorage.getWritePointer (0), voiceOutputStorage.getWritePointer (1) };
    juce::AudioBuffer<float> voiceOutputs (voiceChannels, 2, piece.n);
    processShifters (voiceOutputs);

    // One output ramp is shared by the dry and wet paths, so both follow the same output-level
    // glide.
    const auto output = gainMemo[1].ramp (outLvlCache);
    processDryPath (buffer, piece, output);
    addWetPaths (buffer, piece, voiceOutputs, output);
    finishOutput (buffer, piece);
}

void MultiPitchShifterAudioProcessor::prepareChannels (juce::AudioBuffer<float>& buffer, Piece piece)
{
    // Output channels with no matching input start silent; spreadOrFoldInput may fill them later.
    for (int ch = piece.ins; ch < piece.outs; ++ch)
        buffer.clear (ch, 0, piece.n);

    // A host's sample that is not a finite number is silence, on the dry path and into the
    // delay line alike.
    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < piece.ins; ++ch)
            Dsp::silenceNonFinite (buffer.getWritePointer (ch), piece.n);

    // Skipping n samples advances each meter's glide by the piece length before it gets a new
    // level.
    for (auto* meter : { &inputLevelLeft, &inputLevelRight, &outputLevelLeft, &outputLevelRight })
        meter->skip (piece.n);
}

void MultiPitchShifterAudioProcessor::updateProcessorCaches()
{
    inLvlCache.update();
    outLvlCache.update();
    dryLvlCache.update();
    dryPanCache.update();
    monoCache.update();
    linkCache.update();
    revLinkCache.update();
    panLinkCache.update();
    pingPongCache.update();
    fbBothCache.update();
}

// The host's new value of a switch turned off here reaches its cache at the next block.
void MultiPitchShifterAudioProcessor::applyLinkSwitches()
{
    // Link and reverse link exclude each other: switching one on turns the other off through the
    // host. Only one switch is handled per block, with link taking priority, then reverse link,
    // then pan link.
    if (linkCache.changedThisBlock)
    {
        if (linkCache.cachedValue)
            revLinkCache.parameter->setValueNotifyingHost (0.0f);
        setLinkModeFromSwitches();
    }
    else if (revLinkCache.changedThisBlock)
    {
        if (revLinkCache.cachedValue)
            linkCache.parameter->setValueNotifyingHost (0.0f);
        setLinkModeFromSwitches();
    }
    else if (panLinkCache.changedThisBlock)
    {
        setLinkModeFromSwitches();
    }
}

void MultiPitchShifterAudioProcessor::setLinkModeFromSwitches()
{
    using Linker = Utils::ParametersLinker;
    // The mode packs the three switches into linker bits. Any nonzero mode copies voice 1 onto
    // voice 2 at once, so the linked voices start equal.
    const auto mode = (uint8_t) ((linkCache.cachedValue ? Linker::linkBit : 0)
                                 | (revLinkCache.cachedValue ? Linker::reverseLinkBit : 0)
                                 | (panLinkCache.cachedValue ? Linker::panLinkBit : 0));
    parametersLinker.setLinkMode (mode);
    if (mode != 0)
        copyShifter (1, mode);
}

void MultiPitchShifterAudioProcessor::applyFeedbackSwitches()
{
    // Feedback into both lines and ping-pong exclude each other in the same way, with feedback
    // into both taking priority when both change in one block.
    if (fbBothCache.changedThisBlock && fbBothCache.cachedValue)
        pingPongCache.parameter->setValueNotifyingHost (0.0f);
    else if (pingPongCache.changedThisBlock && pingPongCache.cachedValue)
        fbBothCache.parameter->setValueNotifyingHost (0.0f);
}

void MultiPitchShifterAudioProcessor::updateVoices()
{
    for (size_t i = 0; i < shifters.size(); ++i)
    {
        auto& voice = *shifters[i];
        voice.updateParameters();
        const bool vintage = voice.isVintage();
        voiceOff[i] = voice.isOff();
        // Mode 0 is vintage and 1 is the other kind. The voice is reconfigured only when its kind
        // changes, not on every block.
        if ((vintage && shifterMode[i] != 0) || (! vintage && shifterMode[i] == 0))
        {
            shifterMode[i] = vintage ? 0 : 1;
            configureShifter (voice, shifterMode[i]);
        }
    }
}

void MultiPitchShifterAudioProcessor::applyInputGain (juce::AudioBuffer<float>& buffer, Piece piece)
{
    const auto gain = gainMemo[0].ramp (inLvlCache);
    // Unity gain and a cleared buffer are both left untouched. Otherwise every channel of the
    // piece is ramped, including outputs that prepareChannels cleared.
    if (! (gain.from == 1.0f && gain.to == 1.0f) && ! buffer.hasBeenCleared())
        for (int ch = 0; ch < piece.channels; ++ch)
            applyRamp (buffer.getWritePointer (ch), piece.n, gain.from, gain.to);
}

void MultiPitchShifterAudioProcessor::spreadOrFoldInput (juce::AudioBuffer<float>& buffer, Piece piece)
{
    const int n = piece.n;
    // A mono input feeding a stereo output is copied from channel 0 to every other output.
    if (piece.ins < piece.outs && piece.outs > 1 && n > 0)
        for (int ch = 1; ch < piece.outs; ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, n);

    // The mono switch folds a stereo input down to (left + right) / 2 on both sides.
    if (piece.ins == 2 && monoCache.cachedValue)
    {
        // Each side is halved, then left gains the right and the right copies the left. For
        // example, L = 0.8 and R = 0.4 give 0.6 on both sides.
        if (! buffer.hasBeenCleared())
            for (int ch = 0; ch < piece.channels; ++ch)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), 0.5f, n);
        buffer.addFrom (0, 0, buffer, 1, 0, n);
        buffer.copyFrom (1, 0, buffer, 0, 0, n);
    }
}

void MultiPitchShifterAudioProcessor::meterInput (const juce::AudioBuffer<float>& buffer, Piece piece) noexcept
{
    updateMeter (inputLevelLeft, meterLevel (buffer.getMagnitude (0, 0, piece.n)));
    // With one output, 1 % outs is 0, so both input meters read channel 0.
    updateMeter (inputLevelRight, meterLevel (buffer.getMagnitude (1 % piece.outs, 0, piece.n)));
}

// The input clipped into the line at the write position, wrapping at its end.
void MultiPitchShifterAudioProcessor::writeIntoDelayLine (const juce::AudioBuffer<float>& buffer, Piece piece) noexcept
{
    const int n = piece.n;
    // With the write position 10 samples before the line's end and n = 30, the first 10 samples
    // fill the end and the other 20 start again at index 0.
    const int firstPart = std::min (n, delayLineLength - writePosition);
    for (int ch = 0; ch < piece.outs; ++ch)
    {
        float* line = delayLine.getWritePointer (ch);
        const float* input = buffer.getReadPointer (ch);
        std::copy (input, input + firstPart, line + writePosition);
        std::copy (input + firstPart, input + n, line);
        clipCircular (line, delayLineLength, writePosition, n, -1.0f, 1.0f);
    }
}

void MultiPitchShifterAudioProcessor::processDryPath (juce::AudioBuffer<float>& buffer, Piece piece,
                                                      Ramp output)
{
    // The dry ramp is taken before the cleared check, so it is called on every piece just as the
    // input and output ramps are.
    const auto dry = gainMemo[2].ramp (dryLvlCache);
    if (buffer.hasBeenCleared())
        return;

    const int n = piece.n;
    if (piece.outs == 1)
    {
        // A mono output takes the dry path unpanned, with only the dry and output levels.
        applyRamp (buffer.getWritePointer (0), n, output.from * dry.from, output.to * dry.to);
        return;
    }

    Ramp left, right;
    // Pan memo 0 belongs to the dry path and memos 1 + k to the voices; gain memos go 0 input, 1
    // output, 2 dry, 3 + k voices.
    panMemo[0].ramps (dryPanCache, left, right);
    applyRamp (buffer.getWritePointer (0), n, dry.from * left.from * output.from, dry.to * left.to * output.to);
    applyRamp (buffer.getWritePointer (1), n, dry.from * right.from * output.from, dry.to * right.to * output.to);
}

void MultiPitchShifterAudioProcessor::addWetPaths (juce::AudioBuffer<float>& buffer, Piece piece,
                                                   const juce::AudioBuffer<float>& voiceOutputs, Ramp output)
{
    for (size_t k = 0; k < shifters.size(); ++k)
    {
        // A voice that is off adds nothing, and its wet ramps are left alone for this piece.
        if (voiceOff[k])
            continue;

        auto& voice = *shifters[k];
        const auto wet = gainMemo[3 + k].ramp (voice.getWetLevelCache());
        Ramp left, right; // a mono output takes the voice unpanned
        if (piece.outs > 1)
            panMemo[1 + k].ramps (voice.getWetPanCache(), left, right);

        const float* samples = voiceOutputs.getReadPointer ((int) k);
        for (int ch = 0; ch < piece.outs; ++ch)
        {
            const float panFrom = ch == 0 ? left.from : right.from;
            const float panTo = ch == 0 ? left.to : right.to;
            addWithRamp (buffer.getWritePointer (ch), samples, piece.n, wet.from * panFrom * output.from,
                         wet.to * panTo * output.to);
        }
    }
}

void MultiPitchShifterAudioProcessor::finishOutput (juce::AudioBuffer<float>& buffer, Piece piece)
{
    const int n = piece.n;
    // Meters read the mix before the ±2 clip, so they can show levels above it.
    updateMeter (outputLevelLeft, meterLevel (buffer.getMagnitude (0, 0, n)));
    updateMeter (outputLevelRight, meterLevel (buffer.getMagnitude (1 % piece.outs, 0, n)));
    publishMeters();

    // The write position moves only now, after the voices have read and fed back relative to this
    // piece's start.
    writePosition = (writePosition + n) % delayLineLength;

    for (int ch = 0; ch < piece.outs; ++ch)
        Dsp::clipSamples (buffer.getWritePointer (ch), n, -2.0f, 2.0f);
}

void MultiPitchShifterAudioProcessor::processShifters (juce::AudioBuffer<float>& voiceOutputs)
{
    const int n = voiceOutputs.getNumSamples();
    float* outputs[2] = { voiceOutputs.getWritePointer (0), voiceOutputs.getWritePointer (1) };
    // The routing is built once per piece from the switch caches and the voices' feedback amounts.
    const auto routing = feedbackRouting();

    shifters[0]->prepareLfo (n, nullptr);
    // The order matters: voice 2's LFO is prepared after voice 1's and is given voice 1.
    shifters[1]->prepareLfo (n, shifters[0].get());

    // The block-wise runs give exactly the lockstep run's results, faster; with the fast paths
    // off the lockstep run alone is taken.
    if (Dsp::fastPaths())
    {
        if (routing.amount[0] <= 0.0f && routing.amount[1] <= 0.0f)
        {
            // Nothing is fed back during the block: each voice can run the whole block alone.
            renderVoicesBlockwise (outputs, n);
            return; // the line holds only this block's clipped input: nothing more to clip
        }

        // The interpolator's reach is rounded up to whole samples before each voice checks whether
        // its reads stay clear of this block's span.
        const int reach = (int) std::ceil (interpolator->reach());
        if (shifters[0]->readsOnlyBeforeBlock (n, reach) && shifters[1]->readsOnlyBeforeBlock (n, reach))
        {
            // What is fed back lands only where no voice reads during this block: the voices can
            // run the whole block first, and the feedback be added after, in the same order.
            renderVoicesBlockwise (outputs, n);
            addFeedback (outputs, routing, n);
            clipFedBackLines (routing, n);
            return;
        }
    }

    runVoicesLockstep (outputs, routing, n);
    clipFedBackLines (routing, n);
}

MultiPitchShifterAudioProcessor::FeedbackRouting MultiPitchShifterAudioProcessor::feedbackRouting() noexcept
{
    const int lineChannels = delayLine.getNumChannels();
    const bool pingPong = pingPongCache.cachedValue;

    FeedbackRouting routing;
    routing.intoBoth = fbBothCache.cachedValue;
    // With a mono line, lines[1] and lines[0] both point to channel 0, and lineCount is 1.
    routing.lineCount = std::min (lineChannels, 2);
    routing.lines[0] = delayLine.getWritePointer (0);
    routing.lines[1] = delayLine.getWritePointer (1 % lineChannels);
    for (int k = 0; k < 2; ++k)
    {
        routing.amount[k] = shifters[(size_t) k]->getFeedbackAmount();
        const int to = pingPong ? (k + 1) % 2 : k;
        routing.into[k] = delayLine.getWritePointer (to % lineChannels);
    }
    return routing;
}

void MultiPitchShifterAudioProcessor::renderVoicesBlockwise (float* const* outputs, int n)
{
    auto& first = *shifters[0];
    auto& second = *shifters[1];
    first.renderUnfiltered (writePosition, n, *interpolator, outputs[0]);
    second.renderUnfiltered (writePosition, n, *interpolator, outputs[1]);
    // The hi-cut runs only after both voices have rendered, over both outputs together.
    ShifterProcessor::applyHicut (first, outputs[0], second, outputs[1], n);
}

void MultiPitchShifterAudioProcessor::runVoicesLockstep (float* const* outputs, const FeedbackRouting& routing, int n)
{
    const auto& interp = *interpolator;
    // The Lagrange-specific per-sample path is taken only with fast paths on and a Lagrange
    // interpolator; otherwise the general per-sample path is used.
    const bool lagrange = Dsp::fastPaths() && dynamic_cast<const Utils::LagrangeInterpolator*> (&interp) != nullptr;
    ShifterProcessor* voices[2] = { shifters[0].get(), shifters[1].get() };

    for (int j = 0; j < n; ++j)
    {
        // This is the line index of sample j, the same slot the input was written to, wrapped at
        // the line's end.
        const int index = wrapIndex (writePosition + j, delayLineLength);
        // Voice 1's feedback for this sample lands before voice 2 reads it.
        for (int k = 0; k < 2; ++k)
        {
            const float s = lagrange ? voices[k]->processSampleLagrange (writePosition, j, n)
                                     : voices[k]->processSample (writePosition, j, n, interp);
            outputs[k][j] = s;

            if (routing.amount[k] > 0.0f)
            {
                if (routing.intoBoth)
                {
                    // Feedback into both lines adds the voice to each line channel; with a mono
                    // line that is just channel 0.
                    for (int ch = 0; ch < routing.lineCount; ++ch)
                        routing.lines[ch][index] = Dsp::addFedBack (routing.lines[ch][index], routing.amount[k] * s);
                }
                else
                {
                    routing.into[k][index] = Dsp::addFedBack (routing.into[k][index], routing.amount[k] * s);
                }
            }
        }
    }
}

void MultiPitchShifterAudioProcessor::addFeedback (const float* const* outputs, const FeedbackRouting& routing,
                                                   int n) noexcept
{
    // Sample by sample, voice 1 before voice 2, as the lockstep run adds them.
    for (int j = 0; j < n; ++j)
    {
        // Same index and the same addFedBack calls as the lockstep run, so the lines end up equal.
        const int index = wrapIndex (writePosition + j, delayLineLength);
        for (int k = 0; k < 2; ++k)
        {
            if (routing.amount[k] <= 0.0f)
                continue;
            const float v = routing.amount[k] * outputs[k][j];
            if (routing.intoBoth)
                for (int ch = 0; ch < routing.lineCount; ++ch)
                    routing.lines[ch][index] = Dsp::addFedBack (routing.lines[ch][index], v);
            else
                routing.into[k][index] = Dsp::addFedBack (routing.into[k][index], v);
        }
    }
}

// The span of the block in both lines, where the voices fed back (a mono line is clipped twice, to no effect).
void MultiPitchShifterAudioProcessor::clipFedBackLines (const FeedbackRouting& routing, int n) noexcept
{
    // Fed-back lines are bounded at ±2, wider than the ±1 clip applied to the input when it was
    // written.
    for (int k = 0; k < 2; ++k)
        clipCircular (routing.lines[k], delayLineLength, writePosition, n, -2.0f, 2.0f);
}

// This is the JUCE plug-in wrapper's entry point, which makes each processor instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MultiPitchShifterAudioProcessor();
}
