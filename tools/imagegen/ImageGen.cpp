// Draws every editor image of Morvalent and writes them as PNG files, plus two preview
// pictures (the assembled panel at full and at editor scale, and a contact sheet).
//
//   MorvalentImageGen <images folder> [<preview folder>]
//
// One look throughout: a dark charcoal panel with recessed module frames, black knurled knobs
// with spun-metal caps and an orange pointer, light condensed captions, orange accents, red
// seven-segment digits. Everything is drawn with vectors at the final pixel size; the only
// outside input is the DejaVu font family of a stock Debian system, read from its files so the
// result does not depend on font matching.

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <map>

using namespace juce;

namespace
{
// ---------------------------------------------------------------------------------------
// Colours of the look.
namespace Ink
{
// Opaque ARGB values; panelTop and panelBottom are the two ends of the faceplate's vertical
// gradient in panelBackground.
const Colour panelTop { 0xff26282c };
const Colour panelBottom { 0xff18191c };
const Colour recess { 0xff141517 };
const Colour recessEdgeDark { 0xff08090a };
const Colour recessEdgeLight { 0xff3a3d42 };
// caption is the default colour of every caption image, while captionDim serves the unit texts,
// the logo subtitle and secondary panel text.
const Colour caption { 0xffe6e6e4 };
const Colour captionDim { 0xff9c9fa4 };
// The one accent of the look: knob pointers, lit switch lamps, the meter's second light and the
// logo's waves.
const Colour accent { 0xffffa500 };
const Colour accentSoft { 0xfff0a030 };
const Colour tickMinor { 0xff7d8187 };
const Colour tickMajor { 0xffd6d8dc };
const Colour scaleText { 0xffc4c6ca };
// Used solid for the segment fill and at 22 % alpha for the glow stroke under it.
const Colour digitRed { 0xffff3322 };
} // namespace Ink

// Single-precision pi, used for every angle in this file.
constexpr float pi = MathConstants<float>::pi;

// The knob's travel: the default rotary arc of JUCE's slider, 1.2 pi to 2.8 pi clockwise
// from twelve o'clock, that is -144 to +144 degrees around the top.
constexpr float arcStart = -0.8f * pi;
constexpr float arcEnd = 0.8f * pi;

// Maps a proportion linearly onto the arc without clamping: 0 gives -0.8 pi, 0.5 gives 0 (straight
// up), 1 gives +0.8 pi.
float angleFor (double proportion) { return arcStart + (arcEnd - arcStart) * (float) proportion; }

// Angles run clockwise from twelve o'clock and y grows downwards, hence the minus cosine: angle 0
// lands straight above the centre, pi/2 to its right.
Point<float> polar (Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// ---------------------------------------------------------------------------------------
// Fonts, straight from the files of the DejaVu family.
Typeface::Ptr loadFace (const String& fileName)
{
    // The two common install folders are tried in order, and the first file that exists and loads
    // is used.
    for (auto dir : { "/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/" })
    {
        File file (String (dir) + fileName);
        MemoryBlock data;
        if (file.existsAsFile() && file.loadFileAsData (data))
            return Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }
    // Without the face no caption, scale or logo can be drawn, so the program stops with status 1.
    std::cerr << "missing font " << fileName << " (Debian package fonts-dejavu-core)" << std::endl;
    std::exit (1);
}

Typeface::Ptr& condensedBold()
{
    // A function-local static, so the file is read once on first use and shared afterwards; the
    // first use happens inside the image makers, after main has set up the JUCE runtime.
    static Typeface::Ptr face = loadFace ("DejaVuSansCondensed-Bold.ttf");
    return face;
}

Typeface::Ptr& sansBold()
{
    static Typeface::Ptr face = loadFace ("DejaVuSans-Bold.ttf");
    return face;
}

// DejaVu's capital letters are 0.626 of the font height.
Font fontWithCapHeight (Typeface::Ptr face, float capHeight, float tracking = 0.0f, float horizontalScale = 1.0f)
{
    // Font height is the cap height divided by 0.626: a cap height of 11 px gives a height of
    // about 17.57 px. Tracking goes in as the kerning factor, and the horizontal scale squeezes
    // the glyphs.
    return Font (FontOptions (face).withHeight (capHeight / 0.626f).withKerningFactor (tracking).withHorizontalScale (horizontalScale));
}

Path textPath (const String& text, const Font& font)
{
    // The text is laid out on a baseline at y 0, so capitals have negative y; callers measure the
    // ink bounds of this path instead of relying on font metrics.
    GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    Path path;
    glyphs.createPath (path);
    return path;
}

// Fills the text's ink centred on a point; the offset is whole pixels when snap is set, so the
// flat tops and baselines of capitals land on pixel edges.
void drawTextCentred (Graphics& g, const String& text, const Font& font, Point<float> centre, Colour colour, bool snap = true)
{
    auto path = textPath (text, font);
    const auto ink = path.getBounds();
    auto dx = centre.x - ink.getCentreX();
    auto dy = centre.y - ink.getCentreY();
    if (snap)
    {
        // Only the ink's left and top edges are rounded. For example, with the ink starting at x
        // 0.3 and dx 10.4, the edge lands at 10.7, rounds to 11, and dx becomes 10.7.
        dx = std::round (dx + ink.getX()) - ink.getX();
        dy = std::round (dy + ink.getY()) - ink.getY();
    }
    g.setColour (colour);
    g.fillPath (path, AffineTransform::translation (dx, dy));
}

// Text whose capitals sit between top and top + cap height, centred horizontally.
void drawCapsLine (Graphics& g, const String& text, const Font& font, float centreX, float top, Colour colour)
{
    auto path = textPath (text, font);
    // The top of an "H" gives the cap line, so dy puts the capitals' top exactly on top; every
    // caller here passes a whole-pixel top.
    const auto ink = textPath ("H", font).getBounds(); // cap line and baseline of the font
    const auto width = path.getBounds();
    // Horizontally the text is centred on centreX, and the left ink edge is rounded to a whole
    // pixel, as drawTextCentred does.
    const auto dx = std::round (centreX - width.getCentreX() + width.getX()) - width.getX();
    const auto dy = top - ink.getY();
    g.setColour (colour);
    g.fillPath (path, AffineTransform::translation (dx, dy));
}

// The largest font up to the given cap height whose line of text fits the width.
Font fittedFont (Typeface::Ptr face, const String& text, float maxCapHeight, float tracking, float maxWidth)
{
    // The cap height shrinks in 0.25 px steps until the text fits maxWidth. It stops at 4 px even
    // if the text is still too wide, so the loop always ends.
    auto cap = maxCapHeight;
    auto font = fontWithCapHeight (face, cap, tracking);
    while (cap > 4.0f && textPath (text, font).getBounds().getWidth() > maxWidth)
        font = fontWithCapHeight (face, cap -= 0.25f, tracking);
    return font;
}

// The image starts fully transparent, so anything not drawn stays clear in the PNG.
Image newImage (int width, int height) { return Image (Image::ARGB, width, height, true); }

// ---------------------------------------------------------------------------------------
// Captions: the control's name in light condensed capitals, one or two lines.
Image caption (int width, int height, StringArray lines, Colour colour = Ink::caption)
{
    auto image = newImage (width, height);
    Graphics g (image);
    const auto count = lines.size();
    // Cap height and line pitch per image height: 18, 16 and 12 px one line, 24 px two lines.
    const float cap = count == 1 ? (height >= 18 ? 11.0f : height >= 16 ? 10.0f : 8.0f) : 8.0f;
    const float pitch = count == 1 ? 0.0f : 12.0f;
    // Centres the block of lines vertically. A 24 px two-line image gives (24 - 20) / 2 = 2, so
    // the lines sit at 2 and 14; an 18 px one-line image gives floor(7) * 0.5 = 3.5, rounded to 4
    // below.
    const float firstTop = std::floor ((float) height - (cap + pitch * (float) (count - 1))) * 0.5f;
    for (int i = 0; i < count; ++i)
    {
        auto font = fontWithCapHeight (condensedBold(), cap, 0.08f);
        // Squeeze a line that would not fit.
        const auto natural = textPath (lines[i], font).getBounds().getWidth();
        // The limit leaves one pixel of margin in the image width.
        if (natural > (float) width - 1.0f)
            font = fontWithCapHeight (condensedBold(), cap, 0.02f, ((float) width - 1.0f) / natural * 0.97f);
        drawCapsLine (g, lines[i], font, (float) width * 0.5f, std::round (firstTop + pitch * (float) i), colour);
    }
    return image;
}

// ---------------------------------------------------------------------------------------
// Knob film strips: 128 frames, frame 0 at the start of the arc, frame 127 at its end.
void drawKnob (Graphics& g, float size, float angle)
{
    // The 2 px margin inside the frame leaves room for the outline and antialiasing; sizes above
    // 80 (the 96 px strip) get the finer detail of a big knob.
    const Point<float> c (size * 0.5f, size * 0.5f);
    const float radius = size * 0.5f - 2.0f;
    const bool big = size > 80.0f;

    // Skirt: black, knurled, lit from the top left.
    Path skirt;
    skirt.addEllipse (c.x - radius, c.y - radius, radius * 2, radius * 2);
    // The gradient runs from the lit top left to a dark lower right, matching the light direction
    // used throughout the knob.
    g.setGradientFill (ColourGradient (Colour (0xff34363a), c.x - radius, c.y - radius, Colour (0xff0c0d0e), c.x + radius * 0.8f, c.y + radius, false));
    g.fillPath (skirt);

    // The grooves are placed relative to angle, so the knurling turns with the pointer from frame
    // to frame.
    const int grooves = big ? 60 : 44;
    for (int i = 0; i < grooves; ++i)
    {
        const float a = angle + 2.0f * pi * (float) i / (float) grooves;
        // A groove is darker; its lit flank catches the light only where it faces up-left.
        const float facing = 0.5f + 0.5f * std::cos (a + pi * 0.25f);
        g.setColour (Colours::black.withAlpha (0.55f));
        g.drawLine (Line<float> (polar (c, radius * 0.80f, a), polar (c, radius - 0.3f, a)), big ? 1.2f : 1.0f);
        g.setColour (Colours::white.withAlpha (0.05f + 0.12f * facing));
        // The lit flank sits half a groove spacing after each dark groove.
        const float b = a + pi / (float) grooves;
        g.drawLine (Line<float> (polar (c, radius * 0.80f, b), polar (c, radius - 0.6f, b)), 0.7f);
    }
    g.setColour (Colours::black.withAlpha (0.9f));
    // A dark outline, inset half a pixel so the 1 px stroke stays inside the skirt.
    g.drawEllipse (c.x - radius + 0.5f, c.y - radius + 0.5f, radius * 2 - 1.0f, radius * 2 - 1.0f, 1.0f);

    // Cap: spun metal. The reflection bands belong to the light, not to the knob, so they do
    // not turn with it.
    const float capRadius = radius * 0.74f;
    Path cap;
    cap.addEllipse (c.x - capRadius, c.y - capRadius, capRadius * 2, capRadius * 2);
    g.setColour (Colours::black.withAlpha (0.6f));
    g.drawEllipse (c.x - capRadius - 0.5f, c.y - capRadius - 0.5f, capRadius * 2 + 1.0f, capRadius * 2 + 1.0f, 1.5f);
    g.setGradientFill (ColourGradient (Colour (0xff5a5e64), c.x - capRadius, c.y - capRadius, Colour (0xff1f2124), c.x + capRadius, c.y + capRadius, false));
    g.fillPath (cap);
    {
        // The saved state restores the clip after this block, so the rim and pointer drawn later
        // are not confined to the cap.
        Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (cap);
        const int wedges = 180;
        for (int i = 0; i < wedges; ++i)
        {
            const float a0 = 2.0f * pi * (float) i / (float) wedges;
            const float a1 = 2.0f * pi * (float) (i + 1) / (float) wedges;
            // cos(2(a + pi/4)) peaks at -pi/4 and 3pi/4, giving two opposite bright bands; cubing
            // narrows them. The knob angle is not part of this sum, so the bands stay fixed as the
            // knob turns.
            const float band = std::pow (0.5f + 0.5f * std::cos (2.0f * (a0 + pi * 0.25f)), 3.0f);
            Path wedge;
            wedge.startNewSubPath (c);
            // The wedges reach one pixel past the cap so the clip, not the wedge edge, forms the
            // cap's rim.
            wedge.lineTo (polar (c, capRadius + 1.0f, a0));
            wedge.lineTo (polar (c, capRadius + 1.0f, a1));
            wedge.closeSubPath();
            g.setColour (Colours::white.withAlpha (0.10f * band));
            g.fillPath (wedge);
        }
        // Fine concentric turning marks.
        for (float r = 1.5f; r < capRadius; r += 1.5f)
        {
            // 5 % black circles every 1.5 px out to the cap's edge.
            g.setColour (Colours::black.withAlpha (0.05f));
            g.drawEllipse (c.x - r, c.y - r, r * 2, r * 2, 0.5f);
        }
    }
    // A light rim ring on the cap, inset half a pixel like the skirt outline.
    g.setColour (Colours::white.withAlpha (0.18f));
    g.drawEllipse (c.x - capRadius + 0.5f, c.y - capRadius + 0.5f, capRadius * 2 - 1.0f, capRadius * 2 - 1.0f, 0.8f);

    // Pointer: an orange line inlaid from the cap to the rim.
    const float width = big ? 3.6f : 2.8f;
    // The pointer runs from 34 % of the radius to 1.5 px short of the rim. It is drawn three
    // times: a wider dark underlay, the orange line, then a thin highlight.
    const Line<float> pointer (polar (c, radius * 0.34f, angle), polar (c, radius - 1.5f, angle));
    g.setColour (Colours::black.withAlpha (0.7f));
    g.drawLine (pointer, width + 1.6f);
    g.setColour (Ink::accent);
    g.drawLine (pointer, width);
    g.setColour (Colours::white.withAlpha (0.35f));
    g.drawLine (Line<float> (polar (c, radius * 0.36f, angle), polar (c, radius - 2.5f, angle)), width * 0.3f);
}

Image knobStrip (int size)
{
    // Frames are stacked vertically, frame n occupying rows n * size to n * size + size - 1; the
    // 96 px strip is 12288 px tall.
    auto image = newImage (size, size * 128);
    Graphics g (image);
    for (int frame = 0; frame < 128; ++frame)
    {
        Graphics::ScopedSaveState state (g);
        // Each frame is clipped to its own cell, and the translation moves the origin there, so
        // drawKnob can work in 0 to size coordinates.
        g.reduceClipRegion (0, frame * size, size, size);
        g.addTransform (AffineTransform::translation (0.0f, (float) (frame * size)));
        // Dividing by 127 maps frame 0 to the arc's start and frame 127 to its end; frame 64 gets
        // 0.504.
        drawKnob (g, (float) size, angleFor (frame / 127.0));
    }
    return image;
}

// The knob's shadow: it shares the knob's top-left corner and falls down and to the right.
Image knobShadow (int knobSize, int imageSize)
{
    auto image = newImage (imageSize, imageSize);
    // The radius matches drawKnob's. The centre is pushed down and right by 7 % of the knob size,
    // 1.4 times as far downwards: for 96 px, offset 6.72 and centre (54.72, 57.41).
    const float radius = (float) knobSize * 0.5f - 2.0f;
    const float offset = (float) knobSize * 0.07f;
    const Point<float> c ((float) knobSize * 0.5f + offset, (float) knobSize * 0.5f + offset * 1.4f);
    // The fade length takes 90 % of the extra image size: (120 - 96) * 0.9 = 21.6 px for the big
    // knob.
    const float spread = (float) (imageSize - knobSize) * 0.9f;
    Image::BitmapData pixels (image, Image::BitmapData::writeOnly);
    for (int y = 0; y < imageSize; ++y)
        for (int x = 0; x < imageSize; ++x)
        {
            // The distance is taken from a circle 3 px inside the knob's edge; pixels inside it
            // give a negative d, which clamps t to 1.
            const float d = Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (c) - (radius - 3.0f);
            const float t = jlimit (0.0f, 1.0f, 1.0f - d / spread);
            // A smoothstep of t, scaled to a maximum alpha of 0.62, so the shadow fades without a
            // visible edge.
            const float alpha = 0.62f * t * t * (3.0f - 2.0f * t);
            // Every pixel is written, so writeOnly access is enough.
            pixels.setPixelColour (x, y, Colours::black.withAlpha (alpha));
        }
    return image;
}

// ---------------------------------------------------------------------------------------
// Rings: the scale around a knob, with its well, ticks and value marks.
struct Mark
{
    // Position along the arc from 0 (start) to 1 (end), fed to angleFor.
    double proportion;
    String text;   // empty: an unlabelled tick
    // Major ticks are longer and thicker and take the brighter tick colour.
    bool major;
};

Image ring (int size, int knobSize, const std::vector<Mark>& marks, const String& unit)
{
    auto image = newImage (size, size);
    Graphics g (image);
    const Point<float> c ((float) size * 0.5f, (float) size * 0.5f);
    // Only the 144 px rings count as big; the 94 px rings take the smaller strokes and fonts.
    const bool big = size > 120;
    // Same radius formula as drawKnob. The knob image is drawn centred in the ring ((94 - 64) / 2
    // = 15 px inset), so the well lines up with the knob.
    const float knobRadius = (float) knobSize * 0.5f - 2.0f;

    // The well the knob sits in.
    const float well = knobRadius + 2.5f;
    g.setGradientFill (ColourGradient (Colour (0xff050506), c.x, c.y - well, Colour (0xff2c2e32), c.x, c.y + well, false));
    // A gradient disc one pixel larger than the well, dark above and light below, reads as the lip
    // of a recess.
    g.fillEllipse (c.x - well - 1.0f, c.y - well - 1.0f, (well + 1.0f) * 2, (well + 1.0f) * 2);
    g.setColour (Colour (0xff0b0c0d));
    g.fillEllipse (c.x - well + 0.5f, c.y - well + 0.5f, well * 2 - 1.0f, well * 2 - 1.0f);

    // Example for a 64 px knob: knob radius 30, ticks from 34.5, minor ends at 37.5, major at
    // 39.5. For 96 px: 46, 51, 54 and 55.5.
    const float tickInner = knobRadius + (big ? 5.0f : 4.5f);
    const float minorOuter = tickInner + 3.0f;
    const float majorOuter = tickInner + (big ? 4.5f : 5.0f);

    // A faint arc joins the ticks so the travel reads as one scale.
    Path arc;
    // The arc sits one pixel inside the ticks' inner end and spans exactly the knob's travel.
    arc.addCentredArc (c.x, c.y, tickInner - 1.0f, tickInner - 1.0f, 0.0f, arcStart, arcEnd, true);
    g.setColour (Ink::tickMinor.withAlpha (0.55f));
    g.strokePath (arc, PathStrokeType (big ? 1.2f : 1.0f));

    const auto font = fontWithCapHeight (condensedBold(), big ? 9.0f : 7.5f, 0.02f);
    for (const auto& mark : marks)
    {
        const float a = angleFor (mark.proportion);
        g.setColour (mark.major ? Ink::tickMajor : Ink::tickMinor);
        g.drawLine (Line<float> (polar (c, tickInner, a), polar (c, mark.major ? majorOuter : minorOuter, a)), mark.major ? (big ? 1.8f : 1.5f) : 1.0f);

        if (mark.text.isNotEmpty())
        {
            const auto ink = textPath (mark.text, font).getBounds();
            // Far enough out that the label's box clears the tick, whatever the angle.
            const float extent = std::abs (std::sin (a)) * ink.getWidth() * 0.5f + std::abs (std::cos (a)) * ink.getHeight() * 0.5f;
            // The label's centre is pushed 2.5 px beyond the major tick's end plus that extent.
            auto centre = polar (c, majorOuter + 2.5f + extent, a);
            // Clamps keep the whole label inside the image, half a pixel from each edge, even for
            // marks near the corners.
            centre.x = jlimit (ink.getWidth() * 0.5f + 0.5f, (float) size - ink.getWidth() * 0.5f - 0.5f, centre.x);
            centre.y = jlimit (ink.getHeight() * 0.5f + 0.5f, (float) size - ink.getHeight() * 0.5f - 0.5f, centre.y);
            drawTextCentred (g, mark.text, font, centre, Ink::scaleText);
        }
    }

    // The unit text sits centred below the knob, 9 or 12 px beyond its radius.
    if (unit.isNotEmpty())
        drawTextCentred (g, unit, fontWithCapHeight (condensedBold(), big ? 7.0f : 6.0f, 0.05f),
                         { c.x, c.y + knobRadius + (big ? 12.0f : 9.0f) }, Ink::captionDim);
    return image;
}

// Example: -3.1 dB on -12 to 12 gives 8.9 / 24 = 0.371. lo and hi must differ.
double linearProportion (double v, double lo, double hi) { return (v - lo) / (hi - lo); }
// Skew 0.5 ranges (high-cut, LFO): proportion = sqrt of the linear position.
double skewedProportion (double v, double lo, double hi) { return std::sqrt (linearProportion (v, lo, hi)); }

// The delay knob's three segments: 0-50 ms over the first 30 %, 50-500 ms over the next 40 %,
// 500-1500 ms over the last 30 %.
double delayProportion (double ms)
{
    // The segment bounds are float literals, so in double they equal 0.3 and 0.7 only to float
    // precision; s is the middle segment's share.
    const double a = 0.3f, b = 0.7f, s = 0.7f - 0.3f;
    // The pieces meet at 50 ms (0.3) and 500 ms (0.7). For example, 25 ms gives 0.15, 120 ms gives
    // 0.362, 380 ms gives 0.593 and 1500 ms gives 1.0.
    if (ms < 50) return ms * a / 50;
    if (ms < 500) return (ms - 50) * s / 450 + a;
    return (ms - 500) * a / 1000 + b;
}

std::vector<Mark> linearMarks (double lo, double hi, double step, std::map<double, String> labels)
{
    std::vector<Mark> marks;
    // The bound adds 1 % of a step so the last tick survives error that builds up in v from
    // repeated additions.
    for (double v = lo; v <= hi + step * 0.01; v += step)
    {
        // Values are rounded to thousandths before the exact map lookup, so a key like 0 still
        // matches after repeated additions.
        const auto v0 = std::round (v * 1000.0) / 1000.0;
        auto found = labels.find (v0);
        // A label entry makes the tick major even when its text is empty, which yields an
        // unlabelled major tick, as 0 dB in the gain ring.
        marks.push_back ({ linearProportion (v0, lo, hi), found != labels.end() ? found->second : String(), found != labels.end() });
    }
    return marks;
}

Image gainRing()
{
    // Nine ticks from -12 to +12 dB in 3 dB steps, with -12, 0 and +12 major.
    return ring (94, 64, linearMarks (-12, 12, 3, { { -12, "-12" }, { 0, {} }, { 12, "+12" } }), "dB");
}

Image levelRing()
{
    // Nine ticks in 4 dB steps, with the bottom end labelled as silence.
    return ring (94, 64, linearMarks (-32, 0, 4, { { -32, "-INF" }, { -16, {} }, { 0, "0" } }), "dB");
}

Image panRing()
{
    // Nine ticks across the pan travel in steps of 0.25, no unit.
    return ring (94, 64, linearMarks (-1, 1, 0.25, { { -1, "L" }, { 0, {} }, { 1, "R" } }), {});
}

Image feedbackRing()
{
    // Eleven ticks in 10 % steps.
    return ring (94, 64, linearMarks (0, 100, 10, { { 0, "0" }, { 50, {} }, { 100, "100" } }), "%");
}

Image hicutRing()
{
    std::vector<Mark> marks;
    // Minor ticks at fixed frequencies on the square-root scale: 1000 Hz, for example, sits at
    // sqrt(950 / 19950) = 0.218.
    for (double hz : { 100.0, 200.0, 500.0, 2000.0, 3000.0, 7000.0, 15000.0 })
        marks.push_back ({ skewedProportion (hz, 50, 20000), {}, false });
    // Marks are drawn one by one in list order, so the majors can be appended after the minors.
    marks.push_back ({ 0.0, "50", true });
    marks.push_back ({ skewedProportion (1000, 50, 20000), {}, true });
    marks.push_back ({ skewedProportion (5000, 50, 20000), {}, true });
    marks.push_back ({ skewedProportion (10000, 50, 20000), {}, true });
    marks.push_back ({ 1.0, "20K", true });
    return ring (94, 64, marks, "Hz");
}

Image lfoRing()
{
    std::vector<Mark> marks;
    // On this scale 2.5 Hz lands at sqrt(0.25) = 0.5, the top of the arc, and 5 Hz at 0.707.
    for (double hz : { 0.25, 0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 7.0, 8.0, 9.0 })
        marks.push_back ({ skewedProportion (hz, 0, 10), {}, false });
    marks.push_back ({ 0.0, "OFF", true });
    marks.push_back ({ skewedProportion (2.5, 0, 10), {}, true });
    marks.push_back ({ skewedProportion (5, 0, 10), {}, true });
    marks.push_back ({ 1.0, "10", true });
    return ring (94, 64, marks, "Hz");
}

Image pitchRing()
{
    // One tick per semitone across the octave each way; fifths and fourths marked.
    std::vector<Mark> marks;
    // 25 marks; proportion (s + 12) / 24 puts -12 at 0, unison at 0.5 and +7 at 19 / 24 = 0.792.
    for (int semitone = -12; semitone <= 12; ++semitone)
    {
        String text;
        if (std::abs (semitone) == 12 || std::abs (semitone) == 7)
            text = semitone > 0 ? "+" + String (semitone) : String (semitone);
        const bool major = text.isNotEmpty() || std::abs (semitone) == 5 || semitone == 0;
        marks.push_back ({ (semitone + 12) / 24.0, text, major });
    }
    return ring (144, 96, marks, {});
}

Image delayRing()
{
    std::vector<Mark> marks;
    // Labels are looked up by whole milliseconds.
    const std::map<int, String> labels { { 0, "0" }, { 25, "25" }, { 50, "50" },
                                         { 500, "500" }, { 1000, "1K" }, { 1500, "1.5K" } };
    auto add = [&] (int ms)
    {
        auto found = labels.find (ms);
        // 100 and 250 ms are major ticks without labels.
        const bool major = found != labels.end() || ms == 100 || ms == 250;
        marks.push_back ({ delayProportion (ms), found != labels.end() ? found->second : String(), major });
    };
    // 10 ticks from 0 to 45 ms, 9 from 50 to 450 ms and 11 from 500 to 1500 ms: 30 marks in all.
    for (int ms = 0; ms < 50; ms += 5) add (ms);
    for (int ms = 50; ms < 500; ms += 50) add (ms);
    for (int ms = 500; ms <= 1500; ms += 100) add (ms);
    return ring (144, 96, marks, "ms");
}

// ---------------------------------------------------------------------------------------
// Seven-segment digits: cells 0-9, minus, point; red on transparent.
Image digitStrip (int cellWidth, int height)
{
    // Twelve cells side by side: digits in cells 0 to 9, minus in cell 10, point in cell 11.
    auto image = newImage (cellWidth * 12, height);
    Graphics g (image);
    const float w = (float) cellWidth, h = (float) height;
    // The segment thickness is an eighth of the height (4 px at 32 px). The gap between segments
    // is at least 0.8 px: 0.88 px at that size.
    const float thick = h * 0.125f;
    const float gap = std::max (0.8f, thick * 0.22f);
    // Every point shifts right by 0.07 px per pixel above the bottom, which gives the italic lean.
    const float skew = 0.07f;
    // For a 24 x 32 cell: top 2, bottom 30, left 4, and right 24 - 3 - 0.07 * 28 = 19.04, so the
    // slanted top stays inside the cell.
    const float top = std::round (h * 0.07f), bottom = h - top;
    const float left = std::round (w * 0.16f), right = w - std::round (w * 0.12f) - skew * (bottom - top);
    const float mid = (top + bottom) * 0.5f;

    // The shift is zero at the bottom and largest at the top.
    auto slant = [&] (float x, float y) { return Point<float> (x + skew * (bottom - y), y); };
    // A hexagon with pointed ends; gap trims each end so neighbouring segments meet with a small
    // space between them.
    auto horizontal = [&] (float x0, float x1, float y)
    {
        Path p;
        const float t = thick * 0.5f;
        p.startNewSubPath (slant (x0 + gap, y));
        p.lineTo (slant (x0 + gap + t, y - t));
        p.lineTo (slant (x1 - gap - t, y - t));
        p.lineTo (slant (x1 - gap, y));
        p.lineTo (slant (x1 - gap - t, y + t));
        p.lineTo (slant (x0 + gap + t, y + t));
        p.closeSubPath();
        return p;
    };
    auto vertical = [&] (float x, float y0, float y1)
    {
        Path p;
        const float t = thick * 0.5f;
        p.startNewSubPath (slant (x, y0 + gap));
        p.lineTo (slant (x + t, y0 + gap + t));
        p.lineTo (slant (x + t, y1 - gap - t));
        p.lineTo (slant (x, y1 - gap));
        p.lineTo (slant (x - t, y1 - gap - t));
        p.lineTo (slant (x - t, y0 + gap + t));
        p.closeSubPath();
        return p;
    };
    // The outer segments' centre lines are inset by half a thickness, so the strokes stay within
    // left to right and top to bottom.
    const float xl = left + thick * 0.5f, xr = right - thick * 0.5f;
    const float yt = top + thick * 0.5f, yb = bottom - thick * 0.5f;
    const Path segments[7] = {
        horizontal (xl, xr, yt),  // a
        vertical (xr, yt, mid),   // b
        vertical (xr, mid, yb),   // c
        horizontal (xl, xr, yb),  // d
        vertical (xl, mid, yb),   // e
        vertical (xl, yt, mid),   // f
        horizontal (xl, xr, mid), // g
    };
    // Each string lists the lit segments by letter, and letter minus 'a' indexes segments; entry
    // 10, the minus, lights only the middle bar.
    const char* lit[11] = { "abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg", "g" };

    auto drawGlyph = [&] (const Path& shape, float cellX)
    {
        const auto move = AffineTransform::translation (cellX, 0.0f);
        // A soft glow under the lit segments, then the segment with a hot core.
        g.setColour (Ink::digitRed.withAlpha (0.22f));
        // The glow is a stroke of the combined outline at 22 % alpha, drawn before the solid fill
        // so it shows only around the segments.
        g.strokePath (shape, PathStrokeType (thick * 0.45f, PathStrokeType::curved, PathStrokeType::rounded), move);
        g.setColour (Ink::digitRed);
        g.fillPath (shape, move);
    };
    for (int cell = 0; cell < 11; ++cell)
    {
        Path shape;
        // One path per cell collects all its lit segments, so the glow is stroked once per glyph.
        for (const char* s = lit[cell]; *s != 0; ++s)
            shape.addPath (segments[*s - 'a']);
        drawGlyph (shape, w * (float) cell);
    }

    // The point uses only the left (cell width + 2) / 3 pixels of the last cell.
    const float dotWidth = (float) ((cellWidth + 2) / 3);
    const float dot = thick * 1.05f;
    Path point;
    // The dot is centred in that width and sits on the bottom line.
    point.addRoundedRectangle ((dotWidth - dot) * 0.5f, bottom - dot, dot, dot, dot * 0.25f);
    drawGlyph (point, w * 11.0f);
    return image;
}

Image displayBackground()
{
    // The 164 x 80 backing of the pitch display; drawDigits puts its two rows of digits onto it.
    auto image = newImage (164, 80);
    Graphics g (image);
    const Rectangle<float> all (0, 0, 164, 80);
    // Bezel.
    g.setGradientFill (ColourGradient (Colour (0xff07080a), 0, 0, Colour (0xff3b3e43), 0, 80, false));
    g.fillRoundedRectangle (all, 6.0f);
    // Glass.
    const auto glass = all.reduced (3.0f);
    g.setGradientFill (ColourGradient (Colour (0xff0d0706), 0, glass.getY(), Colour (0xff140a08), 0, glass.getBottom(), false));
    g.fillRoundedRectangle (glass, 4.0f);
    // Inner shadow along the top edge, and a faint reflection across the upper left.
    g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.6f), 0, glass.getY(), Colours::transparentBlack, 0, glass.getY() + 8, false));
    g.fillRoundedRectangle (glass, 4.0f);
    // A quadrilateral 70 px wide at the top and 35 px at the bottom, clipped below to the rounded
    // glass so it cannot spill onto the bezel.
    Path reflection;
    reflection.startNewSubPath (glass.getX(), glass.getY());
    reflection.lineTo (glass.getX() + 70, glass.getY());
    reflection.lineTo (glass.getX() + 35, glass.getBottom());
    reflection.lineTo (glass.getX(), glass.getBottom());
    reflection.closeSubPath();
    {
        Graphics::ScopedSaveState state (g);
        Path clip;
        clip.addRoundedRectangle (glass, 4.0f);
        g.reduceClipRegion (clip);
        g.setColour (Colours::white.withAlpha (0.025f));
        g.fillPath (reflection);
    }
    // A hairline between the ratio row (y 8-40) and the cents row (y 46-72).
    g.setColour (Colour (0xff2a1210));
    // One pixel row at y 43; assemblePanel places the digit boxes at 8 to 40 and 46 to 72, on
    // either side of it.
    g.fillRect (10, 43, 144, 1);
    g.setColour (Colours::white.withAlpha (0.10f));
    // A faint light outline around the whole display, inset half a pixel so the 1 px stroke is
    // sharp.
    g.drawRoundedRectangle (all.reduced (0.5f), 6.0f, 1.0f);
    return image;
}

