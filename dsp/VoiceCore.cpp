#include "VoiceCore.h"

#include "DspHelpers.h"
#include "FastPaths.h"
#include "SpliceSearch.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 2.0 * 3.141592653589793238462643383279502884;
constexpr double pi = 3.141592653589793238462643383279502884;
} // namespace

ShifterConfig shifterConfigFor (int mode, double rate) noexcept
{
    ShifterConfig config;

    if (mode == 1)
    {
        config.grainLength = Dsp::msToSamples (rate, GrainTimes::normalGrainMs);
        config.fadeLength = Dsp::msToSamples (rate, GrainTimes::normalFadeMs);
        config.useCorrelation = true;
        config.wobbleDepth = 0.0f;
        config.wobbleRate = 0.0f;
        config.spliceJitter = 0.0f;
        config.flangeMinMs = 0.1f;
        config.flangeMaxMs = 5.1f;
        config.flangeTapMs = 0.0f;
    }
    else if (mode == 0)
    {
        config.grainLength = Dsp::msToSamples (rate, GrainTimes::vintageGrainMs);
        config.fadeLength = Dsp::msToSamples (rate, GrainTimes::vintageFadeMs);
        config.useCorrelation = false;
        config.wobbleDepth = 0.0f;
        config.wobbleRate = 30.0f;
        config.spliceJitter = 0.025f;
        config.flangeMinMs = 7.5f;
        config.flangeMaxMs = 17.5f;
        config.flangeTapMs = 12.5f;
    }
    return config;
}

VoiceCore::VoiceCore() noexcept
{
    headA.clear();
    headB.clear();
    std::fill (std::begin (hicutCoefficients.coefficients), std::end (hicutCoefficients.coefficients), 0.0f);
}

VoiceCore::~VoiceCore()
{
    headA.reset();
    headB.reset();
}

void VoiceCore::setDelayLine (float* channel, int length, double sampleRate)
{
    delayChannel = channel;
    delayLength = length;
    voiceSampleRate = sampleRate;
    clock = 0.0;
    lfoSwingStorage.assign ((size_t) delayLength, 0.0f); // blocks never exceed the line
    lfoSwing = nullptr;
    lfoSwingCount = 0;

    // Room for the splices of the longest grain at this rate: the candidate span and the
    // heads' window copies, so that a splice never allocates.
    reservedGrain = Dsp::msToSamples (sampleRate, GrainTimes::longestGrainMs);
    if ((int) candidateScratch.size() < reservedGrain)
        candidateScratch.assign ((size_t) reservedGrain, 0.0f);
    headA.reserveWindow (reservedGrain);
    headB.reserveWindow (reservedGrain);

    // A filter tuned for the previous rate would cut at the wrong frequency.
    updateHicut();
}

void VoiceCore::applyConfig (const ShifterConfig& newConfig) noexcept
{
    resetHeads();
    config = newConfig;
    // Splices have room for grains up to the reserved length only.
    jassert (config.grainLength <= reservedGrain);
    config.grainLength = std::min (config.grainLength, reservedGrain);
    config.fadeLength = std::min (config.fadeLength, config.grainLength);
}

void VoiceCore::resetHeads() noexcept
{
    headA.reset();
    headB.reset();
}

void VoiceCore::updateHicut() noexcept
{
    if (voiceSampleRate <= 0.0)
        return;

    // At low sample rates the top of the range lies above Nyquist, where the low-pass
    // design turns unstable: keep it just below.
    const double frequency = std::min ((double) block.hicutHz, 0.49 * voiceSampleRate);
    hicutCoefficients = juce::IIRCoefficients::makeLowPass (voiceSampleRate, frequency);
}

void VoiceCore::clearRunawayHicut() noexcept
{
    // Each filter alone is stable, but its state is kept across changes of the coefficients,
    // and a host that switches the cut-off between its extremes every few samples makes that
    // state grow (about twofold per sample at worst) into infinities and then NaN, which a
    // recursion never forgets. Nothing the delay line can hold drives it anywhere near this.
    constexpr float limit = 1099511627776.0f; // 2^40
    if (! (std::abs (hicutState1) <= limit && std::abs (hicutState2) <= limit))
        hicutState1 = hicutState2 = 0.0f;
}

