#pragma once

#include <atomic>

// Where a new read head should start: the offset into a span of candidate samples whose
// first windowLength samples best match the reference (what the outgoing head is about to
// play). Ties go to the later offset, whose start lies nearer the read point.

// Process-wide choice of criterion: weighted correlation (off, the default) or least squares.
extern std::atomic<bool> spliceSearchLeastSquares;

// Searches with the criterion chosen above. Returns candidateLength - windowLength when
// that is not positive.
int bestSpliceOffset (const float* candidates, int candidateLength, const float* reference, int windowLength) noexcept;

namespace Dsp
{
// Correlation at one offset: products in single precision summed in double.
double spliceCorrelationAt (const float* candidates, const float* reference, int windowLength) noexcept;
// Sum of squared differences at one offset: squares in single precision summed in double.
double spliceSquaredDifferenceAt (const float* candidates, const float* reference, int windowLength) noexcept;

// The two searches: the greatest weighted correlation (weight 0.9 .. 1 rising with the
// offset) and the smallest squared difference.
int bestSpliceOffsetByCorrelation (const float* candidates, int candidateLength, const float* reference, int windowLength) noexcept;
int bestSpliceOffsetByLeastSquares (const float* candidates, int candidateLength, const float* reference, int windowLength) noexcept;
} // namespace Dsp
