#pragma once

// The panels' caption and background images: embedded PNGs through the image cache, so every
// panel and editor shares one decoded copy.

#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"

#define MORVALENT_IMAGE(name) juce::ImageCache::getFromMemory (BinaryData::name, BinaryData::name##Size)

namespace PanelImages
{
inline void placeImage (juce::ImageComponent& component, const juce::Image& image)
{
    component.setImage (image, juce::RectanglePlacement::centred);
}

// The component at the origin, as large as its image; the panel moves it into place afterwards.
inline void sizeToImage (juce::ImageComponent& component)
{
    const auto image = component.getImage();
    component.setBounds (0, 0, image.getWidth(), image.getHeight());
}
} // namespace PanelImages
