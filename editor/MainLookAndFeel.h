/*
 * Declares a LookAndFeel_V4 subclass that replaces the drawing of text buttons, alert windows,
 * text editors, bubbles, popup menus, tooltips and the corner resizer, and fixes the slider popup
 * font. Every behaviour it does not override stays as in V4.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look-and-feel, also the process-wide default while an editor exists, so that
// alert windows, menus, tooltips and bubbles outside the editor's tree look the same. Every
// colour comes from the Palette directly; a component's own colour ids do not change it.
class MainLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Sets the text-button, combo-box outline, text-editor and label colour ids from the Palette.
    MainLookAndFeel();
    ~MainLookAndFeel() override;

    // Draws the background of every button type, not only text buttons. The passed colour and the
    // down state are ignored.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Returns a LookAndFeel_V2 alert window, which drawAlertBox then paints.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    // A fixed 30 px. drawAlertBox also uses half of it as the icon and text offset from the top.
    int getAlertWindowButtonHeight() override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    // Caps the font the same way drawPopupMenuItem does, so measured items match drawn ones.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    juce::Font getSliderPopupFont (juce::Slider&) override;

    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The mouse-over and dragging flags are ignored; the resizer looks the same in every state.
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainLookAndFeel)
};