// ---------------------------------------------------------------------------------------
// The switch: off, on and pressed frames of 44 x 26.
void drawSwitchFrame (Graphics& g, float x, int state)
{
    // state 0 is off, 1 is on and 2 is pressed.
    const bool pressed = state == 2;
    // Each frame is 44 x 26 and starts at x within the strip.
    const auto outer = Rectangle<float> (x, 0, 44, 26);
    g.setColour (Colour (0xff050506));
    g.fillRoundedRectangle (outer.reduced (1.0f), 4.0f);
    g.setColour (Colours::white.withAlpha (0.10f));
    g.drawRoundedRectangle (outer.reduced (0.5f), 4.5f, 1.0f);

    auto cap = outer.reduced (3.0f);
    // A pressed cap moves down one pixel and loses one at its bottom, so it looks pushed in.
    if (pressed)
        cap = cap.translated (0, 1.0f).withTrimmedBottom (1.0f);
    g.setGradientFill (ColourGradient (pressed ? Colour (0xff2c2e32) : Colour (0xff45484e), 0, cap.getY(),
                                       pressed ? Colour (0xff1a1b1e) : Colour (0xff202226), 0, cap.getBottom(), false));
    g.fillRoundedRectangle (cap, 2.5f);
    g.setColour (Colours::white.withAlpha (pressed ? 0.06f : 0.16f));
    g.drawLine (cap.getX() + 2, cap.getY() + 0.5f, cap.getRight() - 2, cap.getY() + 0.5f, 1.0f);

    // The lamp: a bar across the cap, dark when off, orange when on, half lit while held.
    const auto lamp = Rectangle<float> (cap.getCentreX() - 10, cap.getY() + 5, 20, 4);
    const Colour lit = Ink::accent;
    // On uses the full accent, pressed uses 55 % brightness and off uses a dark amber.
    const Colour colour = state == 1 ? lit : state == 2 ? lit.withMultipliedBrightness (0.55f) : Colour (0xff3a2a12);
    // The halo is drawn only when the lamp is lit, brighter when on than when pressed.
    if (state != 0)
    {
        g.setColour (colour.withAlpha (state == 1 ? 0.35f : 0.18f));
        g.fillRoundedRectangle (lamp.expanded (2.5f), 3.5f);
    }
    g.setColour (Colours::black.withAlpha (0.8f));
    // A dark border one pixel around the lamp bar.
    g.fillRoundedRectangle (lamp.expanded (1.0f), 2.5f);
    g.setColour (colour);
    g.fillRoundedRectangle (lamp, 1.5f);
    // Only the on state gets a highlight line across the lamp.
    if (state == 1)
    {
        g.setColour (Colours::white.withAlpha (0.45f));
        g.fillRect (lamp.reduced (3.0f, 1.0f).withHeight (1.0f));
    }
    // Grip lines on the lower half of the cap.
    for (int i = 0; i < 3; ++i)
    {
        // Lines at cap top + 12.5, 15.5 and 18.5; the half pixel keeps each 1 px line on a single
        // pixel row, with a faint light line under each.
        const float y = cap.getY() + 12.5f + 3.0f * (float) i;
        g.setColour (Colours::black.withAlpha (0.45f));
        g.drawLine (cap.getCentreX() - 8, y, cap.getCentreX() + 8, y, 1.0f);
        g.setColour (Colours::white.withAlpha (0.07f));
        g.drawLine (cap.getCentreX() - 8, y + 1, cap.getCentreX() + 8, y + 1, 1.0f);
    }
}

