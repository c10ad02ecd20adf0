/*
 * Builds the About window and manages its lifetime. The constructor lays every child out in fixed
 * window coordinates, stacking upward from the "Ok" button at the bottom: the maker's logo sits
 * above it, the notice above that, and the name label fills what is left under the product logo.
 * showCentredOn then places the window on the desktop. Every way of closing ends in delete this,
 * and the destructor calls the on-close function, so the opener hears of each close.
 */
#include "AboutWindow.h"

#include "DesktopOpener.h"
#include "Palette.h"

#include "../online/ProductInfo.h"

#include "BinaryData.h"

AboutWindow::AboutWindow (std::function<void()> closeFunction)
    : juce::TopLevelWindow ("About", false), onClose (std::move (closeFunction))
{
    setSize (windowWidth, windowHeight);
    setAlwaysOnTop (true);
    // Kept so that getDesktopScaleFactor keeps returning the opening scale when the global scale
    // changes later.
    openingScale = juce::Desktop::getInstance().getGlobalScaleFactor();

    auto& lf = getLookAndFeel();

    okButton.setWantsKeyboardFocus (true);
    okButton.setExplicitFocusOrder (1);
    okButton.setMouseClickGrabsKeyboardFocus (false);
    okButton.setCommandToTrigger (nullptr, 1, false);
    // Return presses the button like a click, so the keyboard path also ends in onAboutOkClicked.
    okButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    okButton.onClick = [this] { onAboutOkClicked(); };

    const int h = lf.getAlertWindowButtonHeight();
    const int w = lf.getTextButtonWidthToFitText (okButton, h);
    // Centred across the window, with its top one and a half button heights above the bottom edge:
    // with h = 28 the top is at 340 - 42 = 298, leaving 14 pixels under the button.
    okButton.setBounds (windowWidth / 2 - w / 2, windowHeight - (3 * h) / 2, w, h);
    addAndMakeVisible (okButton);

    const auto logo = juce::ImageCache::getFromMemory (BinaryData::morvalent_logo_png, BinaryData::morvalent_logo_pngSize);
    productLogo.setImage (logo);
    // Drawn at two thirds of the image's size; the left edge is half the width minus a third of
    // the image width, which centres the shrunken logo.
    productLogo.setBounds (windowWidth / 2 - (2 * logo.getWidth()) / 6, 20, (2 * logo.getWidth()) / 3, (2 * logo.getHeight()) / 3);
    addAndMakeVisible (productLogo);

    // The overlay colours paint the logo's opaque pixels: white, blue under the mouse, orange
    // while pressed.
    const auto makerLogo = juce::ImageCache::getFromMemory (BinaryData::logo192_png, BinaryData::logo192_pngSize);
    websiteButton.setImages (false, true, true,
                             makerLogo, 1.0f, juce::Colours::white,
                             makerLogo, 1.0f, Palette::buttonOver,
                             makerLogo, 1.0f, Palette::accent, 0.0f);
    // Half the image's size, centred, with its top its own half height plus 20 pixels above the
    // button's top.
    websiteButton.setBounds (windowWidth / 2 - makerLogo.getWidth() / 4,
                             okButton.getY() - 2 * (makerLogo.getHeight() / 4) - 20,
                             makerLogo.getWidth() / 2, makerLogo.getHeight() / 2);
    websiteButton.onClick = [this] { onAboutLogoClicked(); };
    addAndMakeVisible (websiteButton);

    noticeLabel.setText (noticeText(), juce::dontSendNotification);
    const int lh = juce::roundToInt (noticeLabel.getFont().getHeight() * 1.2f);
    // One line of 1.2 font heights across the window less 10 pixels each side, ending about 4
    // pixels above the maker's logo.
    noticeLabel.setBounds (windowWidth / 2 - (windowWidth - 20) / 2, websiteButton.getY() - 2 * (lh / 2) - 4,
                           windowWidth - 20, lh);
    noticeLabel.setJustificationType (juce::Justification::centredBottom);
    noticeLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (noticeLabel);

    nameLabel.setText (nameText(), juce::dontSendNotification);
    auto nameArea = getLocalBounds().reduced (20);
    nameArea.removeFromTop (productLogo.getHeight());
    // What remains between the product logo and the two buttons, inside a 20-pixel margin.
    nameArea.removeFromBottom (websiteButton.getHeight() + okButton.getHeight() + 20);
    nameLabel.setBounds (nameArea);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);
}

void AboutWindow::showCentredOn (juce::Component& component)
{
    centreAroundComponent (&component, getWidth(), getHeight());
    addToDesktop();

    // With no peer the forced paint is skipped and the window is still shown.
    if (auto* peer = getPeer())
    {
        peer->repaint (getLocalBounds());
        peer->performAnyPendingRepaintsNow();
    }

    setVisible (true);
}

AboutWindow::~AboutWindow()
{
    // An empty function is allowed and is skipped.
    if (onClose != nullptr)
        onClose();
}

juce::String AboutWindow::nameText()
{
    return productName() + " v" + versionString() + "\n\n";
}

juce::String AboutWindow::noticeText()
{
    return juce::String (juce::CharPointer_UTF8 ("Copyright \xc2\xa9 2026 ")) + ProductInfo::makerName() + ". All rights reserved.";
}

void AboutWindow::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void AboutWindow::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, nullptr);
}

void AboutWindow::userTriedToCloseWindow()
{
    // The destructor runs onClose; no member may be touched after this line.
    delete this;
}

float AboutWindow::getDesktopScaleFactor() const
{
    return openingScale;
}

void AboutWindow::paint (juce::Graphics& g)
{
    g.fillAll (Palette::windowBackground);
    g.setColour (Palette::windowOutline);
    g.drawRoundedRectangle (getLocalBounds().reduced (5).toFloat(), 12.0f, 1.0f);
}

int AboutWindow::getDesktopWindowStyleFlags() const
{
    return juce::TopLevelWindow::getDesktopWindowStyleFlags() | juce::ComponentPeer::windowHasDropShadow;
}

void AboutWindow::onAboutOkClicked()
{
    delete this;
}

void AboutWindow::onAboutLogoClicked()
{
    // The maker's address goes to the desktop's opener as one argument, never through a shell.
    openWebAddress (websiteUrl());
}
