#pragma once

#include <juce_core/juce_core.h>

// The per-user folders, all below <base>/Quillbeck/Morvalent.

// base / "Quillbeck" / "Morvalent", creating each level that does not exist yet.
juce::File makerProductFolder (const juce::File& base);

// Where the settings file lives.
juce::File appDataFolder();

// Where the user presets live: the documents folder's maker/product folder, child "Presets".
juce::File presetsFolder();

// The nearest folder above the module whose name contains the product name (the bundle),
// or the root folder when there is none.
juce::File bundleFolder();
