#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

// Writes each input as a user-preset file and starts an instance, which loads it; the
// loaded preset is then applied and saved back.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzSupport::initialise();
    const auto folder = FuzzSupport::fuzzHome().getChildFile ("Documents/Quillbeck/Morvalent/Presets");
    folder.deleteRecursively();
    folder.createDirectory();
    folder.getChildFile ("input.preset").replaceWithData (data, size);

    MultiPitchShifterAudioProcessor processor;
    auto& library = processor.getPresetsLibrary();
    for (const auto& preset : library.getUserPresets())
    {
        library.loadPreset (preset.id, true);
        FuzzSupport::checkProcessor (processor);
        library.overwriteCurrentUserPreset (processor.getValueTreeState()->copyState());
    }
    return 0;
}
