#pragma once

// What the host tests ask the X server about top-level windows (the plug-in's menus and its
// About window appear as top-level windows of their own) and about what the screen shows.

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The screen's pixels in an area, as the X server shows them.
inline juce::Image screenPixels (Display* display, juce::Rectangle<int> area)
{
    juce::Image result (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
    if (XImage* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                               (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x0 = 0; x0 < area.getWidth(); ++x0)
            {
                const auto p = XGetPixel (x, x0, y);
                result.setPixelAt (x0, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                        (juce::uint8) (p & 0xff)));
            }
        XDestroyImage (x);
    }
    return result;
}
} // namespace XTopLevels
