#include "OnlineOperation.h"

#include <algorithm>
#include <atomic>
#include <mutex>

// Everything the worker thread touches. The owner and the worker each hold a reference, so the
// state outlives whichever of the two ends last.
struct OnlineOperation::Request
{
    juce::URL url;
    Fetcher fetcher;

    // Guards the creation of the stream against its cancelling from the message thread.
    juce::CriticalSection streamLock;
    std::unique_ptr<juce::WebInputStream> webStream;
    bool cancelRequested = false; // under streamLock: a cancel that came before the stream existed

    std::atomic<bool> exitRequested { false };
    juce::uint32 startedAtMs = 0; // message thread only

    // Written by the worker before it sets `fetched`; read on the message thread after.
    juce::String reply;
    std::atomic<bool> fetched { false };
    juce::WaitableEvent ended { true };

    // The owner to notify when the reply is ready; cleared by the owner's destructor.
    std::mutex ownerLock;
    OnlineOperation* owner = nullptr;

    bool shouldStop() const { return exitRequested.load(); }

    void cancel()
    {
        const juce::ScopedLock sl (streamLock);
        cancelRequested = true;

        if (webStream != nullptr)
            webStream->cancel();
    }
};

OnlineOperation::OnlineOperation() : OnlineOperation (nullptr, defaultStopWaitMs) {}

OnlineOperation::OnlineOperation (Fetcher customFetch, int stopWait, int deadline)
    : fetcher (std::move (customFetch)), stopWaitMs (stopWait), deadlineMs (deadline)
{
}

OnlineOperation::~OnlineOperation()
{
    if (current != nullptr)
        abandoned.push_back (current);

    for (auto& request : abandoned)
    {
        request->exitRequested = true;
        request->cancel();
    }

    // One wait for all of them together.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) stopWaitMs;
    for (auto& request : abandoned)
    {
        const auto now = juce::Time::getMillisecondCounter();
        request->ended.wait (now < end ? (int) (end - now) : 0);

        // From here on a worker that is still running (one whose connection ignored the cancel)
        // only finishes its own request state; it no longer reaches this object.
        detach (*request);
    }

    stopTimer();
}

void OnlineOperation::detach (Request& request)
{
    const std::lock_guard<std::mutex> lock (request.ownerLock);
    request.owner = nullptr;
}

void OnlineOperation::start (const juce::URL& url, ReplyCallback callback)
{
    requestUrl = url;
    replyCallback = std::move (callback);

    // A worker still fetching keeps its request; its reply goes to the new callback.
    if (current != nullptr && ! current->fetched)
        return;

    // Workers given up earlier that have ended by now need no more watching.
    abandoned.erase (std::remove_if (abandoned.begin(), abandoned.end(),
                                     [] (const std::shared_ptr<Request>& r) { return r->ended.wait (0); }),
                     abandoned.end());

    auto request = std::make_shared<Request>();
    request->url = requestUrl;
    request->fetcher = fetcher;
    request->owner = this;
    request->startedAtMs = juce::Time::getMillisecondCounter();
    current = request;

    // The deadline, set before the worker runs: its end replaces it with the delivery delay.
    startTimer (juce::jmax (1, deadlineMs));

    if (! juce::Thread::launch (juce::Thread::Priority::normal, [request] { runRequest (request); }))
    {
        // No thread could be made: deliver the empty reply of a failed request.
        request->fetched = true;
        request->ended.signal();
        startTimer (deliveryDelayMs);
    }
}

void OnlineOperation::cancel()
{
    if (current != nullptr)
        current->cancel();
}

void OnlineOperation::runRequest (const std::shared_ptr<Request>& request)
{
    auto text = request->fetcher != nullptr ? request->fetcher (request->url) : fetchReply (*request);

    {
        const std::lock_guard<std::mutex> lock (request->ownerLock);
        request->reply = std::move (text);
        request->fetched = true;

        if (request->owner != nullptr)
            request->owner->startTimer (deliveryDelayMs);
    }

    request->ended.signal();
}

void OnlineOperation::timerCallback()
{
    stopTimer();

    if (current == nullptr)
        return;

    if (current->fetched)
    {
        deliver (current->reply);
        return;
    }

    // A delivery timer that a worker given up on started just before it was let go.
    const auto elapsed = (int) (juce::Time::getMillisecondCounter() - current->startedAtMs);
    if (elapsed < deadlineMs)
    {
        startTimer (deadlineMs - elapsed);
        return;
    }

    // The deadline passed with the request still running: it ends now as a failed request.
    // Its worker is cancelled and left to return on its own; it no longer reaches this object.
    auto late = std::move (current);
    late->exitRequested = true;
    late->cancel();
    detach (*late);
    abandoned.push_back (std::move (late));
    deliver ({});
}

void OnlineOperation::deliver (juce::String text)
{
    current.reset();
    reply = std::move (text);

    // A copy, because the callback may start the next request, which replaces replyCallback.
    auto callback = replyCallback;

    if (callback != nullptr)
        callback (reply);
}

juce::String OnlineOperation::fetchReply (Request& request)
{
    juce::WebInputStream* stream = nullptr;

    {
        const juce::ScopedLock sl (request.streamLock);
        request.webStream = std::make_unique<juce::WebInputStream> (request.url, true);
        stream = request.webStream.get();

        if (request.cancelRequested)
            stream->cancel();
    }

    if (! stream->connect (nullptr))
        return {};

    if (request.shouldStop() || stream->isError())
        return {};

    const auto declaredLength = stream->getTotalLength(); // negative when the reply declares none

    // Four spare zero bytes after the body, so that decoding a multi-byte sequence cut off at
    // the end of a full buffer stops at a zero instead of reading past the allocation.
    juce::HeapBlock<char> buffer ((size_t) replyBufferSize + 4, true);
    int numRead = 0;

    for (;;)
    {
        if (stream->isExhausted() || stream->isError() || request.shouldStop())
            break;

        auto wanted = replyBufferSize - numRead;

        if (declaredLength >= 0)
            wanted = (int) juce::jmin ((juce::int64) wanted, declaredLength - numRead);

        const auto got = stream->read (buffer + numRead, wanted);

        if (got <= 0)
            break;

        numRead += got;

        if (request.shouldStop() || stream->isError())
            break;

        if (declaredLength >= 0 && numRead >= declaredLength)
            break;

        if (numRead >= replyBufferSize)
            break;
    }

    if (request.shouldStop() || stream->isError())
        return {};

    if (declaredLength > 0 && numRead < declaredLength)
        return {};

    // A body of unknown length that filled the buffer: when more follows, it is too long, and a
    // cut-off JSON text is no reply.
    if (declaredLength < 0 && numRead >= replyBufferSize)
    {
        char extra = 0;

        if (! stream->isExhausted() && stream->read (&extra, 1) > 0)
            return {};

        if (stream->isError() || request.shouldStop())
            return {};
    }

    return juce::String::fromUTF8 (buffer, numRead);
}
