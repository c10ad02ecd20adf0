#pragma once

// Keys as the X server delivers them. JUCE learns whether a key is down only from the
// server's events, so a button's keyboard shortcut can only be pressed this way. Kept apart
// because Xlib's macros clash with JUCE's names (KeyPress).
namespace XKeyInput
{
// Presses and releases Return on the given X window (a peer's native handle); false without
// a display.
bool sendReturn (unsigned long window);
} // namespace XKeyInput
