#include "HostKit.h"
#include "PluginStateJson.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <cstring>

// The module's component state ends in the VST3 client's own block: our JSON text, a zero
// 64-bit word, the client's data, its 64-bit length and the marker "JUCEPrivateData". A
// project file is the host's to give back, damaged or crafted: whatever the length says,
// restoring it must never take the host down.
namespace
{
constexpr const char* marker = "JUCEPrivateData";

struct StateTrailerHost : ::testing::Test
{
    TestHome::Scoped home;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    void SetUp() override
    {
        juce::String error;
        instance = HostKit::loadPlugin (HostKit::bundlePath(), 48000.0, 256, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    // Host parameter changes reach the module with the next block.
    void setAndProcess (juce::AudioProcessorParameter& p, float normalised)
    {
        p.setValueNotifyingHost (normalised);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
    }

    juce::AudioProcessorParameter& bypass()
    {
        auto* p = HostKit::findParameterByName (*instance, "Bypass");
        EXPECT_NE (p, nullptr);
        return *p;
    }

    // The component bytes inside the host's state.
    juce::MemoryBlock componentState()
    {
        juce::MemoryBlock hostState;
        instance->getStateInformation (hostState);
        return ::componentState (hostState);
    }

    // Hands the module exactly these component bytes, as IComponent::setState sees them.
    void setComponentState (const juce::MemoryBlock& component)
    {
        juce::MemoryBlock hostState;
        instance->getStateInformation (hostState);
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        ASSERT_NE (xml, nullptr);
        auto* child = xml->getChildByName ("IComponent");
        ASSERT_NE (child, nullptr);
        child->deleteAllTextElements();
        child->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock newState;
        juce::AudioProcessor::copyXmlToBinary (*xml, newState);
        instance->setStateInformation (newState.getData(), (int) newState.getSize());
    }

    // Our JSON text alone: everything before the client's block.
    juce::MemoryBlock jsonPart()
    {
        const auto component = componentState();
        const auto* bytes = static_cast<const char*> (component.getData());
        const auto size = component.getSize();
        const auto markerSize = std::strlen (marker);
        EXPECT_GE (size, markerSize + 16);

        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, bytes + size - markerSize - 8, 8);
        privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
        return { bytes, (size_t) (size - markerSize - 16 - privateSize) };
    }
};

juce::MemoryBlock withTrailer (const juce::MemoryBlock& json, const juce::MemoryBlock& privateData, juce::uint64 length)
{
    juce::MemoryOutputStream out;
    out.write (json.getData(), json.getSize());
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 ((juce::int64) length);
    out << marker;
    return out.getMemoryBlock();
}
} // namespace

TEST_F (StateTrailerHost, AValidTrailerRestoresBypass)
{
    setAndProcess (bypass(), 1.0f);
    const auto saved = componentState();

    setAndProcess (bypass(), 0.0f);
    setComponentState (saved);
    EXPECT_EQ (bypass().getValue(), 1.0f);

    setAndProcess (bypass(), 0.0f);
    setComponentState (componentState());
    EXPECT_EQ (bypass().getValue(), 0.0f);
}

// Lengths that reach before the start of the data, or wrap around, are no block of the
// client's: the state restores as if there were no trailer, and bypass keeps its value.
TEST_F (StateTrailerHost, WrongTrailerLengthsAreSurvived)
{
    auto* delay = HostKit::findParameter (*instance, "delay1");
    ASSERT_NE (delay, nullptr);
    ASSERT_TRUE (HostKit::setPlainValue (*instance, "delay1", 250.0f));
    const auto savedDelay = delay->getValue();
    setAndProcess (*delay, savedDelay);
    const auto json = jsonPart();
    setAndProcess (*delay, 0.1f);

    const juce::uint64 lengths[] = { 0x7fffffffULL, 0xffffffffULL, 0x7fffffffffffffffULL, 0xffffffffffffffffULL,
                                     0x8000000000000000ULL, (juce::uint64) json.getSize() + 9,
                                     (juce::uint64) json.getSize() + 8 + 1000 };

    for (const auto length : lengths)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) length));
        setAndProcess (bypass(), 1.0f);
        setAndProcess (*delay, 0.1f);

        setComponentState (withTrailer (json, juce::MemoryBlock ("abc", 3), length));

        EXPECT_EQ (bypass().getValue(), 1.0f);
        EXPECT_EQ (delay->getValue(), savedDelay);
    }

    // A marker alone, with no room for a length and the leading zero word.
    juce::MemoryOutputStream shortOne;
    shortOne.writeInt64 (3);
    shortOne << marker;
    setComponentState (shortOne.getMemoryBlock());
}

// Random trailers: random client data and any length, small or huge.
TEST_F (StateTrailerHost, RandomTrailersAreSurvived)
{
    const auto json = jsonPart();
    juce::Random random (0x5eed);

    for (int i = 0; i < 300; ++i)
    {
        juce::MemoryBlock privateData ((size_t) random.nextInt (64));
        random.fillBitsRandomly (privateData.getData(), privateData.getSize());

        juce::uint64 length = 0;
        switch (i % 3)
        {
            case 0:  length = (juce::uint64) random.nextInt64(); break;
            case 1:  length = (juce::uint64) random.nextInt ((int) (json.getSize() + privateData.getSize() + 64)); break;
            default: length = privateData.getSize(); break; // consistent, random bytes as the client's data
        }

        setComponentState (withTrailer (json, privateData, length));
    }

    // Still a working instance.
    setAndProcess (bypass(), 1.0f);
    const auto saved = componentState();
    setAndProcess (bypass(), 0.0f);
    setComponentState (saved);
    EXPECT_EQ (bypass().getValue(), 1.0f);
}