Image switchStrip()
{
    // Three frames of 44 px side by side: off at x 0, on at 44, pressed at 88.
    auto image = newImage (132, 26);
    Graphics g (image);
    for (int state = 0; state < 3; ++state)
        drawSwitchFrame (g, 44.0f * (float) state, state);
    return image;
}

// The meter: six unlit lights on the left, the same six lit on the right; top light red
// (over 0 dB), the next orange, four green.
Image levelMeterStrip()
{
    auto image = newImage (30, 90);
    Graphics g (image);
    // Top to bottom: red, orange, then four greens.
    const Colour colours[6] = { Colour (0xffff3b2b), Ink::accent, Colour (0xff52e04a), Colour (0xff52e04a), Colour (0xff52e04a), Colour (0xff52e04a) };
    // Column 0 holds the unlit lights and column 1 the lit ones; each light has a 15 x 15 cell
    // with its centre at 7.5.
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 6; ++row)
        {
            const bool on = column == 1;
            const Point<float> c (15.0f * (float) column + 7.5f, 15.0f * (float) row + 7.5f);
            const float r = 5.0f;
            g.setColour (Colour (0xff050506));
            // A dark socket 1.5 px larger than the lens.
            g.fillEllipse (c.x - r - 1.5f, c.y - r - 1.5f, (r + 1.5f) * 2, (r + 1.5f) * 2);
            if (on)
            {
                // A radial gradient from just up-left of the centre gives the lens a lit dome.
                g.setGradientFill (ColourGradient (colours[row].brighter (0.6f), c.x - 1.5f, c.y - 2.0f, colours[row].darker (0.2f), c.x + r, c.y + r, true));
                g.fillEllipse (c.x - r, c.y - r, r * 2, r * 2);
                g.setColour (colours[row].withAlpha (0.35f));
                g.drawEllipse (c.x - r - 0.8f, c.y - r - 0.8f, (r + 0.8f) * 2, (r + 0.8f) * 2, 1.2f);
            }
            else
            {
                // Unlit lenses keep a dim trace of their colour, darker towards the bottom.
                g.setGradientFill (ColourGradient (colours[row].withMultipliedBrightness (0.28f).withMultipliedSaturation (0.7f), c.x, c.y - r,
                                                   colours[row].withMultipliedBrightness (0.12f), c.x, c.y + r, false));
                g.fillEllipse (c.x - r, c.y - r, r * 2, r * 2);
            }
            g.setColour (Colours::white.withAlpha (on ? 0.7f : 0.12f));
            // A small highlight spot above and left of the centre, strong on lit lenses and faint
            // on unlit ones.
            g.fillEllipse (c.x - 2.8f, c.y - 3.4f, 2.4f, 1.6f);
        }
    return image;
}

