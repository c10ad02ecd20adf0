/*
 * One voice's parameters. The voice adds eleven parameters to the layout, with ids suffixed by its
 * number, and binds a per-block cache to each. It registers every cache with the linker, and each
 * block copies the caches into a settings struct for core. attachParameters needs a state that
 * holds what setupParameters added, since bind looks each parameter up by the same id.
 */
#include "ShifterProcessor.h"

#include "DspHelpers.h"
#include "ParameterTexts.h"

ShifterProcessor::ShifterProcessor (uint8_t id)
    : shifterId (id)
{
}

ShifterProcessor::~ShifterProcessor()
{
    // The linker's pushCache set each hook, which captures the linker and a group by reference;
    // clearing the hooks stops this voice's caches calling into them.
    for (auto* cache : ownCaches)
        cache->onChange = nullptr;
    ownCaches.clear();
}

// For example, "pitch" for voice 2 gives "pitch2"; setupParameters and attachParameters both build
// ids here, so they always match.
juce::String ShifterProcessor::idFor (const char* word) const
{
    return juce::String (word) + juce::String ((int) shifterId);
}

void ShifterProcessor::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout* layout)
{
    using juce::AudioParameterBool;
    using juce::AudioParameterFloat;
    using juce::AudioParameterFloatAttributes;
    using juce::NormalisableRange;
    using juce::ParameterID;

    const auto number = juce::String ((int) shifterId);
    auto pid = [this] (const char* word) { return ParameterID { idFor (word), 1 }; };
    auto name = [&number] (const char* prefix) { return juce::String (prefix) + number; };

    layout->add (std::make_unique<AudioParameterFloat> (
        pid ("delay"), name ("Delay "), NormalisableRange<float> (0.0f, 1500.0f, 1.0f, 1.0f), 0.0f,
        AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (ParameterTexts::delayText)));

    // The cents text, and the reading of a typed one, follow this voice's micro-pitch switch;
    // the voice outlives every text request.
    layout->add (std::make_unique<AudioParameterFloat> (
        pid ("pitch"), name ("Pitch "), NormalisableRange<float> (-1.0f, 1.0f, 0.0f, 1.0f), 0.0f,
        AudioParameterFloatAttributes()
            .withLabel ("cents")
            .withStringFromValueFunction ([this] (float value, int) { return ParameterTexts::centsText (value, isMicroPitch()); })
            .withValueFromStringFunction ([this] (const juce::String& text)
                                          { return ParameterTexts::pitchFromCentsText (text, isMicroPitch()); })));

    layout->add (std::make_unique<AudioParameterBool> (pid ("micropitch"), name ("MicroPitch "), false));

    // The floor is minusInfinityDb, so the lowest value shows "-INF" through levelText and gives
    // silence through levelGain.
    layout->add (std::make_unique<AudioParameterFloat> (
        pid ("wetLvl"), name ("Wet "), NormalisableRange<float> (minusInfinityDb, 0.0f, 0.1f, 1.0f), 0.0f,
        AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (ParameterTexts::levelText)));

    layout->add (std::make_unique<AudioParameterFloat> (pid ("wetPan"), name ("Wet Pan "), -1.0f, 1.0f, 0.0f));

    layout->add (std::make_unique<AudioParameterFloat> (
        pid ("feedback"), name ("Feedback "), NormalisableRange<float> (0.0f, 100.0f, 1.0f, 1.0f), 0.0f,
        AudioParameterFloatAttributes().withLabel ("%")));

    layout->add (std::make_unique<AudioParameterBool> (pid ("vintage"), name ("Vintage "), false));

    layout->add (std::make_unique<AudioParameterFloat> (
        pid ("hicut"), name ("HiCut "), NormalisableRange<float> (50.0f, 20000.0f, 1.0f, 0.5f), 20000.0f,
        AudioParameterFloatAttributes().withLabel ("Hz")));

    layout->add (std::make_unique<AudioParameterFloat> (
        pid ("lfo"), name ("LFO "), NormalisableRange<float> (0.0f, 10.0f, 0.05f, 0.5f), 0.0f,
        AudioParameterFloatAttributes().withLabel ("Hz")));

    layout->add (std::make_unique<AudioParameterBool> (pid ("flange"), name ("Flange "), false));
    layout->add (std::make_unique<AudioParameterBool> (pid ("off"), name ("Off "), false));
}

