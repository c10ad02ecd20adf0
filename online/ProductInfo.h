#pragma once

#include <juce_core/juce_core.h>

// Product identity and the web-service address.

juce::String productName();      // "Morvalent"
juce::String versionString();    // "1.0.1"
juce::String websiteUrl();       // the maker's site: scheme and host, no trailing slash
juce::String defaultServiceBaseUrl();

namespace ProductInfo
{
// The maker's name, as the copyright notice and the per-user folders give it.
juce::String makerName(); // "Quillbeck"
} // namespace ProductInfo

// Process-wide override of the service base address (settings key "ServiceURL"); every new
// processor sets it from its settings file. Safe to call from any thread.
void setServiceUrlOverride (const juce::String& url);

// The override when it is not empty, else the default base.
juce::String serviceBaseUrl();

// serviceBaseUrl() followed directly by "/api/services/checkversion".
juce::URL checkVersionUrl();