// ---------------------------------------------------------------------------------------
// Toolbar icon masks: 15 squares of 30 x 30, white shapes on transparent (only alpha is used).
void iconText (Graphics& g, float top, const String& text, float cap)
{
    // Centred in the 30 x 30 square whose top is at top.
    drawTextCentred (g, text, fontWithCapHeight (sansBold(), cap), { 15.0f, top + 15.0f }, Colours::white);
}

// The shaft stops 0.6 head lengths before the tip, so its end is covered by the triangle. The
// result is a filled outline, not a stroke.
Path arrowRight (float x0, float x1, float y, float head)
{
    Path p;
    p.startNewSubPath (x0, y);
    p.lineTo (x1 - head * 0.6f, y);
    Path tip;
    tip.addTriangle (x1 - head, y - head * 0.6f, x1, y, x1 - head, y + head * 0.6f);
    Path stroke;
    PathStrokeType (2.0f).createStrokedPath (stroke, p);
    stroke.addPath (tip);
    return stroke;
}

void drawIcon (Graphics& g, int index)
{
    // Icon n occupies rows 30n to 30n + 29. Paths are built in 0 to 30 local coordinates and moved
    // by at, while direct rectangle and ellipse calls add top themselves.
    const float top = 30.0f * (float) index;
    const auto at = AffineTransform::translation (0.0f, top);
    const PathStrokeType stroke (2.6f, PathStrokeType::curved, PathStrokeType::rounded);
    g.setColour (Colours::white);

    // The source label sits at x 6.5 and the target at 23.5, with the arrow between them.
    auto copyIcon = [&] (const String& from, const String& to)
    {
        const auto font = fontWithCapHeight (sansBold(), 9.5f);
        drawTextCentred (g, from, font, { 6.5f, top + 15.0f }, Colours::white);
        drawTextCentred (g, to, font, { 23.5f, top + 15.0f }, Colours::white);
        g.fillPath (arrowRight (10.5f, 19.5f, 15.0f, 5.0f), at);
    };
    // Strokes the disk outline with its cut corner and fills the label and shutter straight away;
    // p ends up holding the outline.
    auto floppy = [&] (Path& p)
    {
        p.startNewSubPath (5, 5);
        p.lineTo (21, 5);
        p.lineTo (25, 9);
        p.lineTo (25, 25);
        p.lineTo (5, 25);
        p.closeSubPath();
        g.strokePath (p, stroke, at);
        g.fillRect (Rectangle<float> (10, top + 5, 9, 6));
        g.fillRoundedRectangle (Rectangle<float> (9, top + 16, 12, 9), 1.0f);
    };

    switch (index)
    {
        case 0: // info
        {
            Path p;
            p.addEllipse (4, 4, 22, 22);
            g.strokePath (p, stroke, at);
            g.fillEllipse (13.5f, top + 8, 3.2f, 3.2f);
            g.fillRoundedRectangle (13.6f, top + 13, 3.0f, 9.5f, 1.0f);
            break;
        }
        case 1: // download / update
        {
            Path p;
            p.startNewSubPath (15, 4);
            p.lineTo (15, 17);
            p.startNewSubPath (9, 12);
            p.lineTo (15, 18);
            p.lineTo (21, 12);
            p.startNewSubPath (5, 20);
            p.lineTo (5, 25);
            p.lineTo (25, 25);
            p.lineTo (25, 20);
            g.strokePath (p, stroke, at);
            break;
        }
        case 2: // power
        {
            Path p;
            // The arc leaves a gap from -0.22 pi to +0.22 pi around the top for the stem.
            p.addCentredArc (15, 16, 9.5f, 9.5f, 0.0f, 0.22f * pi, 1.78f * pi, true);
            p.startNewSubPath (15, 4);
            p.lineTo (15, 14);
            g.strokePath (p, stroke, at);
            break;
        }
        case 3: // previous preset
        case 4: // next preset
        {
            Path p;
            if (index == 3)
                p.addTriangle (20, 6, 20, 24, 8, 15);
            else
                p.addTriangle (10, 6, 10, 24, 22, 15);
            // The triangle's corners are rounded by 2 px before filling.
            g.fillPath (p.createPathWithRoundedCorners (2.0f), at);
            break;
        }
        case 5: // save
        {
            Path p;
            floppy (p);
            break;
        }
        case 6: // save as: the disk with a plus in its corner
        {
            Path p;
            {
                // The excluded 15 x 15 square keeps the disk out of its lower right corner; the
                // saved state lifts that exclusion before the plus is drawn there.
                Graphics::ScopedSaveState state (g);
                g.excludeClipRegion (Rectangle<int> (16, (int) top + 15, 15, 15));
                floppy (p);
            }
            // The plus's two bars cross near (23.5, top + 23.4).
            g.fillRect (Rectangle<float> (18.5f, top + 22, 10, 2.8f));
            g.fillRect (Rectangle<float> (22.1f, top + 18.4f, 2.8f, 10));
            break;
        }
        case 7: // delete: a bin
        {
            Path p;
            p.startNewSubPath (5, 8);
            p.lineTo (25, 8);
            p.startNewSubPath (12, 8);
            p.lineTo (12, 5);
            p.lineTo (18, 5);
            p.lineTo (18, 8);
            p.startNewSubPath (8, 8);
            p.lineTo (9.5f, 25);
            p.lineTo (20.5f, 25);
            p.lineTo (22, 8);
            p.startNewSubPath (13, 12);
            p.lineTo (13, 21);
            p.startNewSubPath (17, 12);
            p.lineTo (17, 21);
            g.strokePath (p, PathStrokeType (2.2f, PathStrokeType::curved, PathStrokeType::rounded), at);
            break;
        }
        case 8: copyIcon ("1", "2"); break;
        case 9: copyIcon ("2", "1"); break;
        case 10: iconText (g, top, "A", 17.0f); break;
        case 11: iconText (g, top, "B", 17.0f); break;
        case 12: copyIcon ("A", "B"); break;
        case 13: copyIcon ("B", "A"); break;
        // Three bars at 7.5, 14 and 20.5 px below the icon's top.
        case 14: // menu
            for (int i = 0; i < 3; ++i)
                g.fillRoundedRectangle (Rectangle<float> (5, top + 7.5f + 6.5f * (float) i, 20, 2.8f), 1.4f);
            break;
        // Any other index leaves its square empty.
        default: break;
    }
}

