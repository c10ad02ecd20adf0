#include "PluginEditor.h"

#include "../engine/MultiPitchShifterAudioProcessor.h"
#include "../storage/SettingsFile.h"

#include <cmath>
#include <cstdlib>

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
    // desktop a scale of zero, a negative one or one too large to fit any screen.
    const auto text = settings->getValue (scaleKey).trim();
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);

    if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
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
    resizer.reset();
    setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    stopTimer();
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
}

void MultiPitchShifterAudioProcessorEditor::showAboutWindow()
{
    // Not built yet: the About window comes with the next editor work. The menu item does
    // nothing until then.
}

void MultiPitchShifterAudioProcessorEditor::checkForUpdates (bool automatic)
{
    // Not built yet: neither the automatic check at opening nor the one the menu asks for
    // runs until the editor's update check is built.
    juce::ignoreUnused (automatic);
}

void MultiPitchShifterAudioProcessorEditor::storeScale (float newScale)
{
    if (auto* settings = processor.getSettings())
        settings->setValue (scaleKey, juce::var ((double) newScale));
}
