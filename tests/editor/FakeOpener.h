#pragma once

// A fake desktop opener for the tests: a folder put first on PATH with an "xdg-open" that
// records each argument it gets on a line of its own, so that no test starts a real browser.
// The folder also holds what a hostile address might name: a script and a program on PATH
// that would leave a marker file if anything ever ran them.

#include "TestHome.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <sys/stat.h>

class FakeOpener
{
public:
    FakeOpener() : folder (TestHome::makeFreshFolder ("fake-opener"))
    {
        // The record appears whole or not at all: a reader polling for it never sees a file
        // the opener has made but not yet written.
        const auto r = "'" + record().getFullPathName() + "'";
        writeScript (folder.getChildFile ("xdg-open"),
                     "t=" + r + ".$$\n"
                     "{ [ -f " + r + " ] && cat " + r + "; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$t\" && mv \"$t\" " + r + "\n");
        writeScript (evilScript(), "touch '" + marker().getFullPathName() + "'\n");
        writeScript (folder.getChildFile (evilProgramName()), "touch '" + marker().getFullPathName() + "'\n");

        if (const char* path = std::getenv ("PATH"))
            oldPath = path;
        ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeOpener()
    {
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File record() const { return folder.getChildFile ("opened.txt"); }
    juce::File marker() const { return folder.getChildFile ("marker"); }
    juce::File evilScript() const { return folder.getChildFile ("evil.sh"); }
    static const char* evilProgramName() { return "morvalent-evil"; }

    // What the opener was given, one argument a line; waits for the first one when asked to.
    juce::StringArray opened (int waitMs = 0) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;
        while (! record().existsAsFile() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        juce::StringArray lines;
        record().readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    void clear() const { record().deleteFile(); }

    // Addresses a reply could carry that must never run anything.
    juce::StringArray hostileAddresses() const
    {
        const auto m = marker().getFullPathName();
        return { "file://" + evilScript().getFullPathName(),
                 evilScript().getFullPathName(),
                 evilProgramName(),
                 "https://dl.example/$(touch " + m + ")",
                 "https://dl.example/`touch " + m + "`",
                 "http://dl.example/\"; touch " + m + "; \"",
                 "https://dl.example/x' ; touch '" + m };
    }

private:
    static void writeScript (const juce::File& file, const juce::String& body)
    {
        file.replaceWithText ("#!/bin/sh\n" + body, false, false, "\n");
        ::chmod (file.getFullPathName().toRawUTF8(), 0755);
    }

    juce::File folder;
    juce::String oldPath;
};
