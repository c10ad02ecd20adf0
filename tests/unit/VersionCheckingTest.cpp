/*
 * Tests the version check against loopback HTTP servers, pointing the service address at a server
 * for each test and giving the checker probe sites that are closed ports or further loopback
 * servers. runCheck starts a check and pumps the message loop until the callback arrives, then
 * pumps a little longer to catch a second delivery. The tests map each service reply to a result
 * and check the posted form body and how the override address is used. They also check that the
 * probe decides between service-down and no-internet advice after a failure. Cancellation, the
 * deadline, a probe that must not block the message thread, destruction mid-probe, and a check
 * restarted from its own callback are covered too.
 */
#include "unit/LoopbackHttpServer.h"

#include "online/VersionChecking.h"

#include <gtest/gtest.h>

#include <optional>

using loopback::httpResponse;
using loopback::pumpUntil;

namespace
{
// The flag picks the advice: false gives the no-internet message and true the service-down
// message, as the probe tests below expect.
juce::String noInternet() { return makeConnectionFailureMessage (false); }
juce::String serviceDown() { return makeConnectionFailureMessage (true); }

// Points the service address at a server for one test, and back to the default after it.
struct ServiceAt
{
    // An empty override restores the default address, as the last check in
    // ServiceUrlIsUsedAsWritten confirms.
    explicit ServiceAt (const juce::String& base) { setServiceUrlOverride (base); }
    ~ServiceAt() { setServiceUrlOverride ({}); }
};

juce::StringArray unreachableSites()
{
    // Both probe sites are closed ports, so any failure to reach the service is reported as no
    // internet.
    return { loopback::closedSite(), loopback::closedSite ("https") };
}

std::optional<VersionChecking::VersionResult> runCheck (VersionChecking& checker, int timeoutMs = 5000)
{
    std::optional<VersionChecking::VersionResult> result;
    int calls = 0;
    checker.checkForLatestVersion ([&] (VersionChecking::VersionResult r)
                                   {
                                       result = r;
                                       ++calls;
                                   });
    // The result stays empty if no call arrives before the timeout.
    pumpUntil ([&] { return calls > 0; }, timeoutMs);
    loopback::pumpFor (20);
    // The extra 20 ms of pumping lets a duplicate delivery show up before the count is checked.
    EXPECT_LE (calls, 1);
    return result;
}
} // namespace

// Each reply of the service, as it reaches the editor.
TEST (VersionChecking, RepliesBecomeResults)
{
    struct Case
    {
        const char* reply;
        juce::String message;
        juce::String downloadUrl;
        bool isLatest, succeeded;
    };

    // When isLatest is true, the default or given message is used and any downloadUrl is dropped.
    // A version without isLatest still counts as a newer version. A message without a version is
    // an unsuccessful result. A body that is not a JSON object is a corrupted reply. Non-JSON and
    // empty bodies count as connection failures.
    const std::vector<Case> cases {
        { R"({"isLatest":true})", "You've got the lastest version.", "", true, true },
        { R"({"isLatest":true,"message":"All good","version":"9.9.9","downloadUrl":"u"})", "All good", "", true, true },
        { R"({"isLatest":false,"version":"1.2.0","downloadUrl":"https://dl.example/m.zip"})",
          "New version available 1.2.0", "https://dl.example/m.zip", false, true },
        { R"({"version":"1.2.0"})", "New version available 1.2.0", "", false, true },
        { R"({"message":"Service closed for maintenance"})", "Service closed for maintenance", "", false, false },
        { R"({"message":"Try 2.0","version":"2.0"})", "Try 2.0", "", false, true },
        { R"({})", makeCorruptedReplyMessage(), "", false, false },
        { R"([{"isLatest":true}])", makeCorruptedReplyMessage(), "", false, false },
        { "42", makeCorruptedReplyMessage(), "", false, false },
        { "null", makeCorruptedReplyMessage(), "", false, false },
        { "<html>Not found</html>", noInternet(), "", false, false },
        { "", noInternet(), "", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reply);
        // The server sends the same reply to every request.
        loopback::Server server ([&] (const loopback::Request&) { return loopback::Response { httpResponse (c.reply) }; });
        ServiceAt service (server.url());
        // With only closed probe sites, every connection failure in the table becomes the
        // no-internet message.
        VersionChecking checker (unreachableSites());

        const auto result = runCheck (checker);
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->message, c.message);
        EXPECT_EQ (result->downloadUrl, c.downloadUrl);
        EXPECT_EQ (result->isLatest, c.isLatest);
        EXPECT_EQ (result->succeeded, c.succeeded);
    }
}

