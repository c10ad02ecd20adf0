/*
 * Holds the product's identity strings and the service base address. A process-wide override is
 * written and read under one mutex. serviceBaseUrl copies the override and falls back to the
 * website address when it is empty. checkVersionUrl appends the API path to that base.
 */
#include "ProductInfo.h"

#include <mutex>

namespace
{
std::mutex overrideMutex;
// A function-local static, so the text exists on first use whatever the order of static
// initialisation.
juce::String& overrideText()
{
    static juce::String text;
    return text;
}
} // namespace

juce::String productName() { return "Morvalent"; }
juce::String ProductInfo::makerName() { return "Quillbeck"; }
juce::String versionString() { return "1.0.1"; }
juce::String websiteUrl() { return "https://www.quillbeck.example"; }
juce::String defaultServiceBaseUrl() { return websiteUrl(); }

void setServiceUrlOverride (const juce::String& url)
{
    const std::lock_guard<std::mutex> lock (overrideMutex);
    overrideText() = url;
}

juce::String serviceBaseUrl()
{
    juce::String current;
    {
        const std::lock_guard<std::mutex> lock (overrideMutex);
        // Copied under the lock so the fallback runs unlocked; an override set to "" yields the
        // default base.
        current = overrideText();
    }
    return current.length() > 0 ? current : defaultServiceBaseUrl();
}

juce::URL checkVersionUrl()
{
    return juce::URL (serviceBaseUrl() + "/api/services/checkversion");
}
