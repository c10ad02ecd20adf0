#pragma once

#include "ConnectionDiagnosis.h"
#include "OnlineOperation.h"
#include "ProductInfo.h"

#include <juce_core/juce_core.h>

#include <functional>

// Asks the maker's web service whether a newer version exists and turns the answer into a
// VersionResult for the editor. Everything here runs on the message thread; the request runs
// on the worker of onlineOperation and the connectivity probe on a thread of its own.
class VersionChecking
{
public:
    struct VersionResult
    {
        juce::String message;     // what to show the user
        juce::String downloadUrl; // set only when a newer version came with an address
        bool isLatest = false;    // the installed version is the newest
        bool succeeded = false;   // a reply arrived and was understood
    };

    using ResultCallback = std::function<void (VersionResult)>;

    // The probe sites are the public sites tried after a failed request; a request that has not
    // ended by its deadline counts as failed (tests pass their own sites and deadline).
    explicit VersionChecking (juce::StringArray probeSites = ConnectionDiagnosis::defaultProbeSites(),
                              int requestDeadlineMs = OnlineOperation::defaultDeadlineMs);

    // Any result still to come is dropped: the callback goes first, then the probe and the
    // worker are stopped (waiting up to 10 s for each).
    ~VersionChecking();

    // Posts product, version and platform to the service. The callback is called once on the
    // message thread; start the next check only after it.
    void checkForLatestVersion (ResultCallback callback);

    // Ends a request in progress at once; it is then delivered as a connection failure.
    void cancel();

    // The worker's reply. An unusable one is answered with the connection-failure message once
    // the connectivity probe, run off the message thread, has told which advice applies.
    void onReply (juce::String& reply);

    static VersionResult parseReply (const juce::var& reply);

private:
    void deliver (VersionResult result);

    OnlineOperation onlineOperation;
    ResultCallback resultCallback;
    const juce::StringArray probeSites;
    ConnectivityProbe probe;

    JUCE_DECLARE_NON_COPYABLE (VersionChecking)
};
