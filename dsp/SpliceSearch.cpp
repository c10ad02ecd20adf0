#include "SpliceSearch.h"

#include <limits>

std::atomic<bool> spliceSearchLeastSquares { false };

namespace
{
// Offsets scored together. Each offset still sums its window in order, i = 0, 1, 2 ...,
// so its score is bit for bit that of a plain loop; but with the loops swapped the inner
// one runs across neighbouring offsets, over contiguous candidates, and vectorises.
constexpr int offsetBlock = 16;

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

    int offset = 0;
    for (; offset + offsetBlock <= n; offset += offsetBlock)
    {
        double sums[offsetBlock] = {};
        const float* base = candidates + offset;
        for (int i = 0; i < windowLength; ++i)
        {
            const float r = reference[i];
            const float* c = base + i;
            for (int k = 0; k < offsetBlock; ++k)
                sums[k] += term<criterion> (c[k], r);
        }
        for (int k = 0; k < offsetBlock; ++k)
            consider (offset + k, sums[k]);
    }
    for (; offset < n; ++offset)
        consider (offset, scoreAt<criterion> (candidates + offset, reference, windowLength));

    return result;
}
} // namespace

double spliceCorrelationAt (const float* candidates, const float* reference, int windowLength) noexcept
{
    return scoreAt<Criterion::correlation> (candidates, reference, windowLength);
}

double spliceSquaredDifferenceAt (const float* candidates, const float* reference, int windowLength) noexcept
{
    return scoreAt<Criterion::leastSquares> (candidates, reference, windowLength);
}

int bestSpliceOffsetByCorrelation (const float* candidates, int candidateLength, const float* reference, int windowLength) noexcept
{
    return search<Criterion::correlation> (candidates, candidateLength, reference, windowLength);
}

int bestSpliceOffsetByLeastSquares (const float* candidates, int candidateLength, const float* reference, int windowLength) noexcept
{
    return search<Criterion::leastSquares> (candidates, candidateLength, reference, windowLength);
}

int bestSpliceOffset (const float* candidates, int candidateLength, const float* reference, int windowLength) noexcept
{
    return spliceSearchLeastSquares.load (std::memory_order_relaxed)
               ? bestSpliceOffsetByLeastSquares (candidates, candidateLength, reference, windowLength)
               : bestSpliceOffsetByCorrelation (candidates, candidateLength, reference, windowLength);
}
