/*
 * Tests a splice read head and the splice-offset search. The head's tests read it over a line of
 * ones, so each read returns the head's current gain. That lets the fade-in ramp, Playing, and the
 * pending-then-linear fade-out to Idle be checked sample by sample. Further tests cover the lag
 * window that forces a fade-out, the copy made when the fade-out window wraps past the line's end,
 * and the flange sweep between two distances. The search tests check the block search against a
 * plain per-offset loop, including ties, silence, short spans and NaN, and the process-wide switch
 * between correlation and least squares.
 */
#include "EngineTestRig.h"
#include "dsp/SpliceHead.h"
#include "dsp/SpliceSearch.h"

#include <gtest/gtest.h>

namespace
{
// A head over a line of ones, so that every read returns the head's gain.
struct HeadRig
{
    std::vector<float> ones = std::vector<float> (1000, 1.0f);
    Utils::LinearInterpolator linear;
    SpliceHead head;

    // Clearing first leaves the head Idle, which the first test relies on when its opening read
    // returns silence.
    HeadRig() { head.clear(); }
    // Each read moves the head's target to the given write point and then reads one sample at the
    // given ratio.
    float read (int target, float ratio = 1.0f)
    {
        head.setTarget (target);
        return head.read (linear, ratio);
    }
};
} // namespace

TEST (SpliceHead, FadeInPlayFadeOutAndBackToIdle)
{
    HeadRig rig;
    auto& head = rig.head;
    EXPECT_EQ (rig.read (0), 0.0f); // Idle reads silence
    EXPECT_FALSE (head.beginFadeOut());

    // Start 50 behind a read point that moves one sample per sample; fade of 10.
    head.startNormal (rig.ones.data(), 1000, 100, 25, 10);
    EXPECT_EQ (head.state, SpliceHead::FadingIn);
    // maxDistance is twice the 25 passed after the start position; the second test sees a
    // falling-behind head fade out once its lag reaches this.
    EXPECT_EQ (head.maxDistance, 50);
    // The target starts at 150, 50 ahead of the start position 100, and advances one per read.
    int target = 150;
    for (int k = 0; k < 10; ++k)
        EXPECT_FLOAT_EQ (rig.read (target++), (float) k / 10.0f) << k; // the first sample is silent
    EXPECT_FALSE (head.beginFadeOut());                                // not Playing yet
    // The eleventh read reaches full gain and moves the head to Playing.
    EXPECT_EQ (rig.read (target++), 1.0f);
    EXPECT_EQ (head.state, SpliceHead::Playing);
    EXPECT_EQ (rig.read (target++), 1.0f);

    // A requested fade-out starts two samples ahead, then fades linearly to Idle.
    const float position = head.position;
    ASSERT_TRUE (head.beginFadeOut());
    EXPECT_EQ (head.state, SpliceHead::FadeOutPending);
    // A requested fade-out is placed two samples ahead of the current position: a position of
    // 111.0 gives 113.0 here and 123 as the index below.
    EXPECT_EQ (head.fadeOutPosition, position + 2.0f);
    EXPECT_EQ (head.fadeOutIndex, (int) position + 2 + 10);
    EXPECT_EQ (rig.read (target++), 1.0f);
    EXPECT_EQ (rig.read (target++), 1.0f);
    // With FadeOutPending the two reads above stay at full gain; then the gain falls 1.0, 0.9, …,
    // 0.2 over nine reads.
    for (int k = 0; k < 9; ++k)
    {
        EXPECT_FLOAT_EQ (rig.read (target++), 1.0f - (float) k / 10.0f) << k;
        EXPECT_EQ (head.state, SpliceHead::FadingOut);
    }
    EXPECT_EQ (rig.read (target++), 0.0f); // the step that would end the fade returns 0
    EXPECT_EQ (head.state, SpliceHead::Idle);
    // Reaching Idle also resets the position to 0.
    EXPECT_EQ (head.position, 0.0f);
}

