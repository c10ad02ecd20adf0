#pragma once

#include <juce_core/juce_core.h>

// Product identity and the web-service address.

juce::String productName();      // "Morvalent"
juce::String makerName();        // "Quillbeck"
juce::String versionString();    // "1.0.1"
juce::String websiteUrl();       // the maker's site: scheme and host, no trailing slash
juce::String defaultServiceBaseUrl();

// Process-wide override of the service base address (settings key "ServiceURL"); every new
// processor sets it from its settings file. Safe to call from any thread.
void setServiceUrlOverride (const juce::String& url);

// The override when it is not empty, else the default base.
juce::String serviceBaseUrl();

// serviceBaseUrl() followed directly by "/api/services/checkversion".
juce::URL checkVersionUrl();
