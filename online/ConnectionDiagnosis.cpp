/*
 * Probes public sites to tell a dead internet connection from a web service that is down, builds
 * the translated failure messages, and runs the probe off the message thread. canConnect registers
 * its stream with a ProbeCancel under that object's lock, so that cancel() from another thread can
 * cut the connection short. findReachableSite tries the sites in order and stops at the first
 * answer or at a cancel. ConnectivityProbe shares its State with the worker thread and the posted
 * message, so the State outlives an abandoned probe; the abandoned flag limits delivery to once.
 */
#include "ConnectionDiagnosis.h"

#include "ProductInfo.h"

#include <juce_events/juce_events.h>

#include <atomic>

juce::StringArray ConnectionDiagnosis::defaultProbeSites()
{
    return { "http://www.google.com",  "http://www.wikipedia.org",  "http://www.microsoft.com",
             "https://www.google.com", "https://www.wikipedia.org", "https://www.microsoft.com" };
}

//==============================================================================
void ProbeCancel::cancel()
{
    // Setting the flag and cancelling under the lock canConnect uses means a stream is either
    // cancelled here or sees the flag before it connects.
    const juce::ScopedLock sl (lock);
    cancelled = true;

    if (currentStream != nullptr)
        currentStream->cancel();
}

bool ProbeCancel::isCancelled() const
{
    const juce::ScopedLock sl (lock);
    return cancelled;
}

bool canConnect (const juce::String& address, ProbeCancel* cancel)
{
    // The connection a URL input stream with a 2000 ms time-out makes, kept in hand so that a
    // cancel from another thread can cut it short.
    juce::WebInputStream stream (juce::URL (address), false);
    stream.withConnectionTimeout (2000).withNumRedirectsToFollow (5);

    if (cancel != nullptr)
    {
        // Checking the flag and registering the stream under one lock leaves no gap in which a
        // cancel could miss this stream.
        const juce::ScopedLock sl (cancel->lock);

        if (cancel->cancelled)
            return false;

        cancel->currentStream = &stream;
    }

    const auto connected = stream.connect (nullptr) && ! stream.isError();

    if (cancel != nullptr)
    {
        const juce::ScopedLock sl (cancel->lock);
        // The stream dies when this function returns, so it is unregistered first to keep cancel()
        // from reaching a destroyed stream.
        cancel->currentStream = nullptr;

        // A cancel that came during connect() reports false, whatever the connection did.
        if (cancel->cancelled)
            return false;
    }

    return connected;
}

juce::String findReachableSite (const juce::StringArray& sites, ProbeCancel* cancel)
{
    for (const auto& site : sites)
    {
        // The flag is checked before each site, so a cancel between attempts ends the loop.
        if (cancel != nullptr && cancel->isCancelled())
            break;

        if (canConnect (site, cancel))
            return site;
    }

    return {};
}

bool isInternetReachable (const juce::StringArray& sites)
{
    return findReachableSite (sites).isNotEmpty();
}

//==============================================================================
namespace
{
juce::String firstLine (const char* text)
{
    // The placeholder is replaced after translation, so translated texts must keep "XYZ".
    return juce::translate (text).replace ("XYZ", websiteUrl()) + "...\n\n";
}
} // namespace

juce::String makeCorruptedReplyMessage()
{
    return firstLine ("Unexpected or corrupted reply from XYZ")
         + juce::translate ("Please try again in a few minutes, and contact us for support if this message appears again.");
}

juce::String makeConnectionFailureMessage (bool internetReachable)
{
    auto message = firstLine ("Couldn't connect to XYZ");

    if (internetReachable)
        message += juce::translate ("Your internet connection seems to be OK, but our webserver didn't respond... "
                                    "This is most likely a temporary problem, so try again in a few minutes, but if "
                                    "it persists, please contact us for support!");
    else
        message += juce::translate ("No internet sites seem to be accessible from your computer.. Before trying again, "
                                    "please check that your network is working correctly, and make sure that any "
                                    "firewall/security software installed on your machine isn't blocking your web "
                                    "connection.");

    return message;
}

juce::String makeConnectionFailureMessage (const juce::StringArray& sites)
{
    return makeConnectionFailureMessage (findReachableSite (sites).isNotEmpty());
}

//==============================================================================
struct ConnectivityProbe::State
{
    juce::StringArray sites;
    ProbeCancel cancel;
    // A manual-reset event: once signalled it stays so, which isRunning relies on.
    juce::WaitableEvent ended { true };

    // Message thread only.
    std::function<void (bool)> onDone;
    bool abandoned = false;
};

ConnectivityProbe::~ConnectivityProbe()
{
    if (state != nullptr)
    {
        state->abandoned = true;
        state->cancel.cancel();
        // The worker holds its own shared_ptr, so the State stays valid even if this wait times
        // out.
        state->ended.wait (stopWaitMs);
    }
}

void ConnectivityProbe::start (const juce::StringArray& sites, std::function<void (bool)> onDone)
{
    // The old probe is cancelled but not waited for; its thread still finishes and signals its own
    // State.
    if (state != nullptr)
    {
        state->abandoned = true;
        state->cancel.cancel();
    }

    auto newState = std::make_shared<State>();
    newState->sites = sites;
    newState->onDone = std::move (onDone);
    state = newState;

    auto deliver = [] (std::shared_ptr<State> s, bool reachable)
    {
        // abandoned is checked on the message thread, so a probe abandoned after its thread posted
        // this still calls nothing.
        juce::MessageManager::callAsync ([s, reachable]
        {
            if (s->abandoned)
                return;

            s->abandoned = true; // delivered once
            auto callback = std::move (s->onDone);

            if (callback != nullptr)
                callback (reachable);
        });
    };

    const auto launched = juce::Thread::launch (juce::Thread::Priority::normal, [newState, deliver]
    {
        const auto reachable = findReachableSite (newState->sites, &newState->cancel).isNotEmpty();

        if (! newState->cancel.isCancelled())
            deliver (newState, reachable);

        newState->ended.signal();
    });

    // The fallback probes on this thread without cancel support, but still answers through
    // callAsync, so onDone never runs inside start.
    if (! launched)
    {
        // No thread to spare: probe here rather than give no answer.
        newState->ended.signal();
        deliver (newState, findReachableSite (sites).isNotEmpty());
    }
}

bool ConnectivityProbe::isRunning() const
{
    // A zero time-out turns the wait into a test of whether the thread has signalled.
    return state != nullptr && ! state->ended.wait (0);
}
