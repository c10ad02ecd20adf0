#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Failure messages of the version check, and the connectivity probe that tells a missing
// internet connection from a web service that is down.

namespace ConnectionDiagnosis
{
// Three widely used public sites, first over plain HTTP, then over HTTPS, in the order tried.
juce::StringArray defaultProbeSites();
} // namespace ConnectionDiagnosis

// Lets another thread abort a probe in progress: the connection being made returns at once and
// no further site is tried.
class ProbeCancel
{
public:
    void cancel();
    bool isCancelled() const;

private:
    friend bool canConnect (const juce::String&, ProbeCancel*);

    mutable juce::CriticalSection lock;
    juce::WebInputStream* currentStream = nullptr;
    bool cancelled = false;
};

// Whether a connection to the address can be made within 2 s (the HTTP status is not examined;
// nothing is read).
bool canConnect (const juce::String& address, ProbeCancel* cancel = nullptr);

// The first of the sites, in order, that answers; empty when none does.
juce::String findReachableSite (const juce::StringArray& sites = ConnectionDiagnosis::defaultProbeSites(),
                               ProbeCancel* cancel = nullptr);

bool isInternetReachable (const juce::StringArray& sites = ConnectionDiagnosis::defaultProbeSites());

// "Unexpected or corrupted reply from <web site>..." and the advice to try again.
juce::String makeCorruptedReplyMessage();

// "Couldn't connect to <web site>..." and the advice chosen by the probe. Runs the probe on the
// calling thread (up to six attempts of 2 s): never call it on the message thread.
juce::String makeConnectionFailureMessage (const juce::StringArray& sites = ConnectionDiagnosis::defaultProbeSites());

// The same message for a probe that has already run.
juce::String makeConnectionFailureMessage (bool internetReachable);

// Runs the probe on a thread of its own and hands the outcome back on the message thread, so
// that the user interface keeps running while up to six connections are tried.
class ConnectivityProbe
{
public:
    static constexpr int stopWaitMs = 10000;

    ConnectivityProbe() = default;

    // Cancels a probe in progress and waits (up to stopWaitMs) for its thread; its outcome is
    // never delivered.
    ~ConnectivityProbe();

    // onDone is called once on the message thread with whether any site answered. A probe still
    // running is abandoned (cancelled, never delivered).
    void start (const juce::StringArray& sites, std::function<void (bool internetReachable)> onDone);

    bool isRunning() const;

private:
    struct State;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (ConnectivityProbe)
};
