#include "PluginEditor.h"

#include "AboutWindow.h"
#include "DesktopOpener.h"

#include "../engine/MultiPitchShifterAudioProcessor.h"
#include "../storage/SettingsFile.h"

#include <cmath>

namespace
{
const char* const scaleKey = "Scale";

// The smallest rectangle of whole pixels that holds the scaled panel.
juce::Rectangle<int> panelBounds (const juce::Component& panel) { return panel.getBoundsInParent(); }
} // namespace

float MultiPitchShifterAudioProcessorEditor::savedScale (const Utils::SettingsFile* settings)
{
    if (settings == nullptr || ! settings->containsKey (scaleKey))
        return 1.0f;

    // The whole text must be a number: a hand-edited or damaged file could otherwise give the
    // desktop a scale of zero, a negative one or one too large to fit any screen. JUCE reads it
    // with a decimal point in every locale (the C library follows the host's, which GTK and Qt
    // hosts set to the user's: "1.25" would not read under a German one).
    const auto text = settings->getValue (scaleKey).trim();
    auto end = text.getCharPointer();
    const double value = juce::CharacterFunctions::readDoubleValue (end);

    if (text.isEmpty() || ! end.isEmpty() || ! std::isfinite (value))
        return 1.0f;

    const auto s = (float) value;
    if (s < CustomResizer::minimumScale || s > CustomResizer::maximumScale)
        return 1.0f;

    return s;
}

MultiPitchShifterAudioProcessorEditor::MultiPitchShifterAudioProcessorEditor (MultiPitchShifterAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      toolbar (*p.getValueTreeState(), p.getPresetsLibrary()),
      mainPanel (*p.getValueTreeState())
{
    setLookAndFeel (&lookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    addAndMakeVisible (toolbar);
    addAndMakeVisible (mainPanel);

    // The panel is laid out at full size and drawn at two thirds; its position is in its own
    // unscaled coordinates, so 36 lands directly below the 24-pixel toolbar.
    mainPanel.setTransform (juce::AffineTransform::scale (panelScale));
    mainPanel.setTopLeftPosition (0, 36);

    const auto b = panelBounds (mainPanel);
    setSize (b.getWidth(), b.getHeight() + toolBarHeight);
    setResizable (false, false);
    toolbar.setBounds (0, 0, b.getWidth(), toolBarHeight);

    startTimerHz (30);

    toolbar.setOnAbout ([this] { showAboutWindow(); });
    toolbar.setOnCheckForUpdates ([this] { checkForUpdates (false); });
    toolbar.setOnScaleChange ([this] (float s)
                              {
                                  juce::Desktop::getInstance().setGlobalScaleFactor (s);
                                  storeScale (s);
                              });
    toolbar.setOnCopyShifter ([this] (std::uint8_t voice) { processor.copyShifter (voice, 1); });

    // A stored value the window cannot use is read as 1.0 but left in the file: only the
    // user's next choice of scale replaces it.
    const auto s = savedScale (processor.getSettings());
    juce::Desktop::getInstance().setGlobalScaleFactor (s);
    scale = s;

    resizer = std::make_unique<CustomResizer> (this, [this] (float factor) { storeScale (factor); });
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 1200);

    addAndMakeVisible (*resizer);
    resizer->setAlwaysOnTop (true);
    resizer->setBounds (getWidth() - 20, getHeight() - 20, 20, 20);

    checkForUpdates (true);
}

MultiPitchShifterAudioProcessorEditor::~MultiPitchShifterAudioProcessorEditor()
{
    // A request still waiting for the service ends now, so that the checker's worker stops
    // at once when the checker goes below; its result is never presented.
    versionChecker.cancel();

    resizer.reset();
    setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    stopTimer();

    // Its destructor runs the on-close function, which clears the pointer.
    delete aboutWindow;
    aboutWindow = nullptr;
}

void MultiPitchShifterAudioProcessorEditor::paint (juce::Graphics&)
{
    // The toolbar and the scaled panel cover the whole window.
}

void MultiPitchShifterAudioProcessorEditor::resized()
{
    // A new desktop scale (from this or another editor in the host) reaches every window;
    // each then insists on its own logical size again.
    const auto b = panelBounds (mainPanel);
    const auto g = juce::Desktop::getInstance().getGlobalScaleFactor();

    if (g == scale)
        return;

    scale = g;
    setSize (b.getWidth(), b.getHeight() + toolBarHeight);
}

void MultiPitchShifterAudioProcessorEditor::timerCallback()
{
    // Plain reads of what the audio thread last published: a block old is as good as new.
    mainPanel.setLevels (processor.getInputLevelLeft(), processor.getInputLevelRight(),
                         processor.getOutputLevelLeft(), processor.getOutputLevelRight());

    // Ten times a second is soon enough for windows left over a hidden editor.
    if (--windowCheckCountdown <= 0)
    {
        windowCheckCountdown = 3;
        checkWindowShown();
    }
}

void MultiPitchShifterAudioProcessorEditor::checkWindowShown()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return;

    // A host that hides its window unmaps it (or the window the editor lives in); the editor
    // stays. What it opened would be left on the screen over the host.
    const bool viewable = HostKeyboard::isWindowViewable (*this);
    if (windowWasViewable && ! viewable)
        closeTransientWindows();
    windowWasViewable = viewable;

    // A window of the host's (a new one after the view was attached again) hears no keys until
    // the user is about to type.
    if (viewable && peer->getNativeHandle() != keysWindow)
    {
        keysWindow = peer->getNativeHandle();
        HostKeyboard::listenToKeys (*this, false);
    }
}