void VoiceCore::update (const Settings& s) noexcept
{
    static_cast<Settings&> (block) = s;
    block.delayRamp = s.delayChanged && ! s.flange;
    block.delaySamples = Dsp::msToSamples (voiceSampleRate, std::round (s.delayMs));
    block.rampMs = -1;

    if (s.pitchChanged)
    {
        currentPitchRatio = pitchRatio (s.micropitch, s.pitch);
        // The LFO swings the pitch between minus and plus the pitch value.
        lfoRatioRange[0] = pitchRatio (s.micropitch, -std::abs (s.pitch));
        lfoRatioRange[1] = pitchRatio (s.micropitch, std::abs (s.pitch));
    }

    if (s.delayChanged)
    {
        if (s.flange)
            resetHeads();
        // At unison the heads never drift, so a new delay needs an explicit splice.
        if (currentPitchRatio == 1.0f)
            spliceRequested = true;
    }

    if (s.hicutChanged)
        updateHicut();
    clearRunawayHicut();

    if (s.flangeChanged)
        resetHeads();

    if (s.offChanged)
        resetHeads();
}

inline int VoiceCore::delaySamplesAt (int j, int n) noexcept
{
    if (! block.delayRamp)
        return block.delaySamples;

    // A straight line from the previous delay toward the new one, in whole milliseconds.
    const float d = block.previousDelayMs + (float) j * (block.delayMs - block.previousDelayMs) / (float) n;
    const int wholeMs = (int) std::lround (d);
    if (wholeMs != block.rampMs)
    {
        block.rampMs = wholeMs;
        block.rampSamples = Dsp::msToSamples (voiceSampleRate, (float) wholeMs);
    }
    return block.rampSamples;
}

template <typename Reader>
inline float VoiceCore::unfilteredSample (int writePosition, int j, int n, const Reader& reader) noexcept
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

inline float VoiceCore::hicut (float x) noexcept
{
    // Transposed direct form II.
    const float* c = hicutCoefficients.coefficients;
    const float y = c[0] * x + hicutState1;
    hicutState1 = c[1] * x - c[3] * y + hicutState2;
    hicutState2 = c[2] * x - c[4] * y;
    return y;
}

template <typename Reader>
inline float VoiceCore::processSampleWith (int writePosition, int j, int n, const Reader& reader) noexcept
{
    const float y = block.off ? 0.0f : hicut (unfilteredSample (writePosition, j, n, reader));
    if (j + 1 == n)
        endBlock (n);
    return y;
}

float VoiceCore::processSample (int writePosition, int j, int n,
                                const Utils::AbstractInterpolator& interpolator) noexcept
{
    if (Dsp::fastPaths() && dynamic_cast<const Utils::LagrangeInterpolator*> (&interpolator) != nullptr)
        return processSampleWith (writePosition, j, n, Utils::TraitsReader<Utils::Interpolators::LagrangeTraits>());
    return processSampleWith (writePosition, j, n, Utils::VirtualReader { interpolator });
}

float VoiceCore::processSampleLagrange (int writePosition, int j, int n) noexcept
{
    return processSampleWith (writePosition, j, n, Utils::TraitsReader<Utils::Interpolators::LagrangeTraits>());
}

