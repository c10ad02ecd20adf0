#include "ShifterProcessor.h"

#include "DspHelpers.h"
#include "ParameterTexts.h"
#include "SpliceSearch.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 2.0 * 3.141592653589793238462643383279502884;
constexpr double pi = 3.141592653589793238462643383279502884;
} // namespace

ShifterProcessor::ShifterProcessor (uint8_t id)
    : shifterId (id)
{
    headA.clear();
    headB.clear();
    std::fill (std::begin (hicutCoefficients.coefficients), std::end (hicutCoefficients.coefficients), 0.0f);
}

ShifterProcessor::~ShifterProcessor()
{
    headA.reset();
    headB.reset();
    for (auto* cache : ownCaches)
        cache->onChange = nullptr;
    ownCaches.clear();
}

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

    // The cents text follows this voice's micro-pitch switch; the voice outlives every text request.
    layout->add (std::make_unique<AudioParameterFloat> (
        pid ("pitch"), name ("Pitch "), NormalisableRange<float> (-1.0f, 1.0f, 0.0f, 1.0f), 0.0f,
        AudioParameterFloatAttributes().withLabel ("cents").withStringFromValueFunction (
            [this] (float value, int) { return ParameterTexts::centsText (value, isMicroPitch()); })));

    layout->add (std::make_unique<AudioParameterBool> (pid ("micropitch"), name ("MicroPitch "), false));

    layout->add (std::make_unique<AudioParameterFloat> (
        pid ("wetLvl"), name ("Wet "), NormalisableRange<float> (-32.0f, 0.0f, 0.1f, 1.0f), 0.0f,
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
}

void ShifterProcessor::registerCache (Utils::AbstractParameterCache& cache, Utils::ParametersLinker& linker, uint8_t invertMask)
{
    linker.pushCache ((int) ownCaches.size(), &cache, invertMask);
    ownCaches.push_back (&cache);
}

void ShifterProcessor::setDelayLine (juce::AudioBuffer<float>& delayLine, int channel, double sampleRate)
{
    delayChannel = delayLine.getWritePointer (channel);
    delayLength = delayLine.getNumSamples();
    voiceSampleRate = sampleRate;
    clock = 0.0;
    lfoSwingStorage.assign ((size_t) delayLength, 0.0f); // blocks never exceed the line
    lfoSwing = nullptr;
    lfoSwingCount = 0;
    // A filter tuned for the previous rate would cut at the wrong frequency.
    updateHicut();
}

void ShifterProcessor::reserveSpliceMemory (int maxGrainLength)
{
    if ((int) candidateScratch.size() < maxGrainLength)
        candidateScratch.assign ((size_t) maxGrainLength, 0.0f);
    headA.reserveWindow (maxGrainLength);
    headB.reserveWindow (maxGrainLength);
}

void ShifterProcessor::applyConfig (const ShifterConfig& newConfig) noexcept
{
    resetHeads();
    config = newConfig;
    config.fadeLength = std::min (config.fadeLength, config.grainLength);
}

void ShifterProcessor::resetHeads() noexcept
{
    headA.reset();
    headB.reset();
}

void ShifterProcessor::updateHicut() noexcept
{
    if (voiceSampleRate <= 0.0)
        return;

    // At low sample rates the top of the range lies above Nyquist, where the low-pass
    // design turns unstable: keep it just below.
    const double frequency = std::min ((double) hicutCache.cachedValue.get(), 0.49 * voiceSampleRate);
    hicutCoefficients = juce::IIRCoefficients::makeLowPass (voiceSampleRate, frequency);
}

void ShifterProcessor::clearRunawayHicut() noexcept
{
    // Each filter alone is stable, but its state is kept across changes of the coefficients,
    // and a host that switches the cut-off between its extremes every few samples makes that
    // state grow (about twofold per sample at worst) into infinities and then NaN, which a
    // recursion never forgets. Nothing the delay line can hold drives it anywhere near this.
    constexpr float limit = 1099511627776.0f; // 2^40
    if (! (std::abs (hicutState1) <= limit && std::abs (hicutState2) <= limit))
        hicutState1 = hicutState2 = 0.0f;
}

void ShifterProcessor::updateParameters() noexcept
{
    for (auto* cache : ownCaches)
        cache->update();

    if (pitchCache.changedThisBlock || micropitchCache.changedThisBlock)
        currentPitchRatio = pitchRatio (micropitchCache.cachedValue, pitchCache.cachedValue);

    const bool flange = flangeCache.cachedValue;

    if (delayCache.changedThisBlock)
    {
        if (flange)
            resetHeads();
        // At unison the heads never drift, so a new delay needs an explicit splice.
        if (currentPitchRatio == 1.0f)
            spliceRequested = true;
    }

    if (hicutCache.changedThisBlock)
        updateHicut();
    clearRunawayHicut();

    if (flangeCache.changedThisBlock)
        resetHeads();

    if (offCache.changedThisBlock)
        resetHeads();

    block.off = offCache.cachedValue;
    block.flange = flange;
    block.micropitch = micropitchCache.cachedValue;
    block.pitch = pitchCache.cachedValue;
    block.lfoRate = lfoCache.cachedValue;
    block.delay = delayCache.cachedValue;
    block.previousDelay = delayCache.previousValue;
    block.delayRamp = delayCache.changedThisBlock && ! flange;
    block.delaySamples = msToSamples (voiceSampleRate, std::round (block.delay));
    block.rampMs = -1;
}

inline int ShifterProcessor::delaySamplesAt (int j, int n) noexcept
{
    if (! block.delayRamp)
        return block.delaySamples;

    // A straight line from the previous delay toward the new one, in whole milliseconds.
    const float d = block.previousDelay + (float) j * (block.delay - block.previousDelay) / (float) n;
    const int wholeMs = (int) std::lround (d);
    if (wholeMs != block.rampMs)
    {
        block.rampMs = wholeMs;
        block.rampSamples = msToSamples (voiceSampleRate, (float) wholeMs);
    }
    return block.rampSamples;
}

template <typename Reader>
inline float ShifterProcessor::unfilteredSample (int writePosition, int j, int n, const Reader& reader) noexcept
{
    const int readPosition = wrapIndex (writePosition + j - delaySamplesAt (j, n), delayLength);

    startIfIdle (readPosition);
    const float ratio = modulatedPitchRatio (j);
    spliceControl (readPosition);

    const float x = headA.readWith (reader, ratio);
    if (block.flange)
        return 0.5f * x + 0.5f * delayChannel[wrapIndex (readPosition - flangeTapSamples, delayLength)];
    // The crossfade lies in the heads' own fade gains; the sum is not normalised.
    return x + headB.readWith (reader, ratio);
}

inline float ShifterProcessor::hicut (float x) noexcept
{
    // Transposed direct form II.
    const float* c = hicutCoefficients.coefficients;
    const float y = c[0] * x + hicutState1;
    hicutState1 = c[1] * x - c[3] * y + hicutState2;
    hicutState2 = c[2] * x - c[4] * y;
    return y;
}

template <typename Reader>
inline float ShifterProcessor::processSampleWith (int writePosition, int j, int n, const Reader& reader) noexcept
{
    const float y = block.off ? 0.0f : hicut (unfilteredSample (writePosition, j, n, reader));
    if (j + 1 == n)
        endBlock (n);
    return y;
}

float ShifterProcessor::processSample (int writePosition, int j, int n,
                                       const Utils::AbstractInterpolator& interpolator) noexcept
{
    if (dynamic_cast<const Utils::LagrangeInterpolator*> (&interpolator) != nullptr)
        return processSampleWith (writePosition, j, n, Utils::TraitsReader<Utils::Interpolators::LagrangeTraits>());
    return processSampleWith (writePosition, j, n, Utils::VirtualReader { interpolator });
}

float ShifterProcessor::processSampleLagrange (int writePosition, int j, int n) noexcept
{
    return processSampleWith (writePosition, j, n, Utils::TraitsReader<Utils::Interpolators::LagrangeTraits>());
}

int ShifterProcessor::steadyRun (int writePosition, int j, int n, float* x) noexcept
{
    // Steady: one head Playing at a fixed ratio over a fixed delay, the other Idle, no
    // splice asked for. Then each sample only moves the head and reads it, and the reads
    // can be done for a run of samples at once. The arithmetic is that of the sample-by-
    // sample path, so the results are the same.
    if (block.flange || block.lfoRate > 0.0f || config.wobbleDepth > 0.0f || block.delayRamp || spliceRequested)
        return 0;
    SpliceHead& active = activeHead == 0 ? headA : headB;
    SpliceHead& other = activeHead == 0 ? headB : headA;
    if (active.state != SpliceHead::Playing || other.state != SpliceHead::Idle)
        return 0;

    if (currentPitchRatio == 1.0f)
        if (const int run = unisonRun (active, other, writePosition, j, n, x); run > 0)
            return run;

    constexpr int chunk = 64;
    int index[chunk];
    float frac[chunk];
    const float ratio = currentPitchRatio;
    const int length = active.length;
    const float lengthF = (float) length;
    const float nearest = (float) (active.fadeLength / 2);
    const float furthest = (float) active.maxDistance;
    const int delay = block.delaySamples;
    const int limit = std::min (chunk, n - j);

    // The heads' bookkeeping, one sample after the other, until the lag leaves its window.
    float p = active.position;
    int done = 0, lastTarget = 0;
    for (; done < limit; ++done)
    {
        const int target = wrapIndex (writePosition + j + done - delay, delayLength);
        const float unwrapped = (float) target >= p ? (float) target : (float) target + lengthF;
        const float q = p + ratio;
        const float d = unwrapped - q;
        if (d <= nearest || d >= furthest)
            break; // the sample-by-sample path takes it from here
        const int i = (int) p;
        index[done] = i;
        frac[done] = p - (float) i;
        p = q < 0.0f ? q + lengthF : (q >= lengthF ? q - lengthF : q);
        lastTarget = target;
    }
    if (done == 0)
        return 0;

    active.position = p;
    active.target = lastTarget;
    other.target = lastTarget;

    // The reads: gather the five taps of each sample, then evaluate all the polynomials.
    float xm2[chunk], xm1[chunk], x0[chunk], xp1[chunk], xp2[chunk];
    const float* line = active.buffer;
    for (int s = 0; s < done; ++s)
    {
        const int i = index[s];
        if (i >= 2 && i + 2 < length)
        {
            xm2[s] = line[i - 2];
            xm1[s] = line[i - 1];
            x0[s] = line[i];
            xp1[s] = line[i + 1];
            xp2[s] = line[i + 2];
        }
        else
        {
            using Utils::Interpolators::wrapTap;
            xm2[s] = line[wrapTap (i - 2, length)];
            xm1[s] = line[wrapTap (i - 1, length)];
            x0[s] = line[i];
            xp1[s] = line[wrapTap (i + 1, length)];
            xp2[s] = line[wrapTap (i + 2, length)];
        }
    }
    float* out = x + j;
    for (int s = 0; s < done; ++s)
        out[s] = Utils::Interpolators::LagrangeTraits::combine (xm2[s], xm1[s], x0[s], xp1[s], xp2[s], frac[s])
                 + 0.0f; // plus the Idle head's silence, as the sample-by-sample sum has it
    return done;
}

int ShifterProcessor::unisonRun (SpliceHead& active, SpliceHead& other, int writePosition, int j, int n,
                                 float* x) noexcept
{
    // At unison a steady head keeps its lag and its fraction: while neither the head nor
    // the read point wraps and the position stays below the next power of two (so that
    // adding 1 stays exact), sample s reads the same taps shifted by s with the same
    // weights, and the lag check gives the same answer every time.
    const float p = active.position;
    const int i = (int) p;
    const int length = active.length;
    const int target = wrapIndex (writePosition + j - block.delaySamples, delayLength);
    if (i < 2 || p < 1.0f)
        return 0;

    int next = 1;
    while (next <= i)
        next <<= 1;
    const int m = std::min ({ n - j, (int) ((float) next - p) - 2, length - i - 3, length - target });
    if (m <= 0)
        return 0;

    const float lengthF = (float) length;
    const float unwrapped = (float) target >= p ? (float) target : (float) target + lengthF;
    const float d = unwrapped - (p + 1.0f);
    if (d <= (float) (active.fadeLength / 2) || d >= (float) active.maxDistance)
        return 0;

    const float t = p - (float) i;
    const float* line = active.buffer + i;
    float* out = x + j;
    for (int s = 0; s < m; ++s)
        out[s] = Utils::Interpolators::LagrangeTraits::combine (line[s - 2], line[s - 1], line[s], line[s + 1], line[s + 2], t)
                 + 0.0f;

    active.position = p + (float) m;
    active.target = target + m - 1;
    other.target = target + m - 1;
    return m;
}

template <typename Reader>
void ShifterProcessor::renderUnfilteredWith (int writePosition, int n, const Reader& reader, float* x) noexcept
{
    constexpr bool lagrange = std::is_same_v<Reader, Utils::TraitsReader<Utils::Interpolators::LagrangeTraits>>;
    for (int j = 0; j < n;)
    {
        if constexpr (lagrange)
        {
            if (const int run = steadyRun (writePosition, j, n, x); run > 0)
            {
                j += run;
                continue;
            }
        }
        x[j] = unfilteredSample (writePosition, j, n, reader);
        ++j;
    }
}

void ShifterProcessor::renderUnfiltered (int writePosition, int n, const Utils::AbstractInterpolator& interpolator,
                                         float* x) noexcept
{
    if (n <= 0)
        return;

    if (block.off)
        std::fill (x, x + n, 0.0f);
    else if (dynamic_cast<const Utils::LagrangeInterpolator*> (&interpolator) != nullptr)
        renderUnfilteredWith (writePosition, n, Utils::TraitsReader<Utils::Interpolators::LagrangeTraits>(), x);
    else
        renderUnfilteredWith (writePosition, n, Utils::VirtualReader { interpolator }, x);

    endBlock (n);
}

void ShifterProcessor::endBlock (int n) noexcept
{
    clock += n / voiceSampleRate;
    lfoSwing = nullptr;
    lfoSwingCount = 0;
}

void ShifterProcessor::prepareLfo (int n, const ShifterProcessor* same) noexcept
{
    lfoSwing = nullptr;
    lfoSwingCount = 0;
    if (block.off || block.lfoRate <= 0.0f || n <= 0)
        return;

    if (same != nullptr && same->lfoSwingCount == n && same->block.lfoRate == block.lfoRate && same->clock == clock
        && same->voiceSampleRate == voiceSampleRate)
    {
        lfoSwing = same->lfoSwing;
        lfoSwingCount = n;
        return;
    }
    if (n > (int) lfoSwingStorage.size())
        return; // computed sample by sample instead
    lfoSwings (twoPi * (double) block.lfoRate, voiceSampleRate, clock, lfoSwingStorage.data(), n);
    lfoSwing = lfoSwingStorage.data();
    lfoSwingCount = n;
}

void ShifterProcessor::applyHicut (ShifterProcessor& a, float* xa, ShifterProcessor& b, float* xb, int n) noexcept
{
    // Two independent filter recursions in one loop, so that they overlap in the pipeline.
    if (! a.block.off && ! b.block.off)
    {
        for (int j = 0; j < n; ++j)
        {
            xa[j] = a.hicut (xa[j]);
            xb[j] = b.hicut (xb[j]);
        }
        return;
    }
    for (auto [voice, x] : { std::pair { &a, xa }, std::pair { &b, xb } })
        if (! voice->block.off)
            for (int j = 0; j < n; ++j)
                x[j] = voice->hicut (x[j]);
}

bool ShifterProcessor::readsOnlyBeforeBlock (int n, int reach) const noexcept
{
    if (block.off)
        return true;
    if (config.wobbleDepth > 0.0f || delayLength <= 0)
        return false; // the wobble could push the ratio past an octave

    // The read point lies delay samples behind the write point. With ratios between 0.5
    // and 2 a head's lag stays within a few grains behind it, and it never runs more than
    // one fade ahead of it (a fade-in and a fade-out at twice the speed of the read point
    // close at most one fade of lag); the splice search reads within two grains behind it,
    // the flange tap and sweep within their distances. The margins are generous.
    int lo = block.delaySamples, hi = block.delaySamples;
    if (block.delayRamp)
    {
        lo = msToSamples (voiceSampleRate, std::floor (std::min (block.previousDelay, block.delay)) - 1.0f);
        hi = msToSamples (voiceSampleRate, std::ceil (std::max (block.previousDelay, block.delay)) + 1.0f);
    }
    const int grain = std::max (config.grainLength, 0);
    const int fade = std::max (config.fadeLength, 0);
    const int flangeReach = std::max (msToSamples (voiceSampleRate, config.flangeMaxMs),
                                      msToSamples (voiceSampleRate, config.flangeTapMs));
    const int ahead = grain + fade + reach + 16;
    const int behind = 4 * grain + 2 * fade + 2 * flangeReach + reach + 64;
    return lo - ahead >= n && (long long) hi + behind + n <= (long long) delayLength;
}

float ShifterProcessor::modulatedPitchRatio (int j) const noexcept
{
    if (block.lfoRate <= 0.0f && config.wobbleDepth <= 0.0f)
        return currentPitchRatio;

    const double t = j / voiceSampleRate + clock;

    float r = currentPitchRatio;
    if (block.lfoRate > 0.0f)
    {
        // The LFO swings the pitch between minus and plus the pitch value around unison.
        const float swing = j < lfoSwingCount ? lfoSwing[j] : (float) std::sin (twoPi * (double) block.lfoRate * t);
        r = pitchRatio (block.micropitch, swing * block.pitch);
    }

    if (config.wobbleDepth > 0.0f)
    {
        const double u = (double) config.wobbleRate * t;
        const double w = 0.35 * std::sin (twoPi * u) + 0.45 * std::sin ((double) 2.9f * pi * u)
                         + 0.2 * std::sin ((double) 0.033f * pi * u);
        r = r * (1.0f + config.wobbleDepth * (float) w);
    }
    return r;
}

void ShifterProcessor::startIfIdle (int readPosition) noexcept
{
    if (headA.state != SpliceHead::Idle || headB.state != SpliceHead::Idle)
        return;

    if (block.flange)
    {
        flangeTapSamples = msToSamples (voiceSampleRate, config.flangeTapMs);
        const int minimum = msToSamples (voiceSampleRate, config.flangeMinMs);
        const int maximum = msToSamples (voiceSampleRate, config.flangeMaxMs);
        headA.startFlange (delayChannel, delayLength, wrapIndex (readPosition - minimum, delayLength), minimum, maximum);
    }
    else
    {
        headA.startNormal (delayChannel, delayLength, wrapIndex (readPosition - config.grainLength, delayLength),
                           config.grainLength, config.fadeLength);
    }
    activeHead = 0;
}

bool ShifterProcessor::isSpliceDue (SpliceHead& active) noexcept
{
    if (active.state == SpliceHead::FadeOutPending || active.state == SpliceHead::FadingOut)
        return true;
    if (spliceRequested)
        return active.beginFadeOut();
    return false;
}

void ShifterProcessor::spliceControl (int readPosition) noexcept
{
    SpliceHead& active = activeHead == 0 ? headA : headB;
    SpliceHead& other = activeHead == 0 ? headB : headA;

    active.setTarget (readPosition);

    if (! isSpliceDue (active))
    {
        other.setTarget (readPosition);
        return;
    }
    splice (readPosition, active, other);
}

void ShifterProcessor::splice (int readPosition, SpliceHead& active, SpliceHead& other) noexcept
{
    spliceRequested = false;
    other.reset();

    const int grain = config.grainLength;
    const int fade = config.fadeLength;
    int start;

    if (config.useCorrelation)
    {
        // Start where the delay line best matches what the outgoing head is about to play.
        const float* reference = active.recentWindow();
        int candidateStart = readPosition - grain - fade / 2;
        if (candidateStart < 0)
            candidateStart += delayLength;

        const float* candidates = delayChannel + candidateStart;
        if (candidateStart + grain > delayLength)
        {
            if ((int) candidateScratch.size() < grain)
                candidateScratch.resize ((size_t) grain); // only when not reserved beforehand
            const int first = delayLength - candidateStart;
            std::copy (delayChannel + candidateStart, delayChannel + delayLength, candidateScratch.data());
            std::copy (delayChannel, delayChannel + (grain - first), candidateScratch.data() + first);
            candidates = candidateScratch.data();
        }

        const int offset = bestSpliceOffset (candidates, grain, reference, fade);
        start = wrapIndex (candidateStart + offset, delayLength);
    }
    else
    {
        // Vintage: no search, a deterministic jitter around one grain behind the read point.
        const double u = (double) 0.4f * (readPosition / voiceSampleRate + clock);
        const float s = (float) (0.4 * std::sin (twoPi * u) + 0.3 * std::sin ((double) 2.9f * pi * u)
                                 + 0.3 * std::sin ((double) 0.033f * pi * u));
        const int jitter = (int) ((float) grain * config.spliceJitter * s);
        start = wrapIndex (readPosition - grain - jitter, delayLength);
    }

    other.startNormal (delayChannel, delayLength, start, grain, fade);
    other.setTarget (readPosition);
    activeHead = activeHead == 0 ? 1 : 0;
}
