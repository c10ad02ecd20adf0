#include "HostKit.h"
#include "PluginStateJson.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

// The plug-in state and the program list as a host sees them through the VST3 module.
namespace
{
struct PresetHost : ::testing::Test
{
    TestHome::Scoped home; // the module runs in this process, so it sees this HOME too

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = HostKit::loadPlugin (HostKit::bundlePath(), 48000.0, 256, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }
};

// Gives an instance a state whose JSON part is the given text, keeping the client's block.
void setPluginJson (juce::AudioPluginInstance& instance, const juce::String& json)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (xml, nullptr);
    auto* child = xml->getChildByName ("IComponent");
    ASSERT_NE (child, nullptr);
    const auto component = componentState (hostState);
    const auto oldJson = jsonPart (component);
    ASSERT_TRUE (oldJson.isNotEmpty());

    juce::MemoryBlock replaced (json.toRawUTF8(), json.getNumBytesAsUTF8());
    const auto jsonBytes = oldJson.getNumBytesAsUTF8();
    replaced.append (static_cast<const char*> (component.getData()) + jsonBytes, component.getSize() - jsonBytes);
    child->deleteAllTextElements();
    child->addTextElement (replaced.toBase64Encoding());

    juce::MemoryBlock newState;
    juce::AudioProcessor::copyXmlToBinary (*xml, newState);
    instance.setStateInformation (newState.getData(), (int) newState.getSize());
}

void processOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

// The plain value as the module's own value text shows it (delay in ms, pitch in cents).
float plainValue (juce::AudioPluginInstance& instance, const char* id)
{
    auto* parameter = HostKit::findParameter (instance, id);
    if (parameter == nullptr)
        return -12345.0f;
    return juce::String (parameter->getText (parameter->getValue(), 32)).getFloatValue();
}
} // namespace

TEST_F (PresetHost, StateSavedByOneInstanceRestoresInAnother)
{
    home.presetsFolder().createDirectory();
    home.presetsFolder().getChildFile ("Mine.preset").replaceWithText ("{\"presetName\": \"Mine\", \"delay1\": 800}");

    auto a = load();
    auto b = load();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto fresh = pluginJson (*a);
    ASSERT_TRUE (fresh.isObject());
    EXPECT_EQ (fresh["presetName"].toString(), "default");
    EXPECT_FALSE ((bool) fresh["userPreset"]);
    EXPECT_FALSE ((bool) fresh["modifiedPreset"]);
    EXPECT_EQ (fresh.getDynamicObject()->getProperties().size(), 35);

    // The user preset becomes current through a restored state; its values are not applied.
    setPluginJson (*a, "{\r\n  \"presetName\": \"Mine\",\r\n  \"userPreset\": true,\r\n  \"modifiedPreset\": true,\r\n"
                       "  \"delay1\": 250.0,\r\n  \"pitch2\": -0.5,\r\n  \"mono\": 1.0,\r\n  \"laterKey\": \"kept\"\r\n}");
    EXPECT_FLOAT_EQ (plainValue (*a, "delay1"), 250.0f);
    ASSERT_TRUE (HostKit::setPlainValue (*a, "delay2", 400.0f));
    processOneBlock (*a); // host parameter changes reach the module with the next block

    juce::MemoryBlock saved;
    a->getStateInformation (saved);
    b->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto restored = pluginJson (*b);
    EXPECT_EQ (restored["presetName"].toString(), "Mine");
    EXPECT_TRUE ((bool) restored["userPreset"]);
    EXPECT_TRUE ((bool) restored["modifiedPreset"]);
    EXPECT_EQ (restored["laterKey"].toString(), "kept");
    EXPECT_FLOAT_EQ (plainValue (*b, "delay1"), 250.0f);
    EXPECT_FLOAT_EQ (plainValue (*b, "pitch2"), -600.0f); // cents
    EXPECT_EQ (HostKit::findParameter (*b, "mono")->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (plainValue (*b, "delay2"), 400.0f);
    EXPECT_EQ ((double) restored["delay2"], 400.0);
    EXPECT_EQ (b->getCurrentProgram(), 0) << "a user preset shows as program 0";
}

TEST_F (PresetHost, BadStatesFromTheHostChangeNothing)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (HostKit::setPlainValue (*instance, "delay1", 321.0f));
    for (const char* json : { "[1, 2]", "not json", "{\"delay1\": -" })
    {
        setPluginJson (*instance, json);
        EXPECT_FLOAT_EQ (plainValue (*instance, "delay1"), 321.0f) << json;
    }
}

