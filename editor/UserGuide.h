#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Opens "userguide.pdf" of the bundle folder with the desktop's opener. When the file is
// missing it shows a warning box naming the folder it looked in, and returns that box: it
// stays open as long as the returned object lives.
[[nodiscard]] juce::ScopedMessageBox openUserGuide();

// The same, looking in the given folder.
[[nodiscard]] juce::ScopedMessageBox openUserGuideIn (const juce::File& folder);

// Starts a program found on PATH with the given arguments, without a shell, detached from
// this process (its own session, input and output on /dev/null). Returns false when the
// program cannot be found or started.
bool startDetachedProcess (const juce::String& program, const juce::StringArray& arguments);
