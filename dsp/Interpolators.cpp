#include "Interpolators.h"

#include <array>

namespace Utils::Interpolators
{

namespace
{
std::array<float, sincTableSize> buildSincTable()
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    constexpr int windowEnd = 9900;
    std::array<float, sincTableSize> table {};
    for (int m = 0; m < windowEnd; ++m)
    {
        // sinc is exactly zero at whole distances; computing sin(pi n) would leave rounding dust.
        const double x = m / (double) sincEntriesPerUnit;
        const double sinc = m == 0 ? 1.0 : (m % sincEntriesPerUnit == 0 ? 0.0 : std::sin (pi * x) / (pi * x));
        const double window = (1.0 + std::cos (pi * m / (double) windowEnd)) / 2.0;
        table[(size_t) m] = (float) (sinc * window);
    }
    return table;
}

// Built when the library loads, so the audio thread never waits on a first-use guard.
const std::array<float, sincTableSize> table = buildSincTable();
} // namespace

const float* sincTable() noexcept
{
    return table.data();
}

} // namespace Utils::Interpolators