int VoiceCore::steadyRun (int writePosition, int j, int n, float* x) noexcept
{
    // Steady: one head Playing at a fixed ratio over a fixed delay, the other Idle, no
    // splice asked for. Then each sample only moves the head and reads it, and the reads
    // can be done for a run of samples at once. The arithmetic is that of the sample-by-
    // sample path, so the results are the same.
    if (block.flange || block.lfoHz > 0.0f || config.wobbleDepth > 0.0f || block.delayRamp || spliceRequested)
        return 0;
    SpliceHead& active = activeHead == 0 ? headA : headB;
    SpliceHead& other = activeHead == 0 ? headB : headA;
    if (active.state != SpliceHead::Playing || other.state != SpliceHead::Idle)
        return 0;

    if (currentPitchRatio == 1.0f)
        if (const int run = unisonRun (active, other, writePosition, j, n, x); run > 0)
            return run;

    // The head's steps as the Playing state takes them, one sample after the other, until the
    // lag would leave its window: from there the sample-by-sample path takes over.
    using Lagrange = Utils::Interpolators::LagrangeTraits;
    constexpr int chunk = 64;
    int index[chunk];
    float frac[chunk];
    const float ratio = currentPitchRatio;
    const int limit = std::min (chunk, n - j);
    const int delay = block.delaySamples;
    const float length = (float) active.length;
    const auto window = active.lagWindow();

    float p = active.position;
    int done = 0, lastTarget = 0;
    for (; done < limit; ++done)
    {
        const int target = wrapIndex (writePosition + j + done - delay, delayLength);
        const float q = p + ratio;
        if (window.leftBy (SpliceHead::unwrappedTargetOf (target, p, length) - q))
            break;
        const int i = SpliceHead::tapIndex (p);
        index[done] = i;
        frac[done] = SpliceHead::tapFraction (p, i);
        p = SpliceHead::wrapPosition (q, length);
        lastTarget = target;
    }
    if (done == 0)
        return 0;

    active.position = p;
    active.target = lastTarget;
    other.target = lastTarget;

    // The reads: gather the five taps of each sample, then evaluate all the polynomials.
    float xm2[chunk], xm1[chunk], x0[chunk], xp1[chunk], xp2[chunk];
    for (int s = 0; s < done; ++s)
        Lagrange::taps (active.buffer, active.length, index[s], xm2[s], xm1[s], x0[s], xp1[s], xp2[s]);
    float* out = x + j;
    for (int s = 0; s < done; ++s)
        out[s] = Lagrange::combine (xm2[s], xm1[s], x0[s], xp1[s], xp2[s], frac[s])
                 + 0.0f; // plus the Idle head's silence, as the sample-by-sample sum has it
    return done;
}

int VoiceCore::unisonRun (SpliceHead& active, SpliceHead& other, int writePosition, int j, int n,
                          float* x) noexcept
{
    // At unison a steady head keeps its lag and its fraction: while neither the head nor
    // the read point wraps and the position stays below the next power of two (so that
    // adding 1 stays exact), sample s reads the same taps shifted by s with the same
    // weights, and the lag check gives the same answer every time.
    const float p = active.position;
    const int i = SpliceHead::tapIndex (p);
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

    if (active.lagWindow().leftBy (SpliceHead::unwrappedTargetOf (target, p, length) - (p + 1.0f)))
        return 0;

    // Every tap lies inside the line (i >= 2, i + m + 2 < length): the five taps of sample s
    // are line[i + s - 2] .. line[i + s + 2], as the tap gathering reads them.
    const float t = SpliceHead::tapFraction (p, i);
    const float* line = active.buffer + i;
    float* out = x + j;
    for (int s = 0; s < m; ++s)
        out[s] = Utils::Interpolators::LagrangeTraits::combine (line[s - 2], line[s - 1], line[s], line[s + 1], line[s + 2], t)
                 + 0.0f; // plus the Idle head's silence

    active.position = p + (float) m;
    active.target = target + m - 1;
    other.target = target + m - 1;
    return m;
}

template <typename Reader>
void VoiceCore::renderUnfilteredWith (int writePosition, int n, const Reader& reader, float* x) noexcept
{
    constexpr bool lagrange = std::is_same_v<Reader, Utils::TraitsReader<Utils::Interpolators::LagrangeTraits>>;
    if (lagrange && Dsp::fastPaths())
    {
        for (int j = 0; j < n;)
        {
            if (const int run = steadyRun (writePosition, j, n, x); run > 0)
            {
                j += run;
                continue;
            }
            x[j] = unfilteredSample (writePosition, j, n, reader);
            ++j;
        }
        return;
    }
    for (int j = 0; j < n; ++j)
        x[j] = unfilteredSample (writePosition, j, n, reader);
}

