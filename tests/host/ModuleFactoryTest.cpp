// A raw look at the module's factory, as a host's scanner sees it before any JUCE code
// of its own runs: the exported entry points, the factory information and the class infos.

#include "HostKit.h"

#include <gtest/gtest.h>

// The interface headers are the SDK's, not ours: our warning set is not theirs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#include <pluginterfaces/base/ipluginbase.h>
#pragma GCC diagnostic pop

#include <dlfcn.h>

#include <string>

namespace
{
// The bundle's architecture folder is chosen at compile time: aarch64 builds look in
// "aarch64-linux" and every other build looks in "x86_64-linux", under the bundle's Contents
// folder.
juce::File moduleFile()
{
    const char* arch =
#if defined(__aarch64__)
        "aarch64-linux";
#else
        "x86_64-linux";
#endif
    return HostKit::bundlePath().getChildFile ("Contents").getChildFile (arch).getChildFile ("Morvalent.so");
}

// Opens the module the way a host's scanner does. The constructor resolves the three exported
// entry points and calls ModuleEntry. The destructor calls ModuleExit only if that entry
// succeeded, and then closes the library, so exit code runs while it is still mapped.
struct LoadedModule
{
    LoadedModule()
    {
        // RTLD_NOW makes an unresolved symbol fail the load here rather than at a later call. On
        // failure every pointer stays null and entered stays false, so the test's asserts report
        // it and the destructor does nothing.
        handle = ::dlopen (moduleFile().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        entry = reinterpret_cast<bool (*) (void*)> (::dlsym (handle, "ModuleEntry"));
        exit = reinterpret_cast<bool (*)()> (::dlsym (handle, "ModuleExit"));
        getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (::dlsym (handle, "GetPluginFactory"));
        // Entry counts as done only when the symbol exists and returns true, so a module whose
        // entry fails is never sent ModuleExit.
        entered = entry != nullptr && entry (handle);
    }

    ~LoadedModule()
    {
        if (entered && exit != nullptr)
            exit();
        if (handle != nullptr)
            ::dlclose (handle);
    }

    void* handle = nullptr;
    bool (*entry) (void*) = nullptr;
    bool (*exit)() = nullptr;
    Steinberg::IPluginFactory* (*getFactory)() = nullptr;
    bool entered = false;
};
} // namespace

TEST (ModuleFactory, EntryPointsFactoryInfoAndClasses)
{
    LoadedModule module;
    // dlerror holds the loader's reason when dlopen returned null.
    ASSERT_NE (module.handle, nullptr) << ::dlerror();
    ASSERT_NE (module.getFactory, nullptr);
    ASSERT_NE (module.exit, nullptr);
    ASSERT_TRUE (module.entered);

    auto* factory = module.getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Quillbeck");
    EXPECT_TRUE (std::string (info.url).find (".example") != std::string::npos) << info.url;
    EXPECT_TRUE (std::string (info.email).find (".example") != std::string::npos) << info.email;
    // The factory must set its Unicode flag in the info it reports.
    EXPECT_NE (info.flags & Steinberg::PFactoryInfo::kUnicode, 0);

    // IPluginFactory2 gives PClassInfo2, which adds subcategories, version and SDK version. The
    // queried pointer holds its own reference and is released separately.
    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    ASSERT_EQ (factory2->countClasses(), 3);
    // Each known category is counted. A duplicate or an unknown category leaves one counter other
    // than 1, so the three checks after the loop catch it.
    int effects = 0, controllers = 0, compatibility = 0;
    for (Steinberg::int32 i = 0; i < 3; ++i)
    {
        Steinberg::PClassInfo2 c;
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);
        const std::string category = c.category;
        SCOPED_TRACE (category);
        EXPECT_STREQ (c.name, "Morvalent");
        EXPECT_STREQ (c.vendor, "Quillbeck");
        EXPECT_STREQ (c.version, "1.0.1");
        EXPECT_STREQ (c.sdkVersion, "VST 3.7.12");

        if (category == "Audio Module Class")
        {
            ++effects;
            EXPECT_STREQ (c.subCategories, "Fx|Delay|Pitch Shift|Stereo");
        }
        else if (category == "Component Controller Class")
        {
            ++controllers;
            EXPECT_STREQ (c.subCategories, "Fx|Delay|Pitch Shift|Stereo");
        }
        else if (category == "Plugin Compatibility Class")
        {
            ++compatibility;
            EXPECT_STREQ (c.subCategories, "");
        }
    }
    EXPECT_EQ (effects, 1);
    EXPECT_EQ (controllers, 1);
    EXPECT_EQ (compatibility, 1);

    // Both references are dropped before the module's destructor calls ModuleExit and unloads the
    // code they point into.
    factory2->release();
    factory->release();
}
