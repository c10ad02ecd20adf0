// The editor's automatic update check as a host meets it: the built module loaded through
// JUCE's VST3 hosting, its editor opened in a window of the host, the web service a server of
// our own on 127.0.0.1. The throttle lives in a machine-wide registry, so it is tried with two
// instances in one host and with a second host process.

#include "HostKit.h"
#include "TestHome.h"
#include "unit/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifndef MORVALENT_TEST_EMULATOR
 #define MORVALENT_TEST_EMULATOR ""
#endif

using loopback::httpResponse;
using loopback::pumpFor;
using loopback::pumpUntil;

namespace
{
// The settings file the module reads when an instance is created: it sends the check to `url`.
void pointServiceAt (const juce::File& home, const juce::String& url)
{
    auto file = home.getChildFile (".config/Quillbeck/Morvalent/Morvalent.cfg");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("{\"ServiceURL\": \"" + url + "\"}");
}

// One plug-in instance in this host, and its editor in a window of the host's.
class HostedInstance
{
public:
    HostedInstance()
    {
        juce::String error;
        instance = HostKit::loadPlugin (HostKit::bundlePath(), 48000.0, 256, error);
        EXPECT_NE (instance, nullptr) << error;
    }

    ~HostedInstance() { closeEditor(); }

    bool loaded() const { return instance != nullptr; }

    void openEditor()
    {
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (120, 120);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        instance->editorBeingDeleted (editor.get());
        editor.reset();
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

loopback::Response latest (const loopback::Request&) { return { httpResponse (R"({"isLatest":true})") }; }

// This test program again, as a second host process that opens one editor (the test below
// named DISABLED_SecondHostOpensAnEditor) with this process's home and temporary folder.
bool runSecondHost (const juce::File& home)
{
    juce::StringArray command;
    if (juce::String (MORVALENT_TEST_EMULATOR).isNotEmpty())
        command.add (MORVALENT_TEST_EMULATOR);
    command.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    command.add ("--gtest_also_run_disabled_tests");
    command.add ("--gtest_filter=EditorUpdateCheckHost.DISABLED_SecondHostOpensAnEditor");

    ::setenv ("MORVALENT_SECOND_HOST_HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("MORVALENT_SECOND_HOST_TMPDIR", juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess child;
    const bool started = child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    ::unsetenv ("MORVALENT_SECOND_HOST_HOME");
    ::unsetenv ("MORVALENT_SECOND_HOST_TMPDIR");
    if (! started)
        return false;

    const auto output = child.readAllProcessOutput();
    const bool finished = child.waitForProcessToFinish (60000);
    EXPECT_TRUE (finished && child.getExitCode() == 0) << output;
    return finished && output.contains ("[  PASSED  ] 1 test");
}
} // namespace

// The first editor in the host checks, with the product, version and platform; the second
// instance's editor does not while the first instance lives. Once both instances are gone the
// registry is gone too, and the next editor checks again.
TEST (EditorUpdateCheckHost, AutomaticCheckOnceForTwoInstancesInOneHost)
{
    const TestHome::Scoped home;
    loopback::Server service (latest);
    pointServiceAt (home.home(), service.url());

    {
        HostedInstance first, second;
        ASSERT_TRUE (first.loaded() && second.loaded());
        first.openEditor();
        ASSERT_TRUE (pumpUntil ([&] { return service.requestCount() == 1; }, 5000));
        const auto request = service.requests().front();
        EXPECT_EQ (request.method, "POST");
        EXPECT_EQ (request.path, "/api/services/checkversion");
        EXPECT_EQ (request.body, "product=Morvalent&version=1.0.1&platform=linux");

        second.openEditor();
        first.closeEditor();
        first.openEditor();
        pumpFor (800);
        EXPECT_EQ (service.requestCount(), 1u);
    }

    HostedInstance later;
    later.openEditor();
    EXPECT_TRUE (pumpUntil ([&] { return service.requestCount() == 2; }, 5000));
}

// The registry is machine-wide: a second host process opening an editor while an instance of
// this one lives does not check; once this host's instance is gone, it does.
TEST (EditorUpdateCheckHost, AutomaticCheckOnceAcrossHostProcesses)
{
    const TestHome::Scoped home;
    loopback::Server service (latest);
    pointServiceAt (home.home(), service.url());

    {
        HostedInstance here;
        ASSERT_TRUE (here.loaded());
        here.openEditor();
        ASSERT_TRUE (pumpUntil ([&] { return service.requestCount() == 1; }, 5000));

        ASSERT_TRUE (runSecondHost (home.home()));
        pumpFor (100);
        EXPECT_EQ (service.requestCount(), 1u);
    }

    ASSERT_TRUE (runSecondHost (home.home()));
    EXPECT_TRUE (pumpUntil ([&] { return service.requestCount() == 2; }, 2000));
}

// The second host of the test above: opens one editor and keeps it open long enough for its
// check to reach the service.
TEST (EditorUpdateCheckHost, DISABLED_SecondHostOpensAnEditor)
{
    const char* home = std::getenv ("MORVALENT_SECOND_HOST_HOME");
    const char* tmp = std::getenv ("MORVALENT_SECOND_HOST_TMPDIR");
    ASSERT_TRUE (home != nullptr && tmp != nullptr);
    ::setenv ("HOME", home, 1);
    ::setenv ("TMPDIR", tmp, 1);

    HostedInstance instance;
    ASSERT_TRUE (instance.loaded());
    instance.openEditor();
    pumpFor (1500);
}

// The host closes the editor's window while the service never answers: the window goes at
// once, without waiting for the request.
TEST (EditorUpdateCheckHost, ClosingTheWindowDuringACheckThatNeverAnswers)
{
    const TestHome::Scoped home;
    loopback::Server service ([] (const loopback::Request&) { return loopback::Response { {}, true }; });
    pointServiceAt (home.home(), service.url());

    HostedInstance instance;
    ASSERT_TRUE (instance.loaded());
    instance.openEditor();
    ASSERT_TRUE (pumpUntil ([&] { return service.requestCount() == 1; }, 5000));

    const auto started = juce::Time::getMillisecondCounter();
    instance.closeEditor();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u); // far below the 10 s the checker may wait for its worker
    service.release();
}