void ShifterProcessor::attachParameters (juce::AudioProcessorValueTreeState& state, Utils::ParametersLinker& linker)
{
    // An id missing from the state asserts in bind; that cache then stays unbound and never
    // reports a change.
    pitchCache.bind (state, idFor ("pitch"));
    delayCache.bind (state, idFor ("delay"));
    wetLvlCache.bind (state, idFor ("wetLvl"));
    wetPanCache.bind (state, idFor ("wetPan"));
    feedbackCache.bind (state, idFor ("feedback"));
    hicutCache.bind (state, idFor ("hicut"));
    lfoCache.bind (state, idFor ("lfo"));
    micropitchCache.bind (state, idFor ("micropitch"));
    vintageCache.bind (state, idFor ("vintage"));
    offCache.bind (state, idFor ("off"));
    flangeCache.bind (state, idFor ("flange"));

    using Linker = Utils::ParametersLinker;
    // The linker key is the count of caches registered so far: 0 for delay up to 10 for flange.
    // Every voice registers in this order, so matching parameters of the two voices share a group.
    // The mask mirrors pitch under reverse link, and wet pan under reverse link or under pan link
    // alone.
    registerCache (delayCache, linker, 0);
    registerCache (pitchCache, linker, Linker::reverseLinkBit);
    registerCache (wetLvlCache, linker, 0);
    registerCache (wetPanCache, linker, Linker::reverseLinkBit | Linker::panLinkBit);
    registerCache (feedbackCache, linker, 0);
    registerCache (hicutCache, linker, 0);
    registerCache (lfoCache, linker, 0);
    registerCache (micropitchCache, linker, 0);
    registerCache (vintageCache, linker, 0);
    registerCache (offCache, linker, 0);
    registerCache (flangeCache, linker, 0);

    // The voice's block-wise processing under feedback holds for ratios within the pitch range.
    jassert (pitchRatio (false, pitchCache.parameter->getNormalisableRange().start) >= PitchRange::lowestRatio
             && pitchRatio (false, pitchCache.parameter->getNormalisableRange().end) <= PitchRange::highestRatio);
}

void ShifterProcessor::registerCache (Utils::AbstractParameterCache& cache, Utils::ParametersLinker& linker, uint8_t invertMask)
{
    linker.pushCache ((int) ownCaches.size(), &cache, invertMask);
    ownCaches.push_back (&cache);
}

void ShifterProcessor::updateParameters() noexcept
{
    // Each cache reads its parameter once. A change may fire the linker hook, which writes the
    // other voice's parameter unless this change itself came from a linked write.
    for (auto* cache : ownCaches)
        cache->update();

    VoiceCore::Settings settings;
    // previousValue moves only on a change, so this is the delay before the latest change;
    // delayChanged holds only in the block that saw it.
    settings.delayMs = delayCache.cachedValue;
    settings.previousDelayMs = delayCache.previousValue;
    settings.delayChanged = delayCache.changedThisBlock;
    settings.pitch = pitchCache.cachedValue;
    settings.micropitch = micropitchCache.cachedValue;
    // The micro-pitch switch changes the ratio that the same pitch value gives, so either change
    // counts as a pitch change.
    settings.pitchChanged = pitchCache.changedThisBlock || micropitchCache.changedThisBlock;
    settings.hicutHz = hicutCache.cachedValue;
    settings.hicutChanged = hicutCache.changedThisBlock;
    settings.lfoHz = lfoCache.cachedValue;
    settings.flange = flangeCache.cachedValue;
    settings.flangeChanged = flangeCache.changedThisBlock;
    settings.off = offCache.cachedValue;
    settings.offChanged = offCache.changedThisBlock;
    core.update (settings);
}