Image toolbarIcons()
{
    // Fifteen 30 px squares stacked: 450 px.
    auto image = newImage (30, 450);
    Graphics g (image);
    for (int i = 0; i < 15; ++i)
        drawIcon (g, i);
    return image;
}

// ---------------------------------------------------------------------------------------
// Marks of the product and the maker.
Path quill (Rectangle<float> box)
{
    // A feather leaning right, its vane cut by two notches, with a nib at the bottom left.
    Path p;
    // The outline is given in unit-square coordinates, y down, and is scaled to the box
    // afterwards.
    p.startNewSubPath (0.10f, 1.00f);
    p.quadraticTo (0.30f, 0.55f, 0.95f, 0.00f);
    p.quadraticTo (0.90f, 0.35f, 0.62f, 0.55f);
    p.lineTo (0.70f, 0.58f);
    p.quadraticTo (0.55f, 0.72f, 0.40f, 0.75f);
    p.lineTo (0.46f, 0.79f);
    p.quadraticTo (0.33f, 0.86f, 0.22f, 0.86f);
    p.closeSubPath();
    // Scale to the box's size first, then move to its position, so (0, 0) lands on the box's top
    // left.
    p.applyTransform (AffineTransform::scale (box.getWidth(), box.getHeight()).translated (box.getPosition()));
    return p;
}

Image makerLogo()
{
    // A white mask: only alpha carries the shapes.
    auto image = newImage (192, 50);
    {
        // The feather, with its shaft cut out of the vane: mask minus the shaft's stroke.
        auto shaft = newImage (192, 50);
        Graphics sg (shaft);
        Path line;
        // The shaft curve is given directly in image pixels and runs across the feather's box,
        // which spans x 6 to 36 and y 4 to 46.
        line.startNewSubPath (10.5f, 45.0f);
        line.quadraticTo (17.0f, 29.0f, 34.0f, 6.0f);
        sg.setColour (Colours::white);
        sg.strokePath (line, PathStrokeType (1.6f));

        Graphics g (image);
        g.setColour (Colours::white);
        g.fillPath (quill ({ 6, 4, 30, 42 }));
        // The feather's alpha is multiplied by one minus the shaft's alpha, cutting the shaft out
        // of the fill. Only the left 50 x 50 pixels are processed, which cover the feather's box.
        Image::BitmapData pixels (image, Image::BitmapData::readWrite);
        Image::BitmapData cut (shaft, Image::BitmapData::readOnly);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                pixels.setPixelColour (x, y, Colours::white.withAlpha (pixels.getPixelColour (x, y).getFloatAlpha()
                                                                         * (1.0f - cut.getPixelColour (x, y).getFloatAlpha())));
    }
    Graphics g (image);
    // The name is fitted to at most 146 px wide, with a cap height of up to 20 px.
    const auto font = fittedFont (sansBold(), "QUILLBECK", 20.0f, 0.04f, 146.0f);
    const auto capHeight = textPath ("H", font).getBounds().getHeight();
    // Centred at x 115, to the right of the feather, with its capitals vertically centred on y 25.
    drawCapsLine (g, "QUILLBECK", font, 115.0f, std::round (25.0f - capHeight * 0.5f), Colours::white);
    return image;
}

Image productLogo()
{
    auto image = newImage (355, 109);
    Graphics g (image);
    // 331 px of text in a 355 px image leaves 12 px on each side.
    const auto font = fittedFont (sansBold(), "MORVALENT", 44.0f, 0.08f, 331.0f);
    const auto capHeight = textPath ("H", font).getBounds().getHeight();
    // Capitals vertically centred on y 38, horizontally on the image's middle.
    drawCapsLine (g, "MORVALENT", font, 177.5f, std::round (38.0f - capHeight * 0.5f), Colour (0xfff2f2f0));

    // Two voices: a wave and its shifted copy, in orange, under the name.
    for (int voice = 0; voice < 2; ++voice)
    {
        Path wave;
        const float y0 = 74.0f;
        // Over the same 300 px, voice 0 makes 5 cycles and voice 1 makes 7.5.
        const float cycles = voice == 0 ? 5.0f : 7.5f;
        for (int i = 0; i <= 300; ++i)
        {
            const float x = 27.0f + (float) i;
            // A half-sine envelope tapers each wave to zero at both ends; the peak swing is 7 px
            // around y 74.
            const float envelope = std::sin (pi * (float) i / 300.0f);
            const float y = y0 + envelope * 7.0f * std::sin (2.0f * pi * cycles * (float) i / 300.0f);
            if (i == 0) wave.startNewSubPath (x, y);
            else wave.lineTo (x, y);
        }
        // The second voice is drawn thinner and at 55 % alpha behind the main line.
        g.setColour (voice == 0 ? Ink::accent : Ink::accent.withAlpha (0.55f));
        g.strokePath (wave, PathStrokeType (voice == 0 ? 2.2f : 1.6f, PathStrokeType::curved, PathStrokeType::rounded));
    }
    // fromUTF8 makes the escaped bytes read as one UTF-8 character.
    drawCapsLine (g, String::fromUTF8 ("PITCH SHIFTER  \xc2\xb7  DELAY"), fontWithCapHeight (condensedBold(), 9.0f, 0.30f), 177.5f, 92.0f, Ink::captionDim);
    return image;
}

