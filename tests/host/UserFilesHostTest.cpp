#include "HostKit.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// The files the module keeps in the user's home, as a DAW run meets them.

// Every instance rewrites a settings file that holds keys: a settings file that is a symbolic
// link to the user's own dotfile stays a link, and the dotfile keeps its private mode.
TEST (UserFilesHost, SettingsFileKeepsItsLinkAndMode)
{
    TestHome::Scoped home;
    const auto dotfile = home.home().getChildFile (".morvalent.cfg");
    const auto settings = home.home().getChildFile (".config/Quillbeck/Morvalent/Morvalent.cfg");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (dotfile.replaceWithText ("{\"Scale\": \"1.5\"}"));
    ASSERT_EQ (::chmod (dotfile.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("../../../.morvalent.cfg", settings.getFullPathName().toRawUTF8()), 0);

    {
        juce::String error;
        auto instance = HostKit::loadPlugin (HostKit::bundlePath(), 48000.0, 256, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    struct stat link {}, target {};
    ASSERT_EQ (::lstat (settings.getFullPathName().toRawUTF8(), &link), 0);
    EXPECT_TRUE (S_ISLNK (link.st_mode));
    ASSERT_EQ (::stat (dotfile.getFullPathName().toRawUTF8(), &target), 0);
    EXPECT_EQ (target.st_mode & 07777, 0600u);
    EXPECT_EQ (dotfile.loadFileAsString(), "{\r\n  \"Scale\": \"1.5\"\r\n}"); // rewritten in our layout
}

// ~/.config is a link to another disk (as dotfile managers make it), and the settings file a
// link into a sibling folder there: the instance's rewrite lands in the file the links name,
// not in a same-named file that "~/.config/.." would give by text.
TEST (UserFilesHost, SettingsFileThroughALinkedConfigFolder)
{
    TestHome::Scoped home;
    const auto disk = home.home().getChildFile ("disk");
    const auto dotfile = disk.getChildFile ("dotfiles/morvalent.cfg");
    const auto decoy = home.home().getChildFile ("dotfiles/morvalent.cfg");
    ASSERT_TRUE (disk.getChildFile ("config/Quillbeck/Morvalent").createDirectory());
    ASSERT_TRUE (dotfile.getParentDirectory().createDirectory());
    ASSERT_TRUE (decoy.getParentDirectory().createDirectory());
    ASSERT_TRUE (dotfile.replaceWithText ("{\"Scale\": \"1.5\"}"));
    ASSERT_TRUE (decoy.replaceWithText ("decoy"));
    ASSERT_EQ (::symlink ("disk/config", home.home().getChildFile (".config").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("../../../dotfiles/morvalent.cfg",
                          disk.getChildFile ("config/Quillbeck/Morvalent/Morvalent.cfg").getFullPathName().toRawUTF8()), 0);

    {
        juce::String error;
        auto instance = HostKit::loadPlugin (HostKit::bundlePath(), 48000.0, 256, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    EXPECT_EQ (dotfile.loadFileAsString(), "{\r\n  \"Scale\": \"1.5\"\r\n}");
    EXPECT_EQ (decoy.loadFileAsString(), "decoy");
    EXPECT_TRUE (home.home().getChildFile (".config/Quillbeck/Morvalent/Morvalent.cfg").isSymbolicLink());
}
