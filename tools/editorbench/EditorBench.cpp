// Prints what an open editor costs the host's message thread, on a real X display:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" MorvalentEditorBench
//
// - opening: from createEditor to the first complete paint of the window, cold (images not yet
//   decoded) and warm (a later opening);
// - a full repaint of the window at the scales 0.75, 1.0 and 1.5;
// - one 30 Hz meter frame with moving levels: the editor's poll plus the repaint it causes, and
//   whether that repaint stays within the two meters;
// - the memory the editor's decoded images take.
//
// The editor is the real one, built from the same library as the module; it runs with a home
// folder of its own.

#include "BinaryData.h"
#include "TestHome.h"
#include "KeepRequestsLocal.h"
#include "editor/LevelMeter.h"
#include "editor/PluginEditor.h"
#include "engine/MultiPitchShifterAudioProcessor.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// Sits on top of the editor and paints nothing; what it is asked to paint is what the window
// repaints. Besides the bounds of each pass it notes whether the pass reached any 8 x 8 tile of
// the window that lies clear of the allowed areas (the meters).
struct RepaintProbe : juce::Component
{
    RepaintProbe() { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics& g) override
    {
        painted = painted.getUnion (g.getClipBounds());
        for (int y = 0; y < getHeight(); y += 8)
            for (int x = 0; x < getWidth(); x += 8)
            {
                const juce::Rectangle<int> tile (x, y, 8, 8);
                const bool allowedTile = std::any_of (allowed.begin(), allowed.end(),
                                                      [&] (auto& a) { return a.intersects (tile); });
                if (! allowedTile && g.clipRegionIntersects (tile))
                    outside = true;
            }
    }

    std::vector<juce::Rectangle<int>> allowed;
    juce::Rectangle<int> painted;
    bool outside = false;
};

// The host's side: a desktop window holding the editor, which notes when it was first painted
// whole (its children are painted before paintOverChildren).
struct HostFrame : juce::Component
{
    explicit HostFrame (juce::AudioProcessorEditor* e) : editor (e)
    {
        addAndMakeVisible (*editor);
        addAndMakeVisible (probe);
        setSize (editor->getWidth(), editor->getHeight());
        probe.setBounds (getLocalBounds());
    }

    ~HostFrame() override
    {
        removeFromDesktop();
        if (auto* processor = editor->getAudioProcessor())
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    // The frame is painted first and finished last in every paint pass of the window, so the
    // time between the two is what the pass cost (the copy to the screen aside).
    void paint (juce::Graphics&) override { paintStart = Clock::now(); }
    void paintOverChildren (juce::Graphics&) override
    {
        lastPaintMs = millisecondsSince (paintStart);
        painted = true;
    }

    // Repaints the given area (all of it by default) and waits for the pass; its time in ms.
    double repaintAndWait (juce::Rectangle<int> area = {})
    {
        painted = false;
        if (! area.isEmpty())
            repaint (area);
        return waitForPaint();
    }

    double waitForPaint()
    {
        const auto start = Clock::now();
        while (! painted && millisecondsSince (start) < 1000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        return painted ? lastPaintMs : -1.0;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    RepaintProbe probe;
    bool painted = false;
    Clock::time_point paintStart;
    double lastPaintMs = 0.0;
};

void collectMeters (juce::Component& c, std::vector<juce::Component*>& out)
{
    if (dynamic_cast<LevelMeter*> (&c) != nullptr)
        out.push_back (&c);
    for (auto* child : c.getChildren())
        collectMeters (*child, out);
}

// Opens an editor in a host window and returns the time to its first complete paint.
double openAndPaint (MultiPitchShifterAudioProcessor& processor, std::unique_ptr<HostFrame>& frame)
{
    const auto start = Clock::now();
    frame = std::make_unique<HostFrame> (processor.createEditor());
    frame->setTopLeftPosition (0, 0);
    frame->addToDesktop (0);
    frame->setVisible (true);
    while (! frame->painted && millisecondsSince (start) < 5000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    const auto total = millisecondsSince (start);
    pump (100);
    return total;
}

// One block of a sine at the given level, so the meters have something to show.
void playBlock (MultiPitchShifterAudioProcessor& processor, float levelDb, double& phase)
{
    juce::AudioBuffer<float> buffer (2, 1600);
    juce::MidiBuffer midi;
    const auto amplitude = juce::Decibels::decibelsToGain (levelDb);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto s = amplitude * (float) std::sin (phase);
        phase += juce::MathConstants<double>::twoPi * 220.0 / 48000.0;
        buffer.setSample (0, i, s);
        buffer.setSample (1, i, s);
    }
    processor.processBlock (buffer, midi);
}

// The decoded size of the embedded images the open editor holds: an image that the editor
// holds has more owners than the cache and this loop.
void printImageMemory()
{
    size_t usedBytes = 0, allBytes = 0;
    int used = 0, all = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        if (! name.endsWith ("_png"))
            continue;
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        const bool wasHeld = [&]
        {
            const auto image = juce::ImageCache::getFromMemory (data, size);
            return image.getReferenceCount() > 2;
        }();
        auto image = juce::ImageCache::getFromMemory (data, size);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto bytes = (size_t) pixels.lineStride * (size_t) image.getHeight();
        allBytes += bytes;
        ++all;
        if (wasHeld)
        {
            usedBytes += bytes;
            ++used;
            std::printf ("    %-26s %5d x %-5d %8.1f KiB\n", name.toRawUTF8(), image.getWidth(), image.getHeight(),
                         (double) bytes / 1024.0);
        }
    }
    std::printf ("  decoded images held by the editor: %d of %d, %.2f MiB (all %d embedded images: %.2f MiB)\n",
                 used, all, (double) usedBytes / (1024.0 * 1024.0), all, (double) allBytes / (1024.0 * 1024.0));
}

int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int main()
{
    ::XInitThreads();
    ::XSetErrorHandler (ignoreXError);
    keepRequestsLocal();
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "MorvalentEditorBench: no X display; run it under xvfb-run\n");
        return 1;
    }

