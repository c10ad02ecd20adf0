#include "PresetTestSupport.h"
#include "unit/LoopbackHttpServer.h"

#include "online/VersionChecking.h"
#include "storage/JsonGuard.h"
#include "storage/SettingsFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <pthread.h>

using namespace PresetTestSupport;
using JsonGuard::Verdict;

namespace
{
// Runs the function on a thread with a 1 MB stack, less than a host's threads may have: text
// that reaches JUCE's recursive parser nested tens of thousands deep overflows it.
void onSmallStack (const std::function<void()>& function)
{
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, 1 << 20);
    pthread_t thread;
    auto* copy = new std::function<void()> (function);
    const auto started = pthread_create (
        &thread, &attributes,
        [] (void* f) -> void*
        {
            std::unique_ptr<std::function<void()>> owned (static_cast<std::function<void()>*> (f));
            (*owned)();
            return nullptr;
        },
        copy);
    pthread_attr_destroy (&attributes);
    ASSERT_EQ (started, 0);
    pthread_join (thread, nullptr);
}

const juce::String deep = juce::String::repeatedString ("[", 32000);

// Deep nesting behind strings that a guard knowing only one quote style would take as still open.
const juce::StringArray hiddenBehindStrings {
    "['\"', " + deep,
    "[\"'\", " + deep,
    "['\\'\"', " + deep,
    "[\"\\\"'\", " + deep,
    "{\"k\": '\"', \"x\": " + deep,
    "{\"k'\": \"\\\\\", \"x\": '\\\\', \"y\": " + deep,
};
} // namespace

TEST (JsonGuard, FollowsTheParsersQuotingRules)
{
    struct Case
    {
        juce::String text;
        Verdict verdict;
    };

    const std::vector<Case> cases {
        { "{\"a\": [1, {\"b\": -2}], \"c\": 'x'}", Verdict::safe },
        { "[" + juce::String::repeatedString ("[", 63) + juce::String::repeatedString ("]", 64), Verdict::safe },
        { juce::String::repeatedString ("[", 65), Verdict::tooDeep },
        // Brackets inside strings of either style do not nest, escaped quotes do not end them.
        { "[\"" + deep + "\"]", Verdict::safe },
        { "['" + deep + "']", Verdict::safe },
        { "['\\'" + deep + "']", Verdict::safe },
        { "[\"\\\"" + deep + "\"]", Verdict::safe },
        // A quote of the other style inside a string is a plain character.
        { "['\"', " + deep, Verdict::tooDeep },
        { "[\"'\", " + deep, Verdict::tooDeep },
        { "['\\\\', " + deep, Verdict::tooDeep }, // an escaped backslash does not escape the quote
        // A minus sign outside a string needs a digit after it (white space allowed between).
        { "[- 5, -6]", Verdict::safe },
        { "['-', \"-\"]", Verdict::safe },
        { "[-", Verdict::malformed },
        { "{\"a\": - x}", Verdict::malformed },
        // Text that ends inside a string or an escape is left for the parser to reject.
        { "['abc", Verdict::safe },
        { "[\"abc\\", Verdict::safe },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JsonGuard::check (c.text.getCharPointer(), 64), c.verdict) << c.text.substring (0, 40);
}

// Each reader of outside JSON, on a thread with an ordinary stack: the hidden nesting is
// refused before the parser sees it.
TEST (JsonGuard, EveryReaderRefusesNestingHiddenBehindEitherQuoteStyle)
{
    TestHome::Scoped home;
    MultiPitchShifterAudioProcessor processor;
    const auto before = stateText (processor);
    const auto settings = home.home().getChildFile ("settings.cfg");
    const auto presets = home.presetsFolder();

    setServiceUrlOverride (loopback::closedSite()); // the check's own request goes nowhere

    for (const auto& text : hiddenBehindStrings)
    {
        SCOPED_TRACE (text.substring (0, 24));

        // The web service's reply.
        std::optional<VersionChecking::VersionResult> result;
        {
            VersionChecking checker (juce::StringArray {});
            checker.checkForLatestVersion ([&] (VersionChecking::VersionResult r) { result = r; });
            checker.cancel();
            auto reply = text;
            onSmallStack ([&] { checker.onReply (reply); });
        }
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->message, makeCorruptedReplyMessage());

        // The host's state.
        onSmallStack ([&] { setState (processor, text); });
        EXPECT_EQ (stateText (processor), before);

        // A settings file.
        settings.replaceWithText (text);
        onSmallStack ([&]
                      {
                          Utils::SettingsFile s (settings, Utils::SettingsFile::Options {});
                          EXPECT_EQ (s.getAllProperties().size(), 0);
                      });

        // A preset file, read when a processor is made.
        writePresetFile (presets, "Deep.preset", text);
        onSmallStack ([&]
                      {
                          MultiPitchShifterAudioProcessor another;
                          EXPECT_EQ (another.getPresetsLibrary().getUserPresets().size(), 0u);
                      });
    }

    setServiceUrlOverride ({});
}

// A minus sign with no digit after it would make the parser read past the end of the text.
TEST (JsonGuard, SettingsAndRepliesRefuseAMinusWithoutDigits)
{
    TestHome::Scoped home;
    const auto settings = home.home().getChildFile ("settings.cfg");

    for (const char* text : { "[-", "{\"Scale\": -", "{\"Scale\": - }" })
    {
        SCOPED_TRACE (text);
        settings.replaceWithText (text);
        Utils::SettingsFile s (settings, Utils::SettingsFile::Options {});
        EXPECT_EQ (s.getAllProperties().size(), 0);
        EXPECT_TRUE (s.isValidFile()) << "text that is no JSON object still loads (nothing)";
    }
}
