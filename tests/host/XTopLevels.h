#pragma once

// What the host tests ask the X server about top-level windows: the plug-in's menus and its
// About window appear as top-level windows of their own.

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>

#include <set>

namespace XTopLevels
{
// The top-level windows on the screen (mapped and viewable), but the one given.
inline std::set<Window> mapped (Display* display, Window except = 0)
{
    std::set<Window> result;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return result;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (children[i] != except && XGetWindowAttributes (display, children[i], &attributes)
            && attributes.map_state == IsViewable)
            result.insert (children[i]);
    }
    if (children != nullptr)
        XFree (children);
    return result;
}

// Where a top-level window lies on the screen; empty when it has gone.
inline juce::Rectangle<int> bounds (Display* display, Window window)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return {};
    return { attributes.x, attributes.y, attributes.width, attributes.height };
}
} // namespace XTopLevels