TEST (VersionChecking, PostsProductVersionAndPlatform)
{
    loopback::Server server ([] (const loopback::Request&) { return loopback::Response { httpResponse ("{}") }; });
    ServiceAt service (server.url());
    VersionChecking checker (unreachableSites());

    ASSERT_TRUE (runCheck (checker).has_value());
    const auto seen = server.requests();
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].method, "POST");
    EXPECT_EQ (seen[0].path, "/api/services/checkversion");
    // The check is a single POST whose form body carries the product, version and platform
    // expected for this build.
    EXPECT_EQ (seen[0].body, "product=Morvalent&version=1.0.1&platform=linux");
}

// The override is taken as written: a trailing slash doubles the one before the path, and a
// single space replaces the default and makes an address no request can reach.
TEST (VersionChecking, ServiceUrlIsUsedAsWritten)
{
    {
        loopback::Server server ([] (const loopback::Request&)
                                 { return loopback::Response { httpResponse (R"({"isLatest":true})") }; });
        // The trailing slash is kept, so the request path starts with two slashes and the server
        // still answers.
        ServiceAt service (server.url() + "/");
        VersionChecking checker (unreachableSites());

        const auto result = runCheck (checker);
        ASSERT_TRUE (result.has_value());
        EXPECT_TRUE (result->succeeded);
        ASSERT_EQ (server.requestCount(), 1u);
        EXPECT_EQ (server.requests()[0].path, "//api/services/checkversion");
    }
    {
        ServiceAt service (" ");
        // A single space replaces the default address rather than being ignored.
        EXPECT_EQ (checkVersionUrl().toString (false), " /api/services/checkversion");

        VersionChecking checker (unreachableSites());
        const auto result = runCheck (checker);
        ASSERT_TRUE (result.has_value());
        EXPECT_FALSE (result->succeeded);
        EXPECT_EQ (result->message, noInternet());
    }

    // Once both scopes end, the override is cleared and the default website address is back.
    EXPECT_EQ (checkVersionUrl().toString (false), websiteUrl() + "/api/services/checkversion");
}

// With no answer from the service, the probe decides the advice; the sites of the probe here
// are a second loopback server (answering with an error page, which still counts) or closed
// ports.
TEST (VersionChecking, ServiceDownOrNoInternet)
{
    // A 404 page still shows the site is reachable, so it counts towards service-down advice.
    loopback::Server site ([] (const loopback::Request&)
                           { return loopback::Response { httpResponse ("missing", true, 404) }; });
    ServiceAt service (loopback::closedSite());

    {
        VersionChecking checker (juce::StringArray { site.url(), loopback::closedSite() });
        const auto result = runCheck (checker);
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->message, serviceDown());
        EXPECT_FALSE (result->succeeded);
        // The reachable site was probed exactly once during the check.
        EXPECT_EQ (site.requestCount(), 1u);
    }
    {
        VersionChecking checker (unreachableSites());
        const auto result = runCheck (checker);
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->message, noInternet());
    }
}

// A cancelled check still ends in exactly one call, a connection failure.
TEST (VersionChecking, CancelDeliversAConnectionFailure)
{
    // The server holds each connection without answering.
    loopback::Server server ([] (const loopback::Request&) { return loopback::Response { {}, true }; });
    ServiceAt service (server.url());
    VersionChecking checker (unreachableSites());
    std::optional<VersionChecking::VersionResult> result;

    checker.checkForLatestVersion ([&] (VersionChecking::VersionResult r) { result = r; });
    // Waiting for the request to arrive makes the cancel interrupt a check that is in flight.
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    checker.cancel();

    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); }, 3000));
    EXPECT_FALSE (result->succeeded);
    EXPECT_EQ (result->message, noInternet());
}

// A service that never answers makes the check a connection failure at its deadline.
TEST (VersionChecking, ServiceThatNeverAnswersFailsAtTheDeadline)
{
    loopback::Server server ([] (const loopback::Request&) { return loopback::Response { {}, true }; });
    ServiceAt service (server.url());
    // The second argument is the deadline the check is expected to fail at, well within runCheck's
    // 6000 ms wait.
    VersionChecking checker (unreachableSites(), 1000);

    const auto result = runCheck (checker, 6000);
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->succeeded);
    EXPECT_EQ (result->message, noInternet());
}