TEST (SpliceHead, PlayingHeadFadesOutWhenItsLagLeavesTheWindow)
{
    struct Case { float ratio; int startLag; bool moveTarget; };
    // Catching up (lag shrinking to fade/2) and falling behind (lag growing to 2 x grain).
    for (auto c : { Case { 2.0f, 40, true }, Case { 0.5f, 30, true }, Case { 1.0f, 20, false } })
    {
        HeadRig rig;
        auto& head = rig.head;
        head.startNormal (rig.ones.data(), 1000, 500, 25, 10);
        float target = 500.0f + (float) c.startLag;
        int reads = 0;
        float lag = 0.0f;
        // The cap of 1000 reads keeps a head that never leaves the window from looping forever.
        while (head.state != SpliceHead::FadeOutPending && head.state != SpliceHead::FadingOut && reads < 1000)
        {
            rig.read ((int) target, c.ratio);
            lag = head.unwrappedTarget() - head.position;
            if (c.moveTarget)
                target += 1.0f;
            ++reads;
        }
        ASSERT_LT (reads, 1000) << c.ratio;
        if (c.ratio > 1.0f || ! c.moveTarget)
            EXPECT_LE (lag, 5.0f) << c.ratio; // fade length / 2
        else
            EXPECT_GE (lag, 50.0f) << c.ratio; // 2 x grain
        // A fade-out forced by the lag starts at the current position, unlike the requested one
        // that starts two samples ahead.
        EXPECT_EQ (head.fadeOutPosition, head.position) << c.ratio;
    }
}

TEST (SpliceHead, WrappedFadeOutWindowIsACopyOfTheSameSamples)
{
    std::vector<float> line (1000);
    // Each sample holds its own index, so the window's contents show which samples were copied.
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = (float) i;
    SpliceHead head;
    head.clear();
    head.reserveWindow (64);
    head.fadeLength = 20;

    head.buffer = line.data();
    head.length = 1000;
    head.fadeOutIndex = 500; // contiguous: points into the line itself
    // In the contiguous case the window starts fadeLength before fadeOutIndex, at 500 − 20 = 480
    // inside the line.
    EXPECT_EQ (head.recentWindow(), line.data() + 480);

    // Here 10 − 20 = −10 wraps to 990, so the window needs samples 990–999 followed by 0–9.
    head.fadeOutIndex = 10; // begins at 990 and wraps
    const float* window = head.recentWindow();
    ASSERT_NE (window, line.data() + 990);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (window[i], (float) ((990 + i) % 1000)) << i;
    head.reset();
    // reset releases the window that reserveWindow set up.
    EXPECT_EQ (head.window, nullptr);
}

TEST (SpliceHead, FlangeSweepsBetweenItsDistances)
{
    HeadRig rig;
    auto& head = rig.head;
    // The head starts 5 behind a target of 500 and sweeps its lag between 5 and 40.
    head.startFlange (rig.ones.data(), 1000, 500 - 5, 5, 40);
    EXPECT_EQ (head.state, SpliceHead::FlangeSweepDown);
    int target = 500;
    float smallest = 1e9f, largest = 0.0f;
    int upTurns = 0, state = head.state;
    for (int k = 0; k < 2000; ++k)
    {
        EXPECT_EQ (rig.read (target % 1000, 2.0f), 1.0f);
        const float lag = head.unwrappedTarget() - head.position;
        smallest = std::min (smallest, lag);
        largest = std::max (largest, lag);
        if (head.state != state && head.state == SpliceHead::FlangeSweepUp)
            ++upTurns;
        state = head.state;
        ++target;
    }
    EXPECT_GE (upTurns, 10);
    // At a ratio of 2 the lag can pass a turning distance by up to one step before the sweep
    // reverses, hence the 2-sample margins.
    EXPECT_GE (smallest, 5.0f - 2.0f);
    EXPECT_LE (smallest, 5.0f);
    EXPECT_GT (largest, 40.0f);
    EXPECT_LE (largest, 40.0f + 2.0f);
}

