#pragma once

#include "DesktopOpener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Opens "userguide.pdf" of the bundle folder with the desktop's opener. When the file is
// missing it shows a warning box naming the folder it looked in, and returns that box: it
// stays open as long as the returned object lives; onDismissed runs when it closes.
[[nodiscard]] juce::ScopedMessageBox openUserGuide (std::function<void()> onDismissed = {});

// The same, looking in the given folder.
[[nodiscard]] juce::ScopedMessageBox openUserGuideIn (const juce::File& folder, std::function<void()> onDismissed = {});
