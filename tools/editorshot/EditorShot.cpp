// Writes a PNG of the plug-in's editor as a host shows it.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" MorvalentEditorShot [options] -o editor.png
//     --scale S       the saved window scale the editor opens with (default 1.0)
//     --program N     host program to choose first (0 "default", 1 to 40 the factory presets)
//     --level DB      level of the sine fed through before the picture, for the meters
//                     (default -9; -100 feeds nothing)
//     --bundle PATH   the Morvalent.vst3 to load (default: the one this build made)
//
// It runs with a home folder of its own, so the user's settings and presets are untouched.

#include "HostKit.h"
#include "KeepRequestsLocal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "MorvalentEditorShot: " << message << std::endl;
    return 1;
}

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// The screen's pixels in the given area, read back from the X server: the plug-in draws into
// a window of its own inside the host's, which only the server sees whole.
juce::Image grabScreen (juce::Rectangle<int> area)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image result;
    if (XImage* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                               (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x0 = 0; x0 < area.getWidth(); ++x0)
            {
                const auto p = XGetPixel (x, x0, y);
                pixels.setPixelColour (x0, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff),
                                                            (juce::uint8) ((p >> 8) & 0xff),
                                                            (juce::uint8) (p & 0xff)));
            }
        XDestroyImage (x);
    }
    XCloseDisplay (display);
    return result;
}

// A few blocks of a 220 Hz sine, so that the meters show a level as they would while playing.
void feedSignal (juce::AudioPluginInstance& plugin, float levelDb)
{
    const double rate = 48000.0;
    const int block = 512;
    plugin.prepareToPlay (rate, block);
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    const float amplitude = juce::Decibels::decibelsToGain (levelDb);
    double phase = 0.0;

    for (int b = 0; b < 40; ++b)
    {
        buffer.clear();
        for (int i = 0; i < block; ++i)
        {
            const auto s = amplitude * (float) std::sin (phase);
            phase += juce::MathConstants<double>::twoPi * 220.0 / rate;
            for (int c = 0; c < plugin.getTotalNumInputChannels(); ++c)
                buffer.setSample (c, i, s);
        }
        plugin.processBlock (buffer, midi);
    }
}
// JUCE installs its X error handler only inside an application of its own; a
// harmless error from a bare X server (a BadAtom) would otherwise end the program.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    ::XInitThreads();
    ::XSetErrorHandler (ignoreXError);
    keepRequestsLocal();

    float scale = 1.0f, level = -9.0f;
    int program = -1;
    juce::String output, bundleArg;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        auto value = [&]() -> juce::String { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
        if (arg == "--scale") scale = value().getFloatValue();
        else if (arg == "--program") program = value().getIntValue();
        else if (arg == "--level") level = value().getFloatValue();
        else if (arg == "--bundle") bundleArg = value();
        else if (arg == "-o") output = value();
        else return fail ("unknown option " + arg);
    }
    if (output.isEmpty())
        return fail ("no output file (-o editor.png)");
    if (std::getenv ("DISPLAY") == nullptr)
        return fail ("no X display: run it under xvfb-run");

    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (output);

    // A home of our own: the module keeps its settings and presets there.
    const auto home = juce::File::createTempFile ("-morvalent-shot");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    auto settings = home.getChildFile (".config/Quillbeck/Morvalent/Morvalent.cfg");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText ("{\n  \"Scale\": \"" + juce::String (scale) + "\"\n}");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::String error;
        const auto bundle = bundleArg.isNotEmpty() ? juce::File (bundleArg) : HostKit::bundlePath (MORVALENT_BUILT_BUNDLE);
        auto plugin = HostKit::loadPlugin (bundle, 48000.0, 512, error);
        if (plugin == nullptr)
            result = fail (error);
        else
        {
            if (program >= 0)
                plugin->setCurrentProgram (program);

            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            if (editor == nullptr)
                result = fail ("the plug-in gave no editor");
            else
            {
                editor->setTopLeftPosition (0, 0);
                editor->addToDesktop (0);
                editor->setVisible (true);
                pump (500);
                if (level > -100.0f)
                    feedSignal (*plugin, level);
                pump (1000);

                const auto image = grabScreen (editor->getScreenBounds());
                plugin->editorBeingDeleted (editor.get());
                editor.reset();
                pump (100);

                outputFile.deleteFile();
                juce::FileOutputStream out (outputFile);
                juce::PNGImageFormat png;
                if (! image.isValid() || ! out.openedOk() || ! png.writeImageToStream (image, out))
                    result = fail ("could not write " + outputFile.getFullPathName());
                else
                    std::cout << outputFile.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight()
                              << std::endl;
            }
        }
    }
    home.deleteRecursively();
    return result;
}
