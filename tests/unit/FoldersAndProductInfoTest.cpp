/*
 * Checks that the product's identity texts, service address and folder helpers agree with one
 * another and with the platform's special locations. The service test changes a process-wide
 * override and clears it at the end, so later tests see the default base again. The folder tests
 * create real directories under the temp, application-data and documents locations.
 */
#include "online/ProductInfo.h"
#include "storage/Folders.h"

#include <gtest/gtest.h>

namespace
{
TEST (ProductInfo, IdentityTexts)
{
    EXPECT_EQ (productName(), "Morvalent");
    EXPECT_EQ (ProductInfo::makerName(), "Quillbeck");
    EXPECT_EQ (versionString(), "1.0.1");

    // The maker's site: https, scheme and host only.
    const juce::URL site (websiteUrl());
    EXPECT_TRUE (websiteUrl().startsWith ("https://"));
    EXPECT_FALSE (websiteUrl().endsWithChar ('/'));
    // An empty sub-path means the address has nothing after the host.
    EXPECT_EQ (site.getSubPath(), "");
    EXPECT_EQ (defaultServiceBaseUrl(), websiteUrl());
}

// The override is taken whenever it is not empty, and joined to the path as it is.
TEST (ProductInfo, ServiceAddressRule)
{
    // The override is not trimmed or normalised: a lone space becomes the base, and a trailing
    // slash stays.
    const struct
    {
        const char* override;
        juce::String base;
    } rows[] = {
        { "", defaultServiceBaseUrl() },
        { " ", " " },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8080/" },
    };

    for (const auto& row : rows)
    {
        setServiceUrlOverride (row.override);
        EXPECT_EQ (serviceBaseUrl(), row.base) << "'" << row.override << "'";
        EXPECT_EQ (checkVersionUrl().toString (false), row.base + "/api/services/checkversion") << "'" << row.override << "'";
    }
    // Clearing the override here keeps later tests on the default base.
    setServiceUrlOverride ({});
}

TEST (Folders, MakerProductFolderCreatesBothLevels)
{
    // A fresh, unused name, so leftovers from an earlier run cannot make the levels already exist.
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("base", "");
    ASSERT_TRUE (base.createDirectory());

    const auto folder = makerProductFolder (base);
    EXPECT_EQ (folder, base.getChildFile ("Quillbeck").getChildFile ("Morvalent"));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (makerProductFolder (base), folder); // existing levels are kept
    base.deleteRecursively();
}

TEST (Folders, UserFoldersLieInTheUsersLocations)
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    EXPECT_EQ (appDataFolder(), appData.getChildFile ("Quillbeck/Morvalent"));
    EXPECT_TRUE (appDataFolder().isDirectory());

    const auto presets = presetsFolder();
    EXPECT_EQ (presets, documents.getChildFile ("Quillbeck/Morvalent/Presets"));
    EXPECT_TRUE (presets.isDirectory());

    presets.deleteRecursively(); // every call makes whatever level is missing
    EXPECT_TRUE (presetsFolder().isDirectory());
}

TEST (Folders, BundleFolderIsAnAncestorNamedAfterTheProductOrTheRoot)
{
    const auto module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto bundle = bundleFolder();
    EXPECT_TRUE (module.isAChildOf (bundle));
    EXPECT_TRUE (bundle.getFileName().contains ("Morvalent") || bundle.getParentDirectory() == bundle);

    // Walking up from the module's folder, no folder before the bundle may carry the product name,
    // so the bundle is the nearest such ancestor.
    for (auto f = module.getParentDirectory(); f != bundle; f = f.getParentDirectory())
        EXPECT_FALSE (f.getFileName().contains ("Morvalent")) << f.getFullPathName();
}
} // namespace