void VoiceCore::renderUnfiltered (int writePosition, int n, const Utils::AbstractInterpolator& interpolator,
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

void VoiceCore::endBlock (int n) noexcept
{
    clock += n / voiceSampleRate;
    lfoSwing = nullptr;
    lfoSwingCount = 0;
}

void VoiceCore::prepareLfo (int n, const VoiceCore* same) noexcept
{
    lfoSwing = nullptr;
    lfoSwingCount = 0;
    if (block.off || block.lfoHz <= 0.0f || n <= 0 || ! Dsp::fastPaths())
        return;

    if (same != nullptr && same->lfoSwingCount == n && same->block.lfoHz == block.lfoHz && same->clock == clock
        && same->voiceSampleRate == voiceSampleRate)
    {
        lfoSwing = same->lfoSwing;
        lfoSwingCount = n;
        return;
    }
    if (n > (int) lfoSwingStorage.size())
        return; // computed sample by sample instead
    Dsp::lfoSwings (twoPi * (double) block.lfoHz, voiceSampleRate, clock, lfoSwingStorage.data(), n);
    lfoSwing = lfoSwingStorage.data();
    lfoSwingCount = n;
}

void VoiceCore::applyHicut (VoiceCore& a, float* xa, VoiceCore& b, float* xb, int n) noexcept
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

bool VoiceCore::readsOnlyBeforeBlock (int n, int reach) const noexcept
{
    if (block.off)
        return true;
    if (config.wobbleDepth > 0.0f || delayLength <= 0)
        return false; // the wobble could push the ratio past an octave

    // The margins below hold only for ratios within the pitch range. A ratio outside it takes
    // the sample-by-sample path, which is right for any ratio.
    const float lowest = block.lfoHz > 0.0f ? lfoRatioRange[0] : currentPitchRatio;
    const float highest = block.lfoHz > 0.0f ? lfoRatioRange[1] : currentPitchRatio;
    if (! (lowest >= PitchRange::lowestRatio && highest <= PitchRange::highestRatio))
        return false;

    // The read point lies delay samples behind the write point. With ratios between 0.5
    // and 2 a head's lag stays within a few grains behind it, and it never runs more than
    // one fade ahead of it (a fade-in and a fade-out at twice the speed of the read point
    // close at most one fade of lag); the splice search reads within two grains behind it,
    // the flange tap and sweep within their distances. The margins are generous.
    int lo = block.delaySamples, hi = block.delaySamples;
    if (block.delayRamp)
    {
        lo = Dsp::msToSamples (voiceSampleRate, std::floor (std::min (block.previousDelayMs, block.delayMs)) - 1.0f);
        hi = Dsp::msToSamples (voiceSampleRate, std::ceil (std::max (block.previousDelayMs, block.delayMs)) + 1.0f);
    }
    const int grain = std::max (config.grainLength, 0);
    const int fade = std::max (config.fadeLength, 0);
    const int flangeReach = std::max (Dsp::msToSamples (voiceSampleRate, config.flangeMaxMs),
                                      Dsp::msToSamples (voiceSampleRate, config.flangeTapMs));
    const int ahead = grain + fade + reach + 16;
    const int behind = 4 * grain + 2 * fade + 2 * flangeReach + reach + 64;
    return lo - ahead >= n && (long long) hi + behind + n <= (long long) delayLength;
}

float VoiceCore::modulatedPitchRatio (int j) const noexcept
{
    if (block.lfoHz <= 0.0f && config.wobbleDepth <= 0.0f)
        return currentPitchRatio;

    const double t = j / voiceSampleRate + clock;

    float r = currentPitchRatio;
    if (block.lfoHz > 0.0f)
    {
        // The LFO swings the pitch between minus and plus the pitch value around unison.
        const float swing = j < lfoSwingCount ? lfoSwing[j] : (float) std::sin (twoPi * (double) block.lfoHz * t);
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

void VoiceCore::startIfIdle (int readPosition) noexcept
{
    if (headA.state != SpliceHead::Idle || headB.state != SpliceHead::Idle)
        return;

    if (block.flange)
    {
        flangeTapSamples = Dsp::msToSamples (voiceSampleRate, config.flangeTapMs);
        const int minimum = Dsp::msToSamples (voiceSampleRate, config.flangeMinMs);
        const int maximum = Dsp::msToSamples (voiceSampleRate, config.flangeMaxMs);
        headA.startFlange (delayChannel, delayLength, wrapIndex (readPosition - minimum, delayLength), minimum, maximum);
    }
    else
    {
        headA.startNormal (delayChannel, delayLength, wrapIndex (readPosition - config.grainLength, delayLength),
                           config.grainLength, config.fadeLength);
    }
    activeHead = 0;
}

bool VoiceCore::isSpliceDue (SpliceHead& active) noexcept
{
    if (active.state == SpliceHead::FadeOutPending || active.state == SpliceHead::FadingOut)
        return true;
    if (spliceRequested)
        return active.beginFadeOut();
    return false;
}

void VoiceCore::spliceControl (int readPosition) noexcept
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

void VoiceCore::splice (int readPosition, SpliceHead& active, SpliceHead& other) noexcept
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
            // setDelayLine reserved room for the longest grain; applyConfig keeps within it.
            jassert ((int) candidateScratch.size() >= grain);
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