// ---------------------------------------------------------------------------------------
// The panel (1574 x 326): frames where the main panel puts its groups.
void recessedFrame (Graphics& g, Rectangle<float> r, float corner = 6.0f)
{
    // The light shape, one pixel lower, shows only under the frame's bottom as a lit lip. The dark
    // shape forms the rim, and the gradient fills the inside 1 px in.
    g.setColour (Ink::recessEdgeLight);
    g.fillRoundedRectangle (r.translated (0, 1.0f), corner);
    g.setColour (Ink::recessEdgeDark);
    g.fillRoundedRectangle (r, corner);
    g.setGradientFill (ColourGradient (Colour (0xff131416), 0, r.getY(), Colour (0xff1b1c1f), 0, r.getBottom(), false));
    g.fillRoundedRectangle (r.reduced (1.0f), corner - 1.0f);
    // Shade under the top lip.
    g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.45f), 0, r.getY() + 1, Colours::transparentBlack, 0, r.getY() + 7, false));
    // The shade darkens the top 6 px of the inside, like a lip casting a shadow.
    g.fillRoundedRectangle (r.reduced (1.0f), corner - 1.0f);
}

void screw (Graphics& g, Point<float> c, float angle)
{
    // A 6 px head whose shadow is offset down by half a pixel more than it extends up.
    const float r = 6.0f;
    g.setColour (Colours::black.withAlpha (0.6f));
    g.fillEllipse (c.x - r - 1.0f, c.y - r - 0.5f, (r + 1.0f) * 2, (r + 1.0f) * 2);
    g.setGradientFill (ColourGradient (Colour (0xff6c7076), c.x - r, c.y - r, Colour (0xff2a2c30), c.x + r, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, r * 2, r * 2);
    g.setColour (Colours::black.withAlpha (0.75f));
    // The slot crosses the head through its centre at the given angle, and a faint highlight runs
    // beside it, offset down and right.
    g.drawLine (Line<float> (polar (c, r - 1.5f, angle), polar (c, r - 1.5f, angle + pi)), 1.8f);
    g.setColour (Colours::white.withAlpha (0.18f));
    g.drawLine (Line<float> (polar (c, r - 1.5f, angle).translated (0.6f, 0.9f), polar (c, r - 1.5f, angle + pi).translated (0.6f, 0.9f)), 0.6f);
}

void engravedLine (Graphics& g, float x0, float x1, float y)
{
    g.setColour (Colours::black.withAlpha (0.55f));
    // A dark 1 px line with a faint light line under it reads as a groove cut into the panel.
    g.fillRect (Rectangle<float> (x0, y, x1 - x0, 1.0f));
    g.setColour (Colours::white.withAlpha (0.07f));
    g.fillRect (Rectangle<float> (x0, y + 1.0f, x1 - x0, 1.0f));
}

Image panelBackground()
{
    // 1574 x 326 px, the size the other panel coordinates assume.
    auto image = newImage (1574, 326);
    {
        Graphics g (image);
        g.setGradientFill (ColourGradient (Ink::panelTop, 0, 0, Ink::panelBottom, 0, 326, false));
        g.fillAll();
    }
    // Brushed finish: faint horizontal streaks, the same on every run.
    {
        // A seeded generator drawn in a fixed order per row; changing the loops changes the
        // pattern.
        Random random (0x4d6f7276);
        Image::BitmapData pixels (image, Image::BitmapData::readWrite);
        std::vector<float> streak (1574);
        for (int y = 0; y < 326; ++y)
        {
            float level = 0.0f;
            for (int x = 0; x < 1574; ++x)
            {
                // Each value keeps 92 % of the previous one plus new noise, so changes spread
                // along the row as streaks. The value stays within plus or minus 0.5, since 0.04 /
                // 0.08 = 0.5.
                level = level * 0.92f + (random.nextFloat() - 0.5f) * 0.08f;
                streak[(size_t) x] = level;
            }
            // A small random shift per row, up to plus or minus 0.006, so whole rows differ
            // slightly in brightness.
            const float rowTone = (random.nextFloat() - 0.5f) * 0.012f;
            for (int x = 0; x < 1574; ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                // The change in 8-bit steps: at most (0.05 + 0.006) * 255, about 14.
                const float delta = (streak[(size_t) x] * 0.10f + rowTone) * 255.0f;
                // Clamps the shifted channel back into 0 to 255.
                auto adjust = [delta] (uint8 v) { return (uint8) jlimit (0, 255, (int) std::lround ((float) v + delta)); };
                // The colour is rebuilt opaque from the adjusted channels.
                pixels.setPixelColour (x, y, Colour (adjust (c.getRed()), adjust (c.getGreen()), adjust (c.getBlue())));
            }
        }
    }

    Graphics g (image);
    // Bevel of the whole faceplate.
    g.setColour (Colours::white.withAlpha (0.10f));
    g.fillRect (0, 0, 1574, 1);
    g.setColour (Colours::black.withAlpha (0.6f));
    g.fillRect (0, 325, 1574, 1);

    // Input group above the dry module, the dry module, the two shifter modules, the output
    // group and the switch block.
    recessedFrame (g, { 49, 6, 204, 160 });
    recessedFrame (g, { 49, 175, 204, 147 });
    recessedFrame (g, { 261, 4, 498, 318 });
    recessedFrame (g, { 767, 4, 498, 318 });
    recessedFrame (g, { 1275, 6, 244, 130 });
    recessedFrame (g, { 1275, 223, 244, 99 });

    // Group titles.
    const auto title = fontWithCapHeight (condensedBold(), 8.0f, 0.22f);
    // The centre x 151 is the dry frame's middle: 49 + 204 / 2.
    drawCapsLine (g, "DRY", title, 151.0f, 182.0f, Ink::accentSoft);
    for (int voice = 0; voice < 2; ++voice)
    {
        // x0 is 257 or 763; x0 + 253 gives 510 and 1016, the middles of the two 498 px frames.
        const float x0 = 257.0f + 506.0f * (float) voice;
        drawCapsLine (g, "SHIFTER " + String (voice + 1), fontWithCapHeight (condensedBold(), 9.0f, 0.25f), x0 + 253.0f, 16.0f, Ink::accentSoft);
        // Divider between the upper controls and the bottom row of knobs.
        engravedLine (g, x0 + 16.0f, x0 + 490.0f, 190.0f);
    }

    // The product's name in the free field between the output group and the switch block.
    drawCapsLine (g, "MORVALENT", fontWithCapHeight (sansBold(), 15.0f, 0.18f), 1397.0f, 156.0f, Colour (0xffd8d9db));
    // The texts are centred on x 1397, the middle of the switch-block frames (1275 + 244 / 2).
    drawCapsLine (g, String::fromUTF8 ("PITCH SHIFTER  \xc2\xb7  DELAY"), fontWithCapHeight (condensedBold(), 6.5f, 0.30f), 1397.0f, 181.0f, Ink::accentSoft);
    drawCapsLine (g, "QUILLBECK", fontWithCapHeight (condensedBold(), 6.5f, 0.35f), 1397.0f, 199.0f, Ink::captionDim);

    // Screws in the side margins.
    screw (g, { 23.0f, 22.0f }, 0.4f);
    // Each screw gets its own slot angle so they don't look stamped.
    screw (g, { 23.0f, 304.0f }, 1.3f);
    screw (g, { 1548.0f, 22.0f }, 2.1f);
    screw (g, { 1548.0f, 304.0f }, 0.9f);
    return image;
}

// ---------------------------------------------------------------------------------------
bool writePng (const Image& image, const File& file)
{
    // Encoded in memory first; replaceWithData then writes the whole file. Failure to encode or to
    // write gives false.
    MemoryOutputStream bytes;
    PNGImageFormat png;
    if (! png.writeImageToStream (image, bytes))
        return false;
    return file.replaceWithData (bytes.getData(), bytes.getDataSize());
}

// ---------------------------------------------------------------------------------------
// Preview: the panel put together the way the editor lays it out.
struct Images
{
    // Keyed by file name; operator[] uses at, so an unknown name throws std::out_of_range instead
    // of inserting an empty image.
    std::map<String, Image> byFile;
    const Image& operator[] (const String& name) const { return byFile.at (name); }
};

void drawKnobAt (Graphics& g, const Images& im, Point<int> topLeft, bool big, const String& ringFile, double proportion)
{
    // The order is ring first, then shadow, then the knob frame on top.
    const auto& ringImage = im[ringFile];
    g.drawImageAt (ringImage, topLeft.x, topLeft.y);
    // The inset centres the knob in its ring: (94 - 64) / 2 = 15 and (144 - 96) / 2 = 24. The
    // shadow shares the knob's top left.
    const int inset = big ? 24 : 15;
    g.drawImageAt (im[big ? "shadow96.png" : "shadow64.png"], topLeft.x + inset, topLeft.y + inset);
    const auto& strip = im[big ? "knob96.png" : "newknob64.png"];
    // The frame height is the strip height divided by its 128 frames.
    const int fh = strip.getHeight() / 128;
    // ceil rounds up: 0.5 gives frame 64, 0 gives frame 0 and 1 gives frame 127.
    const int frame = (int) std::ceil (proportion * 127.0);
    g.drawImage (strip, topLeft.x + inset, topLeft.y + inset, strip.getWidth(), fh, 0, frame * fh, strip.getWidth(), fh);
}

void drawSwitchAt (Graphics& g, const Images& im, Point<int> topLeft, const String& captionFile, int layout, bool on)
{
    const auto& strip = im["rect_togglebutton.png"];
    // Only the off (x 0) and on (x 44) frames are shown.
    g.drawImage (strip, topLeft.x, topLeft.y, 44, 26, on ? 44 : 0, 0, 44, 26);
    const auto& label = im[captionFile];
    // Layout 1 centres the caption below the switch, with an extra pixel only for odd heights; any
    // other layout puts it right of the switch, centred vertically.
    if (layout == 1)
        g.drawImageAt (label, topLeft.x + 22 - label.getWidth() / 2, topLeft.y + 26 + (label.getHeight() + 1) / 2 - label.getHeight() / 2);
    else
        g.drawImageAt (label, topLeft.x + 44, topLeft.y + (26 - label.getHeight()) / 2);
}

void drawDigits (Graphics& g, const Image& strip, Rectangle<int> box, const String& ghost, const String& text)
{
    // For the 32 px strip: 288 / 12 = 24 px digits and (24 + 2) / 3 = 8 px points, the same widths
    // digitStrip drew.
    const int digitWidth = strip.getWidth() / 12, dotWidth = (digitWidth + 2) / 3, h = strip.getHeight();
    // Images take the context's opacity from the current colour, so the ghost digits show at 10 %
    // and the real digits after this at full strength.
    g.setColour (Colours::darkgrey.withAlpha (0.1f));
    int x = box.getX();
    // Ghost cells run left to right from the box's left: "8.888" uses 24 + 8 + 72 = 104 px, the 32
    // px box width, and "88888" uses 5 * 20 = 100 px.
    for (auto c : ghost)
    {
        if (c == '8') { g.drawImage (strip, x, box.getY(), digitWidth, h, 8 * digitWidth, 0, digitWidth, h); x += digitWidth; }
        else if (c == '.') { g.drawImage (strip, x, box.getY(), dotWidth, h, 11 * digitWidth, 0, dotWidth, h); x += dotWidth; }
    }
    g.setColour (Colours::white);
    int r = box.getRight();
    // The text is laid out leftwards from the box's right edge. "0.667" takes exactly 104 px, so
    // its digits sit on the ghost cells; "-700" fills only the rightmost four of five cells. Other
    // characters are skipped.
    for (int i = text.length(); --i >= 0;)
    {
        const auto c = text[i];
        if (c >= '0' && c <= '9') { r -= digitWidth; g.drawImage (strip, r, box.getY(), digitWidth, h, (c - '0') * digitWidth, 0, digitWidth, h); }
        else if (c == '-') { r -= digitWidth; g.drawImage (strip, r, box.getY(), digitWidth, h, 10 * digitWidth, 0, digitWidth, h); }
        else if (c == '.') { r -= dotWidth; g.drawImage (strip, r, box.getY(), dotWidth, h, 11 * digitWidth, 0, dotWidth, h); }
    }
}

void drawMeterAt (Graphics& g, const Images& im, Point<int> topLeft, int litLeft, int litRight)
{
    const auto& strip = im["levelmeter.png"];
    // Each 15 px source light is drawn into a 16 px row, slightly enlarged.
    const int row = 16;
    int x = topLeft.x;
    // Two columns, one per lit count, left then right.
    for (int lit : { litLeft, litRight })
    {
        const int unlit = 6 - lit;
        // Unlit lights fill the top from column 0 and lit ones fill the bottom from column 1. With
        // 4 lit, rows 0 and 1 are dark and source rows 2 to 5 come from the lit column.
        if (unlit > 0)
            g.drawImage (strip, x, topLeft.y, row, row * unlit, 0, 0, 15, 15 * unlit);
        if (lit > 0)
            g.drawImage (strip, x, topLeft.y + row * unlit, row, row * lit, 15, 15 * unlit, 15, 15 * lit);
        // The next column starts 18 px to the right.
        x += row + 2;
    }
}

Image assemblePanel (const Images& im)
{
    // Drawing on a copy keeps the stored background image unchanged for the contact sheet.
    auto panel = im["background.png"].createCopy();
    Graphics g (panel);

    // Input group, output group, global switches.
    drawKnobAt (g, im, { 80, 36 }, false, "gradgain64.png", 0.5);
    // -3.1 dB gives 0.371, so ceil(47.1) shows frame 48.
    drawKnobAt (g, im, { 1326, 36 }, false, "gradgain64.png", linearProportion (-3.1, -12, 12));
    drawMeterAt (g, im, { 186, 36 }, 4, 3);
    drawMeterAt (g, im, { 1432, 36 }, 5, 4);
    g.drawImageAt (im["labelinput.png"], 100, 20);
    g.drawImageAt (im["labeloutput.png"], 1338, 20);
    g.drawImageAt (im["labelstereofb.png"], 1282, 231);
    g.drawImageAt (im["labelshifterslink.png"], 1399, 243);
    drawSwitchAt (g, im, { 89, 130 }, "labelmono.png", 2, false);
    drawSwitchAt (g, im, { 1281, 255 }, "labelpingpong.png", 1, true);
    drawSwitchAt (g, im, { 1325, 255 }, "labelboth.png", 1, false);
    drawSwitchAt (g, im, { 1381, 255 }, "labellink.png", 1, false);
    drawSwitchAt (g, im, { 1425, 255 }, "labelrevlink.png", 1, true);
    drawSwitchAt (g, im, { 1469, 255 }, "labelpanlink.png", 1, false);

    // Dry module at (45, 171).
    drawKnobAt (g, im, { 57, 211 }, false, "gradpan64.png", 0.5);
    // Level at 1.0 shows the last frame, 127.
    drawKnobAt (g, im, { 151, 211 }, false, "gradlevel64.png", 1.0);
    g.drawImageAt (im["labellevel.png"], 170, 195);
    g.drawImageAt (im["labelpan.png"], 85, 195);

    // Shifter modules at x 257 and 763: voice 1 a fifth down, voice 2 a fifth up with echoes.
    struct Voice { double pitch, delayMs, feedback, lfoHz, hicutHz, pan, level; bool micro, vintage, flange, off; String ratio, cents; };
    // Pitch is a fraction of an octave on a -1 to 1 range: -7 / 12 gives a proportion of 0.208.
    // Ratio and cents are display strings only.
    const Voice voices[2] = { { -7.0 / 12, 120, 35, 0, 9000, -0.6, -4, false, false, false, false, "0.667", "-700" },
                              { 7.0 / 12, 380, 20, 0.5, 5000, 0.6, -6, false, true, false, false, "1.498", "700" } };
    for (int v = 0; v < 2; ++v)
    {
        // x0 is 257 for voice 1 and 763 for voice 2.
        const int x0 = 257 + 506 * v;
        const auto& voice = voices[v];
        drawKnobAt (g, im, { x0 + 12, 39 }, true, "graddelay96.png", delayProportion (voice.delayMs));
        drawKnobAt (g, im, { x0 + 350, 39 }, true, "gradpitch96.png", linearProportion (voice.pitch, -1, 1));
        // The display sits at (x0 + 171, 52); the digit boxes at 8 and 46 px down fall on either
        // side of its hairline.
        g.drawImageAt (im["displayBackground.png"], x0 + 171, 52);
        drawDigits (g, im["digits-red32.png"], { x0 + 171 + 30, 52 + 8, 104, 32 }, "8.888", voice.ratio);
        drawDigits (g, im["digits-red26.png"], { x0 + 171 + 34, 52 + 46, 100, 26 }, "88888", voice.cents);
        drawSwitchAt (g, im, { x0 + 167, 136 }, "labeloff.png", 1, voice.off);
        drawSwitchAt (g, im, { x0 + 213, 136 }, "labelmode.png", 1, voice.vintage);
        drawSwitchAt (g, im, { x0 + 259, 136 }, "labelflange.png", 1, voice.flange);
        drawSwitchAt (g, im, { x0 + 305, 136 }, "labelmicro.png", 1, voice.micro);
        drawKnobAt (g, im, { x0 + 18, 211 }, false, "gradfeedback64.png", voice.feedback / 100.0);
        drawKnobAt (g, im, { x0 + 112, 211 }, false, "gradlfo64.png", skewedProportion (voice.lfoHz, 0, 10));
        drawKnobAt (g, im, { x0 + 206, 211 }, false, "gradhicut64.png", skewedProportion (voice.hicutHz, 50, 20000));
        drawKnobAt (g, im, { x0 + 300, 211 }, false, "gradpan64.png", linearProportion (voice.pan, -1, 1));
        drawKnobAt (g, im, { x0 + 394, 211 }, false, "gradlevel64.png", linearProportion (voice.level, -32, 0));
        g.drawImageAt (im["labelpitch.png"], x0 + 391, 27);
        g.drawImageAt (im["labeldelay.png"], x0 + 50, 27);
        g.drawImageAt (im["labellevel.png"], x0 + 413, 195);
        g.drawImageAt (im["labelpan.png"], x0 + 328, 195);
        g.drawImageAt (im["labelfeedback.png"], x0 + 18, 195);
        g.drawImageAt (im["labelhicut.png"], x0 + 223, 195);
        g.drawImageAt (im["labellfo.png"], x0 + 141, 195);
    }
    return panel;
}

Image editorView (const Images& im, const Image& panel)
{
    // What the editor shows: a 24-pixel toolbar over the panel at two thirds.
    auto view = newImage (1050, 242);
    Graphics g (view);
    // A near-black fill under the 24 px toolbar strip.
    g.fillAll (Colour (0xff080808));
    g.setImageResamplingQuality (Graphics::highResamplingQuality);
    // The 1574 x 326 panel is resampled to 1050 x 218, about two thirds.
    g.drawImage (panel, 0, 24, 1050, 218, 0, 0, 1574, 326);
    const auto& icons = im["toolbar.png"];
    int x = 4;
    // Preset icons, then a name box (the -1 entry), then the other icons; each icon advances 24 px
    // and the box 226.
    for (int icon : { 3, 4, -1, 5, 6, 7, 8, 9, 10, 12, 11 })
    {
        if (icon < 0)
        {
            g.setColour (Colour (0xff121212));
            g.fillRoundedRectangle (Rectangle<float> ((float) x, 2, 220, 20), 3.0f);
            g.setColour (Colour (0xffbf9c28));
            g.setFont (Font (FontOptions (condensedBold()).withHeight (14.0f)));
            g.drawText ("Harmonizer - Fifth", x + 8, 2, 200, 20, Justification::centredLeft);
            x += 226;
            continue;
        }
        // The A icon is drawn green and the others grey.
        g.setColour (icon == 10 ? Colour (0xff46ca36) : Colour (0xffa0a0a0));
        // The true flag fills the icon's alpha with the current colour, scaling the 30 px square
        // to 20 px.
        g.drawImage (icons, x + 1, 2, 20, 20, 0, icon * 30, 30, 30, true);
        x += 24;
    }
    g.setColour (Colour (0xffa0a0a0));
    // The menu icon is pinned to the right edge.
    g.drawImage (icons, 1050 - 24, 2, 20, 20, 0, 14 * 30, 30, 30, true);
    return view;
}

Image contactSheet (const Images& im, const StringArray& order)
{
    // The panel across the top, then every other image in a grid, each with its name and size.
    const int columns = 6, cell = 210, labelHeight = 16;
    const auto& background = im["background.png"];
    const int sheetWidth = columns * cell;
    // Keeps the background's aspect at 1244 px wide: 326 * 1244 / 1574 rounds to 258, plus a 16 px
    // margin gives 274.
    const int bannerHeight = roundToInt ((float) background.getHeight() * (float) (sheetWidth - 16) / (float) background.getWidth()) + 16;
    // Rows round up the count without the background. For this list, 41 images give (41 + 5) / 6 =
    // 7 rows.
    const int rows = (order.size() - 1 + columns - 1) / columns;
    auto sheet = newImage (sheetWidth, bannerHeight + labelHeight + rows * (cell + labelHeight));
    Graphics g (sheet);
    g.fillAll (Colour (0xff2e3034));
    g.setImageResamplingQuality (Graphics::highResamplingQuality);
    const auto labelFont = Font (FontOptions (condensedBold()).withHeight (12.0f));

    auto caption = [&] (const String& name, int x, int y, int width)
    {
        const auto& image = im[name];
        g.setColour (Colour (0xffc8c8c8));
        g.setFont (labelFont);
        g.drawText (name + "  " + String (image.getWidth()) + " x " + String (image.getHeight()), x, y, width, labelHeight, Justification::centred);
    };

    // The background is scaled into the banner with 8 px margins.
    g.drawImage (background, 8, 8, sheetWidth - 16, bannerHeight - 16, 0, 0, background.getWidth(), background.getHeight());
    caption ("background.png", 0, bannerHeight - 4, sheetWidth);

    int index = 0;
    for (const auto& name : order)
    {
        if (name == "background.png")
            continue;
        const auto& image = im[name];
        const int cx = (index % columns) * cell, cy = bannerHeight + labelHeight + (index / columns) * (cell + labelHeight);
        ++index;
        g.setColour (Colour (0xff1f2023));
        g.fillRect (cx + 4, cy + 4, cell - 8, cell - 8);

        // Strips of frames show five of their frames; the icon strip shows its icons in rows;
        // masks are shown filled in the colour the editor gives them.
        Image shown = image;
        // The maker logo is a white mask and is shown tinted grey.
        bool mask = name == "logo-192.png";
        if (name == "toolbar.png")
        {
            // The icon strip is redrawn as a 5 x 3 grid of 36 px cells.
            shown = newImage (5 * 36, 3 * 36);
            Graphics sg (shown);
            for (int icon = 0; icon < 15; ++icon)
                sg.drawImage (image, (icon % 5) * 36 + 3, (icon / 5) * 36 + 3, 30, 30, 0, icon * 30, 30, 30);
            mask = true;
        }
        else if (image.getHeight() >= 128 * image.getWidth())
        {
            // Strips at least 128 times taller than wide are treated as film strips; frames 0, 32,
            // 64, 96 and 127 are laid side by side with 2 px gaps.
            const int fw = image.getWidth();
            shown = newImage (fw * 5 + 8, fw);
            Graphics sg (shown);
            int f = 0;
            for (int frame : { 0, 32, 64, 96, 127 })
                sg.drawImage (image, (fw + 2) * f++, 0, fw, fw, 0, frame * fw, fw, fw);
        }
        // Scale never exceeds 1; it shrinks the image to fit cell - 16 in both directions.
        const float scale = jmin (1.0f, (float) (cell - 16) / (float) shown.getWidth(), (float) (cell - 16) / (float) shown.getHeight());
        const int w = roundToInt ((float) shown.getWidth() * scale), h = roundToInt ((float) shown.getHeight() * scale);
        // Masks take the grey through their alpha; other images are drawn at full opacity from the
        // black colour.
        g.setColour (mask ? Colour (0xffa0a0a0) : Colours::black);
        g.drawImage (shown, cx + (cell - w) / 2, cy + (cell - h) / 2, w, h, 0, 0, shown.getWidth(), shown.getHeight(), mask);
        caption (name, cx, cy + cell - 2, cell);
    }
    return sheet;
}
} // namespace

