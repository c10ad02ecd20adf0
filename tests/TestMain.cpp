#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// The framework's message manager lives on the test thread, as on a host's message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
