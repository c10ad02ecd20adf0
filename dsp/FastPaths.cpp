#include "FastPaths.h"

namespace Dsp
{
std::atomic<bool> fastPathsEnabled { true };
} // namespace Dsp
