#include "unit/LoopbackHttpServer.h"

#include "online/OnlineOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using loopback::httpResponse;
using loopback::pumpUntil;

namespace
{
struct Outcome
{
    std::optional<juce::String> reply;
    bool onMessageThread = false;
    int calls = 0;
};

OnlineOperation::ReplyCallback recordInto (Outcome& outcome)
{
    return [&outcome] (juce::String& reply)
    {
        outcome.reply = reply;
        outcome.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++outcome.calls;
    };
}

std::string bodyOf (size_t size)
{
    std::string body;

    for (size_t i = 0; i < size; ++i)
        body += (char) ('a' + (i % 26));

    return body;
}
} // namespace

// The worker delivers a whole body or nothing: declared lengths are honoured, a short or
// oversize body gives an empty reply, and a body without a declared length is read to its end.
TEST (OnlineOperation, DeliversWholeBodiesAndNothingElse)
{
    const auto body120 = bodyOf (120);
    const auto full = bodyOf (32768);

    struct Case
    {
        const char* name;
        std::string response;
        std::string expected;
    };

    const std::vector<Case> cases {
        { "120 bytes, declared", httpResponse (body120), body120 },
        { "120 bytes, no declared length", httpResponse (body120, false), body120 },
        { "declared 120, connection breaks after 70",
          httpResponse (body120).substr (0, httpResponse (body120).size() - 50), "" },
        { "exactly 32768 bytes, declared", httpResponse (full), full },
        { "exactly 32768 bytes, no declared length", httpResponse (full, false), full },
        { "declared 40000", httpResponse (bodyOf (40000)), "" },
        { "40000 bytes, no declared length", httpResponse (bodyOf (40000), false), "" },
        { "declared 0", httpResponse ("", true), "" },
        { "error status: the body is still the reply", httpResponse ("{\"message\":\"x\"}", true, 500),
          "{\"message\":\"x\"}" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loopback::Server server ([&] (const loopback::Request&) { return loopback::Response { c.response }; });
        OnlineOperation operation;
        Outcome outcome;

        operation.start (juce::URL (server.url() + "/x"), recordInto (outcome));
        ASSERT_TRUE (pumpUntil ([&] { return outcome.calls > 0; }, 5000));
        EXPECT_EQ (outcome.reply->toStdString(), c.expected);
        EXPECT_TRUE (outcome.onMessageThread);
    }
}

TEST (OnlineOperation, PostsTheParametersAsAFormBodyInOrder)
{
    loopback::Server server ([] (const loopback::Request&) { return loopback::Response { httpResponse ("ok") }; });
    OnlineOperation operation;
    Outcome outcome;

    const auto url = juce::URL (server.url() + "/api/x")
                         .withParameter ("zeta", "1")
                         .withParameter ("alpha", "a b&c=d")
                         .withParameter ("mid", "3");

    operation.start (url, recordInto (outcome));
    ASSERT_TRUE (pumpUntil ([&] { return outcome.calls > 0; }, 5000));

    const auto seen = server.requests();
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].method, "POST");
    EXPECT_EQ (seen[0].path, "/api/x");
    EXPECT_TRUE (seen[0].contentType.startsWith ("application/x-www-form-urlencoded"));

    // Order kept, and the separators inside a value escaped.
    const auto body = juce::String (seen[0].body);
    EXPECT_TRUE (body.startsWith ("zeta=1&alpha=")) << seen[0].body;
    EXPECT_TRUE (body.endsWith ("&mid=3")) << seen[0].body;
    EXPECT_EQ (juce::URL::removeEscapeChars (body.fromFirstOccurrenceOf ("alpha=", false, false)
                                                  .upToFirstOccurrenceOf ("&", false, false)),
               "a b&c=d");
}

TEST (OnlineOperation, UnreachableServerGivesAnEmptyReplyAfterTheDelay)
{
    OnlineOperation operation;
    Outcome outcome;
    const auto started = juce::Time::getMillisecondCounter();

    operation.start (juce::URL (loopback::closedSite() + "/x"), recordInto (outcome));
    ASSERT_TRUE (pumpUntil ([&] { return outcome.calls > 0; }, 5000));

    EXPECT_EQ (*outcome.reply, "");
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, (juce::uint32) OnlineOperation::deliveryDelayMs - 5);
}

// A server that accepts the request and never answers: cancel ends the request with an empty
// reply (the stream gives up within about a second).
TEST (OnlineOperation, CancelDuringAConnectThatNeverAnswers)
{
    loopback::Server server ([] (const loopback::Request&) { return loopback::Response { {}, true }; });
    OnlineOperation operation;
    Outcome outcome;

    operation.start (juce::URL (server.url() + "/x"), recordInto (outcome));
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    pumpUntil ([] { return false; }, 50);
    EXPECT_EQ (outcome.calls, 0);

    operation.cancel();
    ASSERT_TRUE (pumpUntil ([&] { return outcome.calls > 0; }, 3000));
    EXPECT_EQ (*outcome.reply, "");

    loopback::pumpFor (200);
    EXPECT_EQ (outcome.calls, 1);
}