TEST (SpliceSearch, SilenceShortSpansAndNaN)
{
    std::vector<float> silence (900, 0.0f);
    // On silence every offset ties and the latest one, 600 − 300 − 1, wins; when no offsets exist
    // the result is length − window, here 0 and −100.
    EXPECT_EQ (bestSpliceOffset (silence.data(), 600, silence.data(), 300), 299); // the latest offset
    EXPECT_EQ (Dsp::bestSpliceOffsetByLeastSquares (silence.data(), 600, silence.data(), 300), 299);
    EXPECT_EQ (bestSpliceOffset (silence.data(), 300, silence.data(), 300), 0);
    EXPECT_EQ (bestSpliceOffset (silence.data(), 200, silence.data(), 300), -100);

    std::vector<float> nan (900, std::numeric_limits<float>::quiet_NaN());
    // NaN scores never win a comparison, so the result stays at length − window.
    EXPECT_EQ (bestSpliceOffset (nan.data(), 600, silence.data(), 300), 300);
    EXPECT_EQ (Dsp::bestSpliceOffsetByLeastSquares (nan.data(), 600, silence.data(), 300), 300);
}

TEST (SpliceSearch, FastSearchPicksTheSameOffsetsAsAPlainLoop)
{
    // The plain loop as written for one offset at a time.
    auto plain = [] (const float* c, int length, const float* r, int window, bool leastSquares)
    {
        const int n = length - window;
        double best = leastSquares ? 3.4028234663852886e38 : -3.4028234663852886e38;
        // When no offset wins, the result is n, one past the last offset tried.
        int result = n;
        for (int o = 0; o < n; ++o)
        {
            if (leastSquares)
            {
                const double score = Dsp::spliceSquaredDifferenceAt (c + o, r, window);
                // The ≤ and ≥ tests let ties go to the later offset, which the fast search must
                // reproduce exactly.
                if (score <= best)
                    best = score, result = o;
            }
            else
            {
                // The correlation is weighted from 0.9 up towards 1.0 so that later offsets are
                // favoured: at o = 150 of n = 300 the weight is 0.95.
                const double score = (0.9 + 0.1 * o / n) * Dsp::spliceCorrelationAt (c + o, r, window);
                if (score >= best)
                    best = score, result = o;
            }
        }
        return result;
    };

    std::mt19937 rng (5);
    for (int trial = 0; trial < 300; ++trial)
    {
        const int window = 1 + (int) (rng() % 300);
        // The length is always at least window + 1, so every trial has at least one offset to
        // search.
        const int length = window + 1 + (int) (rng() % 400);
        auto candidates = EngineTest::noise (length, (unsigned) rng());
        auto reference = EngineTest::noise (window, (unsigned) rng());
        if (trial % 3 == 0) // coarse values make exact ties between offsets likely
            for (auto* v : { &candidates, &reference })
                for (auto& x : *v)
                    x = std::round (x * 2.0f);
        for (bool leastSquares : { false, true })
        {
            const int fast = leastSquares ? Dsp::bestSpliceOffsetByLeastSquares (candidates.data(), length, reference.data(), window)
                                          : Dsp::bestSpliceOffsetByCorrelation (candidates.data(), length, reference.data(), window);
            ASSERT_EQ (fast, plain (candidates.data(), length, reference.data(), window, leastSquares))
                << trial << " " << leastSquares;
        }
    }

    // The process-wide switch selects the criterion.
    auto candidates = EngineTest::noise (600, 9);
    // The reference is an exact copy of candidates 123–422.
    std::vector<float> reference (candidates.begin() + 123, candidates.begin() + 423);
    EXPECT_EQ (bestSpliceOffset (candidates.data(), 600, reference.data(), 300),
               Dsp::bestSpliceOffsetByCorrelation (candidates.data(), 600, reference.data(), 300));
    spliceSearchLeastSquares = true;
    // Least squares scores the exact copy at zero difference, so it finds offset 123.
    EXPECT_EQ (bestSpliceOffset (candidates.data(), 600, reference.data(), 300), 123); // the exact copy
    // The switch is process-wide, so it is restored to keep later tests on correlation.
    spliceSearchLeastSquares = false;
}
