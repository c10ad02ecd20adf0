/*
 * Checks what constructing and destroying audio processors does to the settings file in the
 * app-data folder and to the shared registry file in the temporary folder. Reading settings sets
 * the service URL, and each processor takes the next registry slot. The registry file stays until
 * the last processor is destroyed.
 */
#include "engine/MultiPitchShifterAudioProcessor.h"
#include "online/ProductInfo.h"
#include "storage/Folders.h"

#include <gtest/gtest.h>

namespace
{
// Runs in the test process's own home and temporary folder (see TestMain.cpp).
class ProcessorStorageTest : public ::testing::Test
{
protected:
    // Clears any service URL a test's settings set, so the next test starts from the default.
    void TearDown() override { setServiceUrlOverride ({}); }

    static juce::File settingsFile() { return appDataFolder().getChildFile ("Morvalent.cfg"); }
    static juce::File registryFile()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("MorvalentShared.dat");
    }
};

TEST_F (ProcessorStorageTest, ProcessorsRegisterAndReadTheirSettings)
{
    ASSERT_TRUE (settingsFile().replaceWithText ("{ \"ServiceURL\": \"http://127.0.0.1:9/\" }"));

    auto first = std::make_unique<MultiPitchShifterAudioProcessor>();
    EXPECT_EQ (serviceBaseUrl(), "http://127.0.0.1:9/");
    ASSERT_NE (first->getSettings(), nullptr);
    EXPECT_EQ (first->getSettings()->getFile(), settingsFile());
    EXPECT_EQ (first->getSharedData().registeredSlot(), 1);
    EXPECT_TRUE (registryFile().existsAsFile());

    auto second = std::make_unique<MultiPitchShifterAudioProcessor>();
    // Slots follow construction order: the second live processor gets 2.
    EXPECT_EQ (second->getSharedData().registeredSlot(), 2);
    // Both read the same file, yet each processor holds its own settings object.
    EXPECT_NE (second->getSettings(), first->getSettings());

    // A change still waiting for its delayed save is written when the processor goes, with the
    // loaded keys.
    first->getSettings()->setValue ("Scale", 1.5);
    first.reset();
    EXPECT_EQ (settingsFile().loadFileAsString(),
               "{\r\n  \"ServiceURL\": \"http://127.0.0.1:9/\",\r\n  \"Scale\": \"1.5\"\r\n}");
    EXPECT_TRUE (registryFile().existsAsFile());

    second.reset();
    // Only once the last registered processor goes is the registry file removed.
    EXPECT_FALSE (registryFile().exists());
}

TEST_F (ProcessorStorageTest, MissingSettingsFileKeepsTheDefaultServiceAndWritesNothing)
{
    // A stale override must give way to the default when no settings file is found.
    setServiceUrlOverride ("left over");
    settingsFile().deleteFile();
    {
        MultiPitchShifterAudioProcessor processor;
        EXPECT_EQ (serviceBaseUrl(), defaultServiceBaseUrl());
        EXPECT_EQ (processor.getSettings()->getAllProperties().size(), 0);
    }
    // With no keys and no changes, the processor writes no file at all.
    EXPECT_FALSE (settingsFile().exists());
}
} // namespace
