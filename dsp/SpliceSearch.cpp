#include "SpliceSearch.h"

#include "FastPaths.h"

#include <limits>

std::atomic<bool> spliceSearchLeastSquares { false };

namespace
{
enum class Criterion { correlation, leastSquares };

template <Criterion criterion>
inline double term (float candidate, float reference) noexcept
{
    if constexpr (criterion == Criterion::correlation)
    {
        return (double) (candidate * reference);
    }
    else
    {
        const float difference = candidate - reference;
        return (double) (difference * difference);
    }
}

template <Criterion criterion>
double scoreAt (const float* candidates, const float* reference, int windowLength) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < windowLength; ++i)
        sum += term<criterion> (candidates[i], reference[i]);
    return sum;
}

// Scores `block` neighbouring offsets at once. Each offset still sums its window in order,
// i = 0, 1, 2 ..., so its score is bit for bit that of a plain loop; but with the loops
// swapped the inner one runs across neighbouring offsets, over contiguous candidates, and
// vectorises (one vector lane per offset, several vectors to hide the adder's latency).
template <Criterion criterion, int block>
__attribute__ ((always_inline)) inline void scoreOffsets (const float* candidates, const float* reference,
                                                          int windowLength, double* scores) noexcept
{
    double sums[block] = {};
    for (int i = 0; i < windowLength; ++i)
    {
        const float r = reference[i];
        const float* c = candidates + i;
        for (int k = 0; k < block; ++k)
            sums[k] += term<criterion> (c[k], r);
    }
    for (int k = 0; k < block; ++k)
        scores[k] = sums[k];
}

#if defined(__aarch64__)
constexpr int defaultBlock = 32; // 32 vector registers
#else
constexpr int defaultBlock = 16;
#endif

template <Criterion criterion>
void scoreDefault (const float* c, const float* r, int w, double* scores) noexcept
{
    scoreOffsets<criterion, defaultBlock> (c, r, w, scores);
}

#if defined(__x86_64__) && defined(__GNUC__)
 #define MORVALENT_WIDE_SEARCH 1
// Wider vectors where the processor has them; the choice is made once, at load time.
template <Criterion criterion>
__attribute__ ((target ("avx2"))) void scoreAvx2 (const float* c, const float* r, int w, double* scores) noexcept
{
    scoreOffsets<criterion, 32> (c, r, w, scores);
}

template <Criterion criterion>
__attribute__ ((target ("avx512f"))) void scoreAvx512 (const float* c, const float* r, int w, double* scores) noexcept
{
    scoreOffsets<criterion, 64> (c, r, w, scores);
}

const int vectorLevel = __builtin_cpu_supports ("avx512f") ? 2 : (__builtin_cpu_supports ("avx2") ? 1 : 0);
#else
 #define MORVALENT_WIDE_SEARCH 0
#endif

template <Criterion criterion>
int search (const float* candidates, int candidateLength, const float* reference, int windowLength) noexcept
{
    const int n = candidateLength - windowLength;
    if (n <= 0)
        return n;

    constexpr bool correlation = criterion == Criterion::correlation;
    double best = correlation ? -(double) std::numeric_limits<float>::max() : (double) std::numeric_limits<float>::max();
    int result = n;

    auto consider = [&] (int offset, double sum)
    {
        if constexpr (correlation)
        {
            // Later offsets start nearer the read point: favour them by up to 10 %.
            const double score = (0.9 + 0.1 * offset / n) * sum;
            if (score >= best)
            {
                best = score;
                result = offset;
            }
        }
        else
        {
            if (sum <= best)
            {
                best = sum;
                result = offset;
            }
        }
    };

    if (! Dsp::fastPaths())
    {
        // One offset after the other, each a plain sum.
        for (int offset = 0; offset < n; ++offset)
            consider (offset, scoreAt<criterion> (candidates + offset, reference, windowLength));
        return result;
    }

    int block = defaultBlock;
    auto* score = &scoreDefault<criterion>;
#if MORVALENT_WIDE_SEARCH
    if (vectorLevel == 2)
        block = 64, score = &scoreAvx512<criterion>;
    else if (vectorLevel == 1)
        block = 32, score = &scoreAvx2<criterion>;
#endif

    int offset = 0;
    double scores[64];
    for (; offset + block <= n; offset += block)
    {
        score (candidates + offset, reference, windowLength, scores);
        for (int k = 0; k < block; ++k)
            consider (offset + k, scores[k]);
    }
    // The rest: one more full-width block ending at the last offset. It overlaps offsets
    // already scored; each offset's sum does not depend on the block that forms it, so
    // only the new ones are considered, in order. Plain sums one offset after the other
    // would each wait on a chain of windowLength dependent additions.
    if (offset < n && n >= block)
    {
        const int first = n - block;
        score (candidates + first, reference, windowLength, scores);
        for (int k = offset - first; k < block; ++k)
            consider (first + k, scores[k]);
        offset = n;
    }
    while (block > defaultBlock && n - offset >= defaultBlock) // a narrower block at a time
    {
        scoreDefault<criterion> (candidates + offset, reference, windowLength, scores);
        for (int k = 0; k < defaultBlock; ++k)
            consider (offset + k, scores[k]);
        offset += defaultBlock;
    }
    if (offset < n && n >= defaultBlock)
    {
        const int first = n - defaultBlock;
        scoreDefault<criterion> (candidates + first, reference, windowLength, scores);
        for (int k = offset - first; k < defaultBlock; ++k)
            consider (first + k, scores[k]);
        offset = n;
    }
    for (; offset < n; ++offset)
        consider (offset, scoreAt<criterion> (candidates + offset, reference, windowLength));

    return result;
}
} // namespace

double Dsp::spliceCorrelationAt (const float* candidates, const float* reference, int windowLength) noexcept
{
    return scoreAt<Criterion::correlation> (candidates, reference, windowLength);
}

double Dsp::spliceSquaredDifferenceAt (const float* candidates, const float* reference, int windowLength) noexcept
{
    return scoreAt<Criterion::leastSquares> (candidates, reference, windowLength);
}

int Dsp::bestSpliceOffsetByCorrelation (const float* candidates, int candidateLength, const float* reference, int windowLength) noexcept
{
    return search<Criterion::correlation> (candidates, candidateLength, reference, windowLength);
}

int Dsp::bestSpliceOffsetByLeastSquares (const float* candidates, int candidateLength, const float* reference, int windowLength) noexcept
{
    return search<Criterion::leastSquares> (candidates, candidateLength, reference, windowLength);
}

int bestSpliceOffset (const float* candidates, int candidateLength, const float* reference, int windowLength) noexcept
{
    return spliceSearchLeastSquares.load (std::memory_order_relaxed)
               ? Dsp::bestSpliceOffsetByLeastSquares (candidates, candidateLength, reference, windowLength)
               : Dsp::bestSpliceOffsetByCorrelation (candidates, candidateLength, reference, windowLength);
}
