/*
 * The editor's colours as named inline constants, so each colour is one object shared by every
 * file that includes this header. Colours that share a value are still separate constants, and
 * changing one leaves the others as they are.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's whole colour scheme: every self-drawn widget and the look-and-feel read these
// by name. All are opaque; several share a value but each keeps its own role.
namespace Palette
{
inline const juce::Colour background { 0xff080808 };
inline const juce::Colour button { 0xff00427e };
inline const juce::Colour buttonText { 0xfffefefe };
inline const juce::Colour highlight { 0xff282828 };
inline const juce::Colour buttonOver { 0xff0882d0 };
inline const juce::Colour outline { 0xff1d1d1d };
inline const juce::Colour text { 0xfff0f0f0 };
inline const juce::Colour menuText { 0xffb0b0b0 };
inline const juce::Colour presetButton { 0xff121212 };
// Holds the same value as accent and textEditorFocus.
inline const juce::Colour presetTextOver { 0xffffa500 };
inline const juce::Colour presetText { 0xffbf9c28 };
inline const juce::Colour icon { 0xffa0a0a0 };
inline const juce::Colour iconOver { 0xffeeeeee };
inline const juce::Colour accent { 0xffffa500 };
inline const juce::Colour iconActive { 0xff46ca36 };
inline const juce::Colour textEditorBackground { 0xff050505 };
// Holds the same value as bubbleOutline and tooltipOutline.
inline const juce::Colour textEditorOutline { 0xff444444 };
inline const juce::Colour textEditorFocus { 0xffffa500 };
inline const juce::Colour textEditorText { 0xffdddddd };
inline const juce::Colour textEditorHighlightedText { 0xffeeeeee };
inline const juce::Colour textEditorHighlight { 0xff7f5200 };
inline const juce::Colour spare { 0xff3785b4 };
inline const juce::Colour bubbleBackground { 0xff111111 };
inline const juce::Colour bubbleOutline { 0xff444444 };
inline const juce::Colour bubbleText { 0xffdddddd };
inline const juce::Colour windowBackground { 0xff121212 };
inline const juce::Colour warningIcon { 0xffffba0f };
inline const juce::Colour infoIcon { 0xff14abf6 };
// This is the one light fill in the list, so tooltipText below holds a dark value to stay readable
// on it.
inline const juce::Colour tooltipBackground { 0xfffeffcd };
inline const juce::Colour tooltipOutline { 0xff444444 };
inline const juce::Colour tooltipText { 0xff111111 };
inline const juce::Colour windowOutline { 0xffe3e3cf };
} // namespace Palette
