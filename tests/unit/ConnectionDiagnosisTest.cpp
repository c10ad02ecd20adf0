/*
 * Checks the user-facing texts for a failed connection and the probe that tells "our server is
 * down" apart from "no network at all". Probes run against loopback servers that answer as each
 * test sets, and against closed sites that refuse at once. The message depends only on whether any
 * probe site answered.
 */
#include "unit/LoopbackHttpServer.h"

#include "online/ConnectionDiagnosis.h"
#include "online/ProductInfo.h"

#include <gtest/gtest.h>

using loopback::httpResponse;

TEST (ConnectionDiagnosis, MessageTexts)
{
    // Every message names the site returned by websiteUrl().
    const auto site = websiteUrl();

    EXPECT_EQ (makeCorruptedReplyMessage(),
               "Unexpected or corrupted reply from " + site + "...\n\n"
               "Please try again in a few minutes, and contact us for support if this message appears again.");
    EXPECT_EQ (makeConnectionFailureMessage (true),
               "Couldn't connect to " + site + "...\n\n"
               "Your internet connection seems to be OK, but our webserver didn't respond... This is most likely "
               "a temporary problem, so try again in a few minutes, but if it persists, please contact us for support!");
    EXPECT_EQ (makeConnectionFailureMessage (false),
               "Couldn't connect to " + site + "...\n\n"
               "No internet sites seem to be accessible from your computer.. Before trying again, please check that "
               "your network is working correctly, and make sure that any firewall/security software installed on "
               "your machine isn't blocking your web connection.");
}

TEST (ConnectionDiagnosis, TranslatedFirstLineWithoutPlaceholderNamesNoAddress)
{
    // The message's first line is looked up under a key with an XYZ placeholder. This translation
    // drops the placeholder, so the site is never substituted in.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: Test\n\"Couldn't connect to XYZ\" = \"Keine Verbindung\"\n", false));
    const auto message = makeConnectionFailureMessage (false);
    // The mappings are cleared before any assertion, so a failure cannot leave the translation
    // active for later tests.
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    EXPECT_TRUE (message.startsWith ("Keine Verbindung...\n\nNo internet sites")) << message;
    EXPECT_FALSE (message.contains (websiteUrl()));
}

TEST (ConnectionDiagnosis, DefaultProbeSitesArePlainThenSecure)
{
    const auto sites = ConnectionDiagnosis::defaultProbeSites();
    ASSERT_EQ (sites.size(), 6);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (sites[i].startsWith ("http://"));
        // The last three entries are the first three hosts again, in the same order, with https in
        // place of http.
        EXPECT_EQ (sites[i + 3], "https://" + sites[i].fromFirstOccurrenceOf ("http://", false, false));
    }
}

// Sites are tried in order and the probe stops at the first that answers, whatever its status;
// closed ports are refused at once.
TEST (ConnectionDiagnosis, ProbeOrderAndStop)
{
    loopback::Server first ([] (const loopback::Request&)
                            { return loopback::Response { httpResponse ("not here", true, 404) }; });
    loopback::Server later ([] (const loopback::Request&) { return loopback::Response { httpResponse ("") }; });

    // Plain HTTP blocked: three refusals, then the fourth answers and the rest is not tried.
    const juce::StringArray sites { loopback::closedSite(), loopback::closedSite(), loopback::closedSite(),
                                    first.url(), later.url(), later.url() };
    // A 404 counts as an answer: any reply at all ends the search.
    EXPECT_EQ (findReachableSite (sites), first.url());
    EXPECT_EQ (first.requestCount(), 1u);
    EXPECT_EQ (later.requestCount(), 0u);
    // The single request sent to the answering site is a GET.
    EXPECT_EQ (first.requests()[0].method, "GET");

    EXPECT_TRUE (canConnect (first.url()));
    EXPECT_FALSE (canConnect (loopback::closedSite()));

    const juce::StringArray none { loopback::closedSite(), loopback::closedSite ("https") };
    // When no site answers, the result is the empty string, and isInternetReachable is then false.
    EXPECT_EQ (findReachableSite (none), "");
    EXPECT_FALSE (isInternetReachable (none));
    EXPECT_TRUE (isInternetReachable ({ later.url() }));
}

// The blocking form, for callers off the message thread.
TEST (ConnectionDiagnosis, BlockingMessageRunsTheProbe)
{
    loopback::Server site ([] (const loopback::Request&) { return loopback::Response { httpResponse ("") }; });

    // This overload probes the given sites itself, then picks the reachable or the unreachable
    // text.
    EXPECT_EQ (makeConnectionFailureMessage (juce::StringArray { loopback::closedSite(), site.url() }),
               makeConnectionFailureMessage (true));
    EXPECT_EQ (makeConnectionFailureMessage (juce::StringArray { loopback::closedSite() }),
               makeConnectionFailureMessage (false));
}
