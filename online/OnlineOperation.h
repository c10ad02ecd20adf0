#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

// One HTTP POST at a time on a worker thread, the reply text handed to a callback on the
// message thread. The worker delivers the whole body, or an empty text for every kind of
// failure; it knows nothing of what the reply means.
//
// The worker thread shares only the request's own state with this object, never the object
// itself: a worker stuck in a connection that ignores the cancel can then be left behind by
// the destructor once its wait runs out, without blocking the host for ever and without
// touching freed memory when it finally returns.
class OnlineOperation : private juce::Timer
{
public:
    using ReplyCallback = std::function<void (juce::String&)>;
    using Fetcher = std::function<juce::String (const juce::URL&)>;

    static constexpr int replyBufferSize = 32768;
    static constexpr int deliveryDelayMs = 100;
    static constexpr int defaultStopWaitMs = 10000;

    // A request that has not ended this long after it started (a service that accepts the
    // connection and never answers, or trickles) is cancelled and ends with an empty reply.
    static constexpr int defaultDeadlineMs = 30000;

    OnlineOperation();

    // A fetch function in place of the web stream (null: the web stream), a stop wait and a
    // deadline of the caller's (tests).
    OnlineOperation (Fetcher customFetch, int stopWaitMs, int deadlineMs = defaultDeadlineMs);

    // Stops the worker: asks it to exit, cancels its stream and waits up to the stop wait.
    // A reply still waiting for delivery is never delivered.
    ~OnlineOperation() override;

    // Posts the URL's parameters as a form body to its address. The callback is called once on
    // the message thread with the reply, about 100 ms after the worker ended, or with an empty
    // reply when the deadline passes first. Start the next
    // request only after that call (it may be started from within the callback).
    void start (const juce::URL& url, ReplyCallback callback);

    // A request in progress ends at once with an empty reply.
    void cancel();

private:
    struct Request;

    void timerCallback() override;
    void deliver (juce::String text);
    static void detach (Request& request);
    static juce::String fetchReply (Request& request);
    static void runRequest (const std::shared_ptr<Request>& request);

    const Fetcher fetcher;
    const int stopWaitMs;
    const int deadlineMs;

    juce::URL requestUrl;
    juce::String reply;
    ReplyCallback replyCallback;
    std::shared_ptr<Request> current;
    // Requests given up at their deadline whose workers may still be returning.
    std::vector<std::shared_ptr<Request>> abandoned;

    JUCE_DECLARE_NON_COPYABLE (OnlineOperation)
};