void MultiPitchShifterAudioProcessorEditor::closeTransientWindows()
{
    toolbar.closeTransientWindows();

    // Its destructor runs the on-close function, which clears the pointer.
    delete aboutWindow;
    aboutWindow = nullptr;

    messageBox.close();
    hostKeyboard.giveBack (*this);
}

std::function<void (int)> MultiPitchShifterAudioProcessorEditor::giveKeyboardBackWhenDismissed (std::function<void (int)> onResult)
{
    hostKeyboard.remember (*this);
    return [safeThis = juce::Component::SafePointer<MultiPitchShifterAudioProcessorEditor> (this),
            onResult = std::move (onResult)] (int result)
    {
        if (onResult)
            onResult (result);
        if (safeThis != nullptr)
            safeThis->hostKeyboard.giveBackLater (*safeThis);
    };
}

void MultiPitchShifterAudioProcessorEditor::showAboutWindow()
{
    if (aboutWindow != nullptr)
        return;

    // The window answers Return and takes the keyboard when clicked; once it has gone, the
    // keyboard goes back to the host.
    hostKeyboard.remember (*this);
    aboutWindow = new AboutWindow ([this]
    {
        aboutWindow = nullptr;
        hostKeyboard.giveBackLater (*this);
    });
    aboutWindow->showCentredOn (*this);
}

void MultiPitchShifterAudioProcessorEditor::checkForUpdates (bool automatic)
{
    if (automatic && ! processor.getSharedData().mayCheckNow())
        return;

    toolbar.setCheckingForUpdates (true);
    versionChecker.checkForLatestVersion ([this, automatic] (VersionChecking::VersionResult result)
                                          {
                                              auto copy = result;
                                              checkForUpdatesCallback (copy, automatic);
                                          });
}

void MultiPitchShifterAudioProcessorEditor::checkForUpdatesCallback (VersionChecking::VersionResult& result, bool automatic)
{
    // The download address comes from the web service's reply: it is opened only when it is a
    // plain web address, and never through a shell. One the opener would refuse counts as no
    // address, so no button offers what could not open.
    const auto downloadUrl = isWebAddress (result.downloadUrl) ? result.downloadUrl : juce::String();

    if (automatic)
    {
        if (result.succeeded && downloadUrl.isNotEmpty())
            toolbar.showUpdateButton (result.message, [this, downloadUrl]
                                      {
                                          openWebAddress (downloadUrl);
                                          toolbar.hideUpdateButton();
                                      });
    }
    else if (! result.succeeded)
    {
        messageBox = juce::AlertWindow::showScopedAsync (
            juce::MessageBoxOptions::makeOptionsOk (juce::MessageBoxIconType::WarningIcon, juce::translate ("Error"),
                                                    result.message, {}, this),
            giveKeyboardBackWhenDismissed());
    }
    else if (result.isLatest || downloadUrl.isEmpty())
    {
        messageBox = juce::AlertWindow::showScopedAsync (
            juce::MessageBoxOptions::makeOptionsOk (juce::MessageBoxIconType::InfoIcon, juce::translate ("Check for updates"),
                                                    result.message, {}, this),
            giveKeyboardBackWhenDismissed());
    }
    else
    {
        messageBox = juce::AlertWindow::showScopedAsync (
            juce::MessageBoxOptions::makeOptionsOkCancel (juce::MessageBoxIconType::InfoIcon,
                                                          juce::translate ("Check for updates"), result.message,
                                                          "Download", "Ok", this),
            giveKeyboardBackWhenDismissed ([downloadUrl] (int choice)
            {
                if (choice == 1)
                    openWebAddress (downloadUrl);
            }));
    }

    toolbar.setCheckingForUpdates (false);
}

void MultiPitchShifterAudioProcessorEditor::storeScale (float newScale)
{
    if (auto* settings = processor.getSettings())
        settings->setValue (scaleKey, juce::var ((double) newScale));
}