int main (int argc, char** argv)
{
    // The images folder is required; the preview folder is optional.
    if (argc < 2)
    {
        std::cerr << "usage: MorvalentImageGen <images folder> [<preview folder>]" << std::endl;
        return 1;
    }
    // The JUCE GUI runtime must exist before any font or image is made.
    ScopedJuceInitialiser_GUI juceRuntime;
    const auto cwd = File::getCurrentWorkingDirectory();
    // Relative paths are resolved against the current working directory.
    const auto folder = cwd.getChildFile (argv[1]);
    // A folder that cannot be made shows up as a failed write below.
    folder.createDirectory();

    using Maker = std::function<Image()>;
    // Each entry pairs a file name with the function drawing it; the list order is the order of
    // writing and of the contact sheet's grid.
    const std::vector<std::pair<String, Maker>> makers {
        { "background.png", panelBackground },
        { "digits-red26.png", [] { return digitStrip (20, 26); } },
        { "digits-red32.png", [] { return digitStrip (24, 32); } },
        { "displayBackground.png", displayBackground },
        { "graddelay96.png", delayRing },
        { "gradfeedback64.png", feedbackRing },
        { "gradgain64.png", gainRing },
        { "gradhicut64.png", hicutRing },
        { "gradlevel64.png", levelRing },
        { "gradlfo64.png", lfoRing },
        { "gradpan64.png", panRing },
        { "gradpitch96.png", pitchRing },
        { "knob96.png", [] { return knobStrip (96); } },
        { "labelboth.png", [] { return caption (29, 12, { "BOTH" }); } },
        { "labeldelay.png", [] { return caption (68, 18, { "DELAY" }); } },
        { "labelfeedback.png", [] { return caption (94, 16, { "FEEDBACK" }); } },
        { "labelflange.png", [] { return caption (41, 12, { "FLANGE" }); } },
        { "labelhicut.png", [] { return caption (61, 16, { "HI-CUT" }); } },
        { "labelinput.png", [] { return caption (56, 16, { "INPUT" }); } },
        { "labellevel.png", [] { return caption (56, 16, { "LEVEL" }); } },
        { "labellfo.png", [] { return caption (36, 16, { "LFO" }); } },
        { "labellink.png", [] { return caption (36, 12, { "LINK" }); } },
        { "labelmicro.png", [] { return caption (37, 12, { "MICRO" }); } },
        { "labelmode.png", [] { return caption (32, 24, { "VINTAGE", "MODE" }); } },
        { "labelmono.png", [] { return caption (33, 12, { "MONO" }); } },
        { "labeloff.png", [] { return caption (31, 12, { "OFF" }); } },
        { "labeloutput.png", [] { return caption (73, 16, { "OUTPUT" }); } },
        { "labelpan.png", [] { return caption (39, 16, { "PAN" }); } },
        { "labelpingpong.png", [] { return caption (30, 24, { "PING", "PONG" }); } },
        { "labelpitch.png", [] { return caption (62, 18, { "PITCH" }); } },
        { "labelrevlink.png", [] { return caption (36, 24, { "REV", "LINK" }); } },
        { "labelpanlink.png", [] { return caption (25, 12, { "PAN" }); } },
        { "labelshifterslink.png", [] { return caption (96, 12, { "SHIFTERS LINK" }, Ink::accentSoft); } },
        { "labelstereofb.png", [] { return caption (86, 24, { "STEREO", "FEEDBACK" }, Ink::accentSoft); } },
        { "levelmeter.png", levelMeterStrip },
        { "logo-192.png", makerLogo },
        { "newknob64.png", [] { return knobStrip (64); } },
        { "rect_togglebutton.png", switchStrip },
        { "shadow64.png", [] { return knobShadow (64, 80); } },
        { "shadow96.png", [] { return knobShadow (96, 120); } },
        { "toolbar.png", toolbarIcons },
        { "morvalent_logo.png", productLogo },
    };

    Images images;
    StringArray order;
    // The first failed write ends the program with status 1; files already written stay.
    for (const auto& [name, make] : makers)
    {
        const auto image = make();
        if (! writePng (image, folder.getChildFile (name)))
        {
            std::cerr << "cannot write " << name << std::endl;
            return 1;
        }
        // Images are kept in memory for the previews.
        images.byFile[name] = image;
        order.add (name);
    }
    std::cout << "wrote " << makers.size() << " images to " << folder.getFullPathName() << std::endl;

    // Previews are made only when a second folder is given.
    if (argc > 2)
    {
        const auto previews = cwd.getChildFile (argv[2]);
        previews.createDirectory();
        const auto panel = assemblePanel (images);
        writePng (panel, previews.getChildFile ("panel.png"));
        writePng (editorView (images, panel), previews.getChildFile ("editor.png"));
        writePng (contactSheet (images, order), previews.getChildFile ("contact-sheet.png"));
        // Close-ups for checking the drawing pixel by pixel.
        const auto zoomFolder = SystemStats::getEnvironmentVariable ("MORVALENT_IMAGEGEN_ZOOM", {});
        // Close-ups are written only when the environment variable names a folder.
        if (zoomFolder.isNotEmpty())
        {
            auto zoom = [&] (const Image& source, Rectangle<int> area, int factor, const String& name)
            {
                auto out = newImage (area.getWidth() * factor, area.getHeight() * factor);
                Graphics zg (out);
                // Low-quality resampling enlarges each source pixel into a factor x factor block,
                // so the pixels can be checked one by one.
                zg.setImageResamplingQuality (Graphics::lowResamplingQuality);
                zg.drawImage (source, 0, 0, out.getWidth(), out.getHeight(), area.getX(), area.getY(), area.getWidth(), area.getHeight());
                writePng (out, File (zoomFolder).getChildFile (name));
            };
            zoom (panel, { 0, 0, 260, 326 }, 3, "zoom-left.png");
            zoom (panel, { 257, 0, 506, 326 }, 2, "zoom-shifter.png");
            zoom (panel, { 1269, 0, 305, 326 }, 3, "zoom-right.png");
            zoom (images["toolbar.png"], { 0, 0, 30, 450 }, 2, "zoom-toolbar.png");
            zoom (images["digits-red32.png"], { 0, 0, 288, 32 }, 3, "zoom-digits32.png");
            zoom (images["digits-red26.png"], { 0, 0, 240, 26 }, 3, "zoom-digits26.png");
            zoom (images["knob96.png"], { 0, 0, 96, 96 }, 4, "zoom-knob96.png");
            // Frame 127, the end of the arc, starts at row 64 * 127 = 8128.
            zoom (images["newknob64.png"], { 0, 64 * 127, 64, 64 }, 5, "zoom-knob64.png");
            zoom (images["rect_togglebutton.png"], { 0, 0, 132, 26 }, 5, "zoom-switch.png");
            zoom (images["levelmeter.png"], { 0, 0, 30, 90 }, 5, "zoom-meter.png");
            zoom (images["logo-192.png"], { 0, 0, 192, 50 }, 3, "zoom-logo192.png");
        }
        std::cout << "wrote previews to " << previews.getFullPathName() << std::endl;
    }
    return 0;
}
