// Without libFuzzer: runs the fuzz target once on each file named on the command line.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        juce::MemoryBlock input;
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]).loadFileAsData (input))
        {
            std::fprintf (stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (input.getData()), input.getSize());
    }
    return 0;
}