TEST_F (PresetHost, ProgramListAndChoosingAProgram)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    if (instance->getNumPrograms() < 41)
        GTEST_SKIP() << "built without the factory presets";

    EXPECT_EQ (instance->getNumPrograms(), 41);
    EXPECT_EQ (instance->getProgramName (0), "default");
    EXPECT_EQ (instance->getProgramName (14), "Harmonizer - Fifth");
    EXPECT_EQ (instance->getProgramName (40), "FX - Zero Gravity Drops");

    instance->setCurrentProgram (14);
    processOneBlock (*instance);
    const auto json = pluginJson (*instance);
    EXPECT_EQ (json["presetName"].toString(), "Harmonizer - Fifth");
    EXPECT_FALSE ((bool) json["modifiedPreset"]);
    EXPECT_NEAR ((double) json["pitch1"], -0.4166666865348816, 1e-6);
    EXPECT_FLOAT_EQ (plainValue (*instance, "hicut2"), 11695.0f);
}

// pluginval's state restoration, in its steps: the host writes fractions to the switches
// (0.3 reads as "off"), saves, writes other fractions and restores. Each parameter then reads,
// host side, exactly the restored value, also where old and new fraction snap alike.
TEST_F (PresetHost, RestoredSwitchesReadExactlyTheRestoredValue)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    struct Case { const char* id; float before, after, restored; };
    const Case cases[] = { { "micropitch1", 0.3f, 0.45f, 0.0f }, { "vintage2", 0.3f, 0.2f, 0.0f },
                           { "flange1", 0.3f, 0.35f, 0.0f }, { "pingPong", 0.7f, 0.9f, 1.0f },
                           { "delay1", 0.5f, 0.8f, 0.5f } };
    auto writeAll = [&] (bool before)
    {
        for (const auto& c : cases)
            HostKit::findParameter (*instance, c.id)->setValue (before ? c.before : c.after);
        processOneBlock (*instance); // host parameter changes reach the module with the next block
    };

    writeAll (true);
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    writeAll (false);
    instance->setStateInformation (saved.getData(), (int) saved.getSize());

    for (const auto& c : cases)
        EXPECT_EQ (HostKit::findParameter (*instance, c.id)->getValue(), c.restored) << c.id;
}

// A project saved and opened again gives the plug-in back byte for byte: the state read after a
// restore, into the same instance or a new one, is the state that was saved, for a fresh
// instance, after random parameter values and after program changes.
TEST_F (PresetHost, RestoredStateReadsBackByteForByte)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto* program = HostKit::findParameterByName (*instance, "Program");
    auto randomValues = [&]
    {
        for (auto* parameter : instance->getParameters())
            if (parameter != program)
                parameter->setValue (unit (rng));
        processOneBlock (*instance);
    };
    auto chooseProgram = [&] (int index)
    {
        instance->setCurrentProgram (index);
        processOneBlock (*instance);
    };

    struct Case { const char* what; std::function<void()> prepare; };
    const Case cases[] = { { "fresh", [] {} },
                           { "random values", randomValues },
                           { "random values again", randomValues },
                           { "program 14", [&] { chooseProgram (14); } },
                           { "program 3, then random values", [&] { chooseProgram (3); randomValues(); } },
                           { "random values, then program 40", [&] { randomValues(); chooseProgram (40); } } };
    auto textOf = [] (const juce::MemoryBlock& state) { return jsonPart (componentState (state)); };
    for (const auto& c : cases)
    {
        c.prepare();
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        ASSERT_TRUE (textOf (saved).isNotEmpty()) << c.what;

        randomValues(); // the restore has something to undo
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        juce::MemoryBlock again;
        instance->getStateInformation (again);
        EXPECT_TRUE (again == saved) << c.what << "\nsaved:\n" << textOf (saved) << "\nread back:\n" << textOf (again);

        auto other = load();
        ASSERT_NE (other, nullptr);
        other->setStateInformation (saved.getData(), (int) saved.getSize());
        juce::MemoryBlock inOther;
        other->getStateInformation (inOther);
        EXPECT_TRUE (inOther == saved) << c.what << " in a new instance\nsaved:\n" << textOf (saved) << "\nread back:\n" << textOf (inOther);
    }
}