// A service that accepts the request and never answers, or trickles its reply a byte at a
// time, ends at the deadline with an empty reply, delivered once.
TEST (OnlineOperation, DeadlineEndsARequestThatNeverFinishes)
{
    const auto slowBody = httpResponse (std::string (200, 'x'));

    for (const bool trickle : { false, true })
    {
        SCOPED_TRACE (trickle ? "trickle" : "silent");
        loopback::Server server ([&] (const loopback::Request&)
                                 { return loopback::Response { slowBody, ! trickle, trickle ? 100 : 0 }; });
        OnlineOperation operation (nullptr, OnlineOperation::defaultStopWaitMs, 1500);
        Outcome outcome;
        const auto started = juce::Time::getMillisecondCounter();

        operation.start (juce::URL (server.url() + "/x"), recordInto (outcome));
        ASSERT_TRUE (pumpUntil ([&] { return outcome.calls > 0; }, 6000));
        const auto took = juce::Time::getMillisecondCounter() - started;

        EXPECT_EQ (*outcome.reply, "");
        EXPECT_GE (took, 1400u);
        EXPECT_LT (took, 4000u);
        loopback::pumpFor (300);
        EXPECT_EQ (outcome.calls, 1);
    }
}

// Even a worker that ignores the cancel ends its request at the deadline; its late reply is
// dropped, and the next request goes ahead on a worker of its own.
TEST (OnlineOperation, DeadlineDoesNotWaitForAWorkerThatIgnoresCancel)
{
    auto release = std::make_shared<juce::WaitableEvent>();
    std::atomic<int> fetches { 0 };
    OnlineOperation operation ([release, &fetches] (const juce::URL&)
                               {
                                   if (++fetches == 1)
                                       release->wait (5000);
                                   return juce::String ("late");
                               },
                               2000, 300);
    std::vector<juce::String> replies;

    operation.start (juce::URL ("http://127.0.0.1:1"), [&] (juce::String& r) { replies.push_back (r); });
    ASSERT_TRUE (pumpUntil ([&] { return replies.size() == 1; }, 2000));
    EXPECT_EQ (replies[0], "");

    operation.start (juce::URL ("http://127.0.0.1:1"), [&] (juce::String& r) { replies.push_back (r); });
    release->signal();
    ASSERT_TRUE (pumpUntil ([&] { return replies.size() == 2; }, 2000));
    loopback::pumpFor (300);
    ASSERT_EQ (replies.size(), 2u);
    EXPECT_EQ (replies[1], "late");
}

// A worker that ends at once is delivered after the short delay, not at the deadline.
TEST (OnlineOperation, AQuickReplyDoesNotWaitForTheDeadline)
{
    OnlineOperation operation ([] (const juce::URL&) { return juce::String ("quick"); }, 1000);
    std::vector<juce::String> replies;

    for (int i = 0; i < 20; ++i)
    {
        operation.start (juce::URL ("http://127.0.0.1:1"), [&] (juce::String& r) { replies.push_back (r); });
        ASSERT_TRUE (pumpUntil ([&] { return replies.size() == (size_t) i + 1; }, 2000)) << i;
    }
    EXPECT_EQ (replies.back(), "quick");
}

TEST (OnlineOperation, DestructionDropsAReplyWaitingInTheTimer)
{
    loopback::Server server ([] (const loopback::Request&) { return loopback::Response { httpResponse ("late") }; });
    Outcome outcome;

    {
        OnlineOperation operation;
        operation.start (juce::URL (server.url()), recordInto (outcome));
        ASSERT_TRUE (server.waitForRequests (1, 5000));

        // The message loop is not run here, so the worker's reply is left waiting in the timer.
        juce::Thread::sleep (300);
    }

    loopback::pumpFor (300);
    EXPECT_EQ (outcome.calls, 0);
}

// Destruction without a prior cancel does not sit out the 10 s wait on a silent server.
TEST (OnlineOperation, DestructionCancelsARequestInProgress)
{
    loopback::Server server ([] (const loopback::Request&) { return loopback::Response { {}, true }; });
    Outcome outcome;
    const auto started = juce::Time::getMillisecondCounter();

    {
        OnlineOperation operation;
        operation.start (juce::URL (server.url()), recordInto (outcome));
        ASSERT_TRUE (server.waitForRequests (1, 5000));
    }

    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
    loopback::pumpFor (200);
    EXPECT_EQ (outcome.calls, 0);
}

// A worker that ignores every request to stop is left behind once the wait runs out; the host
// goes on, and the worker ends later without reaching the destroyed object.
TEST (OnlineOperation, AWorkerThatIgnoresCancelIsLeftBehind)
{
    auto release = std::make_shared<juce::WaitableEvent>();
    auto finished = std::make_shared<juce::WaitableEvent>();
    Outcome outcome;

    {
        OnlineOperation operation ([release, finished] (const juce::URL&)
                                   {
                                       release->wait (5000);
                                       finished->signal();
                                       return juce::String ("ignored");
                                   },
                                   50);
        operation.start (juce::URL ("http://127.0.0.1:1"), recordInto (outcome));
        operation.cancel();
    }

    release->signal();
    EXPECT_TRUE (finished->wait (2000));
    loopback::pumpFor (300);
    EXPECT_EQ (outcome.calls, 0);
}

// The next request may be started from the reply callback itself.
TEST (OnlineOperation, SecondRequestFromTheCallback)
{
    int served = 0;
    loopback::Server server ([&] (const loopback::Request&)
                             { return loopback::Response { httpResponse ("reply " + std::to_string (++served)) }; });
    OnlineOperation operation;
    std::vector<juce::String> replies;

    operation.start (juce::URL (server.url()),
                     [&] (juce::String& first)
                     {
                         replies.push_back (first);
                         operation.start (juce::URL (server.url()),
                                          [&] (juce::String& second) { replies.push_back (second); });
                     });

    ASSERT_TRUE (pumpUntil ([&] { return replies.size() >= 2; }, 5000));
    loopback::pumpFor (200);
    ASSERT_EQ (replies.size(), 2u);
    EXPECT_EQ (replies[0], "reply 1");
    EXPECT_EQ (replies[1], "reply 2");
}