// The probe runs while the message loop goes on: a probe site that holds its connection open
// does not stop timers or other messages, and the result follows once the site lets go.
TEST (VersionChecking, ProbeDoesNotBlockTheMessageThread)
{
    loopback::Server silentSite ([] (const loopback::Request&) { return loopback::Response { {}, true }; });
    loopback::Server answeringSite ([] (const loopback::Request&) { return loopback::Response { httpResponse ("") }; });
    ServiceAt service (loopback::closedSite());
    // The silent site is listed first, so the probe waits on it before reaching the answering
    // site.
    VersionChecking checker (juce::StringArray { silentSite.url(), answeringSite.url() });
    std::optional<VersionChecking::VersionResult> result;

    checker.checkForLatestVersion ([&] (VersionChecking::VersionResult r) { result = r; });
    ASSERT_TRUE (pumpUntil ([&] { return silentSite.requestCount() > 0; }, 5000));

    bool messageRan = false;
    juce::MessageManager::callAsync ([&] { messageRan = true; });
    // A queued message still runs within 500 ms while the probe waits, and no result has arrived
    // yet.
    EXPECT_TRUE (pumpUntil ([&] { return messageRan; }, 500));
    EXPECT_FALSE (result.has_value());

    // Once the silent site lets go, the answering site gets its one request and the reachable site
    // gives service-down advice.
    silentSite.release();
    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); }, 5000));
    EXPECT_EQ (result->message, serviceDown());
    EXPECT_EQ (answeringSite.requestCount(), 1u);
}

// Closing the editor during the probe: the checker goes at once, and nothing is delivered.
TEST (VersionChecking, DestructionDuringTheProbe)
{
    loopback::Server silentSite ([] (const loopback::Request&) { return loopback::Response { {}, true }; });
    ServiceAt service (loopback::closedSite());
    int calls = 0;
    const auto started = juce::Time::getMillisecondCounter();

    {
        VersionChecking checker (juce::StringArray { silentSite.url() });
        checker.checkForLatestVersion ([&] (VersionChecking::VersionResult) { ++calls; });
        ASSERT_TRUE (pumpUntil ([&] { return silentSite.requestCount() > 0; }, 5000));
        checker.cancel();
    }

    // Destroying the checker must not wait for the held connection, so the whole scope has to
    // finish within 4 seconds.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 4000u);
    loopback::pumpFor (200);
    // Pumping for 200 ms after destruction delivers nothing.
    EXPECT_EQ (calls, 0);
}

TEST (VersionChecking, NextCheckFromTheResultCallback)
{
    loopback::Server server ([] (const loopback::Request&)
                             { return loopback::Response { httpResponse (R"({"version":"1.1"})") }; });
    ServiceAt service (server.url());
    VersionChecking checker (unreachableSites());
    std::vector<VersionChecking::VersionResult> results;

    checker.checkForLatestVersion ([&] (VersionChecking::VersionResult first)
                                   {
                                       results.push_back (first);
                                       // Starting the next check from inside the result callback
                                       // must work: both checks finish, each with its own request.
                                       checker.checkForLatestVersion ([&] (VersionChecking::VersionResult second)
                                                                      { results.push_back (second); });
                                   });

    ASSERT_TRUE (pumpUntil ([&] { return results.size() >= 2; }, 5000));
    EXPECT_EQ (server.requestCount(), 2u);
    EXPECT_EQ (results[1].message, "New version available 1.1");
}

// A hostile reply nested thousands deep is answered like any reply without members.
TEST (VersionChecking, DeeplyNestedReplyIsNoObject)
{
    // The reply is 32,000 characters of nested brackets with no object anywhere, which the test
    // expects to be read as a corrupted reply.
    const std::string nested = std::string (16000, '[') + std::string (16000, ']');
    loopback::Server server ([&] (const loopback::Request&) { return loopback::Response { httpResponse (nested) }; });
    ServiceAt service (server.url());
    VersionChecking checker (unreachableSites());

    const auto result = runCheck (checker);
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->message, makeCorruptedReplyMessage());
    EXPECT_FALSE (result->succeeded);
}