    const TestHome::Scoped home;
    juce::ScopedJuceInitialiser_GUI juce;
    {
        MultiPitchShifterAudioProcessor processor;
        processor.setPlayConfigDetails (2, 2, 48000.0, 1600);
        processor.prepareToPlay (48000.0, 1600);

        std::printf ("Morvalent editor benchmark (%s)\n", juce::SystemStats::getCpuModel().toRawUTF8());

        // Opening.
        std::unique_ptr<HostFrame> frame;
        const double cold = openAndPaint (processor, frame);
        std::vector<double> warm;
        for (int i = 0; i < 5; ++i)
        {
            frame.reset();
            pump (50);
            warm.push_back (openAndPaint (processor, frame));
        }
        std::printf ("  createEditor to first complete paint: %.1f ms cold (images decoded), %.1f ms warm (median of 5)\n",
                     cold, median (warm));

        // Full repaints.
        for (const float scale : { 0.75f, 1.0f, 1.5f })
        {
            juce::Desktop::getInstance().setGlobalScaleFactor (scale);
            pump (200);
            // As a host window does, the frame follows the editor's logical size.
            frame->setSize (frame->editor->getWidth(), frame->editor->getHeight());
            pump (200);
            std::vector<double> times;
            for (int i = 0; i < 30; ++i)
            {
                frame->painted = false;
                frame->repaint();
                times.push_back (frame->waitForPaint());
            }
            std::printf ("  full repaint at scale %.2f (about %d x %d pixels): %.2f ms (median of 30)\n", scale,
                         juce::roundToInt (1050.0f * scale), juce::roundToInt (242.0f * scale), median (times));
        }
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        pump (200);
        frame->setSize (frame->editor->getWidth(), frame->editor->getHeight());
        pump (200);
        frame->repaintAndWait (frame->getLocalBounds());
        pump (500);

        // Meter frames with moving levels: the poll and the repaint it causes, at scale 1.
        auto* editor = dynamic_cast<MultiPitchShifterAudioProcessorEditor*> (frame->editor.get());
        editor->stopTimer(); // the frames below are driven one at a time
        std::vector<juce::Component*> meters;
        collectMeters (*editor, meters);
        for (auto* m : meters)
            frame->probe.allowed.push_back (frame->getLocalArea (m, m->getLocalBounds()).expanded (1));

        double phase = 0.0;
        std::vector<double> poll, paintTimes;
        int frames = 0, meterOnlyFrames = 0;
        for (int i = 0; i < 120; ++i)
        {
            playBlock (processor, -40.0f + 38.0f * (float) (0.5 + 0.5 * std::sin (i * 0.3)), phase);
            frame->probe.painted = {};
            frame->probe.outside = false;
            frame->painted = false;
            const auto start = Clock::now();
            editor->timerCallback();
            poll.push_back (millisecondsSince (start));
            const auto paintMs = frame->waitForPaint();
            if (paintMs >= 0.0)
            {
                paintTimes.push_back (paintMs);
                ++frames;
            }
            if (paintMs >= 0.0 && ! frame->probe.outside)
                ++meterOnlyFrames;
            else if (std::getenv ("MORVALENT_BENCH_DEBUG") != nullptr)
                std::printf ("    frame %d repainted %s\n", i, frame->probe.painted.toString().toRawUTF8());
        }
        std::printf ("  meter frame (30 Hz, moving levels): poll %.3f ms + repaint %.3f ms (medians of %d frames)\n",
                     median (poll), median (paintTimes), frames);
        std::printf ("  %d of 120 frames repainted only the two meters (%d meters; nothing outside them was painted)\n",
                     meterOnlyFrames, (int) meters.size());
        printImageMemory();
        frame.reset();
        processor.releaseResources();
    }
    return 0;
}
