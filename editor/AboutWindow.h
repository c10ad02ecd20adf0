#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The small "About" window: product logo, name and version, the maker's logo as a button to
// the maker's site, a copyright notice and "Ok". A borderless desktop window of its own, not a
// child of the editor; it deletes itself when closed ("Ok", Return or the window manager),
// and tells its opener through the on-close function.
class AboutWindow : public juce::TopLevelWindow
{
public:
    static constexpr int windowWidth = 440;
    static constexpr int windowHeight = 340;

    // Builds the whole window off the desktop (showCentredOn puts it there): JUCE makes a
    // component's X window at the screen's top-left corner when it goes on the desktop, and
    // makes it anew when a window on the desktop is set always on top.
    explicit AboutWindow (std::function<void()> onClose);
    ~AboutWindow() override;

    // Centres the window on the component, puts it on the desktop and shows it. The X server
    // and the window manager hear of one window, at its place from the start, and the program
    // gives no other place once it is shown: JUCE's X11 windows send their place again at their
    // first paint, taken from what the component then holds, which may be a place read back
    // while a window manager was still framing the window in the screen's corner. So the
    // window paints once before it is shown.
    void showCentredOn (juce::Component& component);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void userTriedToCloseWindow() override;
    // The scale the window opened with: a later change of the editor's scale leaves it as it is.
    float getDesktopScaleFactor() const override;
    void paint (juce::Graphics& g) override;
    int getDesktopWindowStyleFlags() const override;

    // "Morvalent v1.0.1" and two empty lines, so that the name stands above the label's centre.
    static juce::String nameText();
    static juce::String noticeText();

    // For tests.
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::ImageButton& getWebsiteButton() noexcept { return websiteButton; }
    juce::ImageComponent& getProductLogo() noexcept { return productLogo; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::Label& getNoticeLabel() noexcept { return noticeLabel; }

private:
    void onAboutOkClicked();
    void onAboutLogoClicked();

    juce::Label nameLabel;
    juce::Label noticeLabel;
    juce::ImageComponent productLogo;
    juce::ImageButton websiteButton;
    juce::TextButton okButton { "Ok" };
    juce::ComponentDragger dragger;
    std::function<void()> onClose;
    float openingScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
