#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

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

    OnlineOperation();

    // For tests: a fetch function in place of the web stream, and a shorter stop wait.
    OnlineOperation (Fetcher customFetch, int stopWaitMs);

    // Stops the worker: asks it to exit, cancels its stream and waits up to the stop wait.
    // A reply still waiting for delivery is never delivered.
    ~OnlineOperation() override;

    // Posts the URL's parameters as a form body to its address. The callback is called once on
    // the message thread with the reply, about 100 ms after the worker ended. Start the next
    // request only after that call (it may be started from within the callback).
    void start (const juce::URL& url, ReplyCallback callback);

    // A request in progress ends at once with an empty reply.
    void cancel();

private:
    struct Request;

    void timerCallback() override;
    static juce::String fetchReply (Request& request);
    static void runRequest (const std::shared_ptr<Request>& request);

    const Fetcher fetcher;
    const int stopWaitMs;

    juce::URL requestUrl;
    juce::String reply;
    ReplyCallback replyCallback;
    std::shared_ptr<Request> current;

    JUCE_DECLARE_NON_COPYABLE (OnlineOperation)
};
