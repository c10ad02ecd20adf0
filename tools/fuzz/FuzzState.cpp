#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <limits>

// Feeds each input to setStateInformation, as a host restoring a project would.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzSupport::initialise();
    static auto& processor = *new MultiPitchShifterAudioProcessor(); // kept to the end, see FuzzSupport

    processor.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));
    FuzzSupport::checkProcessor (processor);
    return 0;
}
