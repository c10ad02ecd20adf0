#include "MultiPitchShifterAudioProcessor.h"

#include "../dsp/ParameterTexts.h"
#include "../online/ProductInfo.h"
#include "../storage/Folders.h"

MultiPitchShifterAudioProcessor::MultiPitchShifterAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::mono(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    createSettingsFile();

    using juce::AudioParameterBool;
    using juce::AudioParameterFloat;
    using juce::AudioParameterFloatAttributes;
    using juce::NormalisableRange;
    using juce::ParameterID;

    auto layout = std::make_unique<juce::AudioProcessorValueTreeState::ParameterLayout>();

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
    layout->add (level ("dryLvl", "Dry", -32.0f, 0.0f));
    layout->add (std::make_unique<AudioParameterFloat> (ParameterID { "dryPan", 1 }, "Dry Pan", -1.0f, 1.0f, 0.0f));
    layout->add (toggle ("link", "Link"));
    layout->add (toggle ("revLink", "RevLink"));
    layout->add (toggle ("panLink", "PanLink"));
    layout->add (toggle ("pingPong", "PingPong"));
    layout->add (toggle ("fbBoth", "Feedback Both"));

    for (uint8_t id = 1; id <= 2; ++id)
    {
        auto voice = std::make_unique<ShifterProcessor> (id);
        voice->setupParameters (layout.get());
        shifters.push_back (std::move (voice));
    }

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (
        *this, nullptr, juce::Identifier ("STATE"), std::move (*layout));
    layout.reset();

    for (auto& voice : shifters)
        voice->attachParameters (*valueTreeState, parametersLinker);

    bindProcessorCaches();
}

MultiPitchShifterAudioProcessor::~MultiPitchShifterAudioProcessor()
{
    for (auto& voice : shifters)
        voice.reset();
    shifters.clear();

    valueTreeState.reset();

    // The final save still needs the registry's lock, so the settings go before the registry.
    deleteSettingsFile();
}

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

// Until the editor lands, the framework's generic editor shows the 32 parameters.
juce::AudioProcessorEditor* MultiPitchShifterAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool MultiPitchShifterAudioProcessor::hasEditor() const { return true; }

// Host programs and the JSON plug-in state arrive with the preset library.
int MultiPitchShifterAudioProcessor::getNumPrograms() { return 1; }
int MultiPitchShifterAudioProcessor::getCurrentProgram() { return 0; }
void MultiPitchShifterAudioProcessor::setCurrentProgram (int) {}
const juce::String MultiPitchShifterAudioProcessor::getProgramName (int) { return "default"; }
void MultiPitchShifterAudioProcessor::changeProgramName (int, const juce::String&) {}

void MultiPitchShifterAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void MultiPitchShifterAudioProcessor::setStateInformation (const void*, int) {}

bool MultiPitchShifterAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (input != mono && input != stereo)
        return false;
    if (output != mono && output != stereo)
        return false;
    if (output == mono && input == stereo)
        return false;
    return true;
}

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

// Block processing: the shifting engine replaces these with the full signal path.
void MultiPitchShifterAudioProcessor::prepareToPlay (double, int) {}
void MultiPitchShifterAudioProcessor::releaseResources() {}

void MultiPitchShifterAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    Utils::AbstractParameterCache* const caches[] { &inLvlCache, &outLvlCache, &dryLvlCache, &dryPanCache,
                                                    &monoCache, &fbBothCache, &pingPongCache, &linkCache,
                                                    &revLinkCache, &panLinkCache };
    for (auto* cache : caches)
        cache->update();
    for (auto& voice : shifters)
        voice->updateParameters();

    // Dry signal only: a mono input is spread to both outputs.
    if (getTotalNumInputChannels() == 1)
        for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, buffer.getNumSamples());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MultiPitchShifterAudioProcessor();
}
