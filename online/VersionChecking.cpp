#include "VersionChecking.h"

#include "../storage/JsonGuard.h"

namespace
{
// No reply of the service nests anywhere near this deep; a deeper one could exhaust the
// message thread's stack in the parser.
constexpr int maxReplyNesting = 64;

// Any JSON value counts as parsed, also a bare number, text or truth value at the top.
bool parseJson (const juce::String& text, juce::var& parsed)
{
    if (juce::JSON::parse (text, parsed).wasOk())
        return true;

    // JUCE's general parser answers a failure with a void value, like "null".
    parsed = juce::JSON::fromString (text);
    return ! parsed.isVoid() || text.trim() == "null";
}

VersionChecking::VersionResult failedResult (const juce::String& message)
{
    return { message, {}, false, false };
}
} // namespace

VersionChecking::VersionChecking (juce::StringArray sites, int requestDeadlineMs)
    : onlineOperation (nullptr, OnlineOperation::defaultStopWaitMs, requestDeadlineMs),
      probeSites (std::move (sites))
{
}

VersionChecking::~VersionChecking()
{
    resultCallback = nullptr;
}

void VersionChecking::checkForLatestVersion (ResultCallback callback)
{
    resultCallback = std::move (callback);

    const auto url = checkVersionUrl()
                         .withParameter ("product", productName())
                         .withParameter ("version", versionString())
                         .withParameter ("platform", "linux");

    onlineOperation.start (url, [this] (juce::String& reply) { onReply (reply); });
}

void VersionChecking::cancel()
{
    onlineOperation.cancel();
}

void VersionChecking::onReply (juce::String& reply)
{
    if (reply.isNotEmpty())
    {
        const auto verdict = JsonGuard::check (reply.getCharPointer(), maxReplyNesting);

        if (verdict == JsonGuard::Verdict::tooDeep)
        {
            // Valid or not, no usable object: the same answer as any reply without members.
            deliver (parseReply (juce::var()));
            return;
        }

        juce::var parsed;

        if (verdict == JsonGuard::Verdict::safe && parseJson (reply, parsed))
        {
            deliver (parseReply (parsed));
            return;
        }
    }

    // No reply, or no JSON: tell a missing connection from a service that is down. The probe
    // takes up to six connection attempts, so it runs off the message thread.
    probe.start (probeSites, [this] (bool internetReachable)
                 { deliver (failedResult (makeConnectionFailureMessage (internetReachable))); });
}

void VersionChecking::deliver (VersionResult result)
{
    // A copy, because the callback may start the next check, which replaces resultCallback.
    auto callback = resultCallback;

    if (callback != nullptr)
        callback (std::move (result));
}

VersionChecking::VersionResult VersionChecking::parseReply (const juce::var& reply)
{
    VersionResult result;
    result.message = reply.getProperty ("message", juce::var()).toString();

    if (reply.hasProperty ("isLatest") && (bool) reply.getProperty ("isLatest", false))
    {
        if (result.message.isEmpty())
            result.message = "You've got the lastest version.";

        result.isLatest = true;
        result.succeeded = true;
        return result;
    }

    const auto version = reply.getProperty ("version", juce::var()).toString();

    if (version.isNotEmpty())
    {
        if (result.message.isEmpty())
            result.message = "New version available " + version;

        result.downloadUrl = reply.getProperty ("downloadUrl", juce::var()).toString();
        result.succeeded = true;
        return result;
    }

    if (result.message.isEmpty())
        result.message = makeCorruptedReplyMessage();

    return result;
}
