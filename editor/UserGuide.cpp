/*
 * Opens the bundled user guide PDF with xdg-open, or shows a warning naming the folder searched;
 * openUserGuide looks in the bundle folder and openUserGuideIn in any folder given.
 */
#include "UserGuide.h"

#include "DesktopOpener.h"

#include "../storage/Folders.h"

juce::ScopedMessageBox openUserGuideIn (const juce::File& folder, std::function<void()> onDismissed)
{
    const auto guide = folder.getChildFile ("userguide.pdf");
    if (guide.existsAsFile())
    {
        // A failure of the opener after this point is the desktop's to report.
        startDetachedProcess ("xdg-open", { guide.getFullPathName() });
        // An empty box: nothing shows, and onDismissed is never called on this path.
        return {};
    }

    return juce::AlertWindow::showScopedAsync (
        juce::MessageBoxOptions::makeOptionsOk (juce::MessageBoxIconType::WarningIcon, "User Guide",
                                                "Can't find " + folder.getFullPathName()),
        [onDismissed = std::move (onDismissed)] (int)
        {
            if (onDismissed)
                onDismissed();
        });
}

juce::ScopedMessageBox openUserGuide (std::function<void()> onDismissed)
{
    return openUserGuideIn (bundleFolder(), std::move (onDismissed));
}
