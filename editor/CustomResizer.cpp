#include "CustomResizer.h"

#include <cmath>

CustomResizer::CustomResizer (juce::Component* targetComponent, std::function<void (float)> resizeEnd)
    : onResizeEnd (std::move (resizeEnd)), target (targetComponent)
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
}

CustomResizer::~CustomResizer() = default;

void CustomResizer::paint (juce::Graphics& g)
{
    getLookAndFeel().drawCornerResizer (g, getWidth(), getHeight(), isMouseOverOrDragging(), isMouseButtonDown());
}

void CustomResizer::mouseDown (const juce::MouseEvent&)
{
    if (auto* t = target.getComponent())
    {
        startScale = juce::Desktop::getInstance().getGlobalScaleFactor();
        startBounds = t->getBounds();
    }
}

void CustomResizer::mouseDrag (const juce::MouseEvent& e)
{
    if (target == nullptr)
        return;

    const float s = juce::Desktop::getInstance().getGlobalScaleFactor();
    const float w = (float) startBounds.getWidth();
    const float h = (float) startBounds.getHeight();

    // A target that had no size at the press gives no ratio to follow.
    if (w <= 0.0f || h <= 0.0f)
        return;

    // The size the target would have in physical pixels if it followed the pointer, over its
    // unscaled size: the scale at which it would. The smaller ratio keeps it inside the pointer.
    const float rx = std::fma (s, (float) e.getDistanceFromDragStartX(), w * startScale) / w;
    const float ry = std::fma (s, (float) e.getDistanceFromDragStartY(), h * startScale) / h;
    float newScale = ry < rx ? ry : rx;

    if (! (newScale >= minimumScale)) // NaN too
        newScale = minimumScale;
    else if (newScale > maximumScale)
        newScale = maximumScale;

    juce::Desktop::getInstance().setGlobalScaleFactor (newScale);
}

void CustomResizer::mouseUp (const juce::MouseEvent&)
{
    if (onResizeEnd)
        onResizeEnd (juce::Desktop::getInstance().getGlobalScaleFactor());
}
