/*
 * Builds the per-user folders below a base folder's maker and product levels, creating each
 * missing level in turn, and finds the bundle by walking up from the running executable.
 */
#include "Folders.h"

#include "../online/ProductInfo.h"

juce::File makerProductFolder (const juce::File& base)
{
    // Returns the folder whether it existed before or not, so the maker level can be passed
    // straight on to the product level.
    auto ensure = [] (const juce::File& folder)
    {
        if (! folder.exists())
            folder.createDirectory();
        return folder;
    };
    const auto maker = ensure (base.getChildFile (ProductInfo::makerName()));
    return ensure (maker.getChildFile (productName()));
}

juce::File appDataFolder()
{
    return makerProductFolder (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}

juce::File presetsFolder()
{
    auto folder = makerProductFolder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory))
                      .getChildFile ("Presets");
    if (! folder.exists())
        folder.createDirectory();
    return folder;
}

juce::File bundleFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    // At the root, getParentDirectory gives back the folder itself, which ends the walk there.
    while (! folder.getFileName().contains (productName()) && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    return folder;
}
