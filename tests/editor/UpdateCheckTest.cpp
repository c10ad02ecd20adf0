// The editor's update check against a web service of our own on 127.0.0.1: what each reply
// shows after the automatic check and after one the user asked for, the machine-wide throttle,
// the download link (never through a shell), and closing the editor during a check or with a
// box open.

#include "FakeOpener.h"
#include "TestHome.h"
#include "unit/LoopbackHttpServer.h"

#include "editor/PluginEditor.h"
#include "engine/MultiPitchShifterAudioProcessor.h"
#include "online/ConnectionDiagnosis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using loopback::httpResponse;
using loopback::pumpFor;
using loopback::pumpUntil;

namespace
{
// Remembers the alert boxes' messages: a box has no accessor for its text.
struct RecordingLookAndFeel : public MainLookAndFeel
{
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& b1,
                                          const juce::String& b2, const juce::String& b3, juce::MessageBoxIconType icon,
                                          int numButtons, juce::Component* associated) override
    {
        messages.add (message);
        return MainLookAndFeel::createAlertWindow (title, message, b1, b2, b3, icon, numButtons, associated);
    }

    juce::StringArray messages;
};

std::vector<juce::AlertWindow*> openBoxes()
{
    std::vector<juce::AlertWindow*> boxes;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); box != nullptr && box->isShowing())
            boxes.push_back (box);
    return boxes;
}

juce::StringArray buttonTexts (const juce::AlertWindow& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumButtons(); ++i)
        texts.add (box.getButton (i)->getButtonText());
    return texts;
}

// The service: answers every request with the current reply, or holds it open without an
// answer while `hang` is set.
class Service
{
public:
    Service()
        : server ([this] (const loopback::Request&)
                  {
                      const std::lock_guard<std::mutex> l (lock);
                      return hang ? loopback::Response { {}, true } : loopback::Response { httpResponse (reply) };
                  })
    {
    }

    void answer (const std::string& text)
    {
        const std::lock_guard<std::mutex> l (lock);
        reply = text;
        hang = false;
    }

    void neverAnswer()
    {
        const std::lock_guard<std::mutex> l (lock);
        hang = true;
    }

    size_t requests() const { return server.requestCount(); }
    juce::String url() const { return server.url(); }
    void release() { server.release(); }

private:
    std::mutex lock;
    std::string reply = R"({"isLatest":true})";
    bool hang = false;
    loopback::Server server;
};

// One plug-in instance: its settings send the check to the test's service.
struct Instance
{
    explicit Instance (const juce::String& serviceUrl)
    {
        auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                        .getChildFile (".config/Quillbeck/Morvalent/Morvalent.cfg");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("{\"ServiceURL\": \"" + serviceUrl + "\"}");
        processor = std::make_unique<MultiPitchShifterAudioProcessor>();
    }

    // The editor as a host shows it: a window of its own on the screen.
    MultiPitchShifterAudioProcessorEditor& open()
    {
        editor.reset (dynamic_cast<MultiPitchShifterAudioProcessorEditor*> (processor->createEditor()));
        editor->setTopLeftPosition (100, 100);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        editor->setLookAndFeel (&recording);
        return *editor;
    }

    void close()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    ~Instance()
    {
        close();
        processor.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    juce::Component* child (const char* id) const { return editor->getToolBar().findChildWithID (id); }
    bool updateButtonShown() const { return child (ToolBar::updateButtonId)->isVisible(); }
    juce::String updateButtonText() const { return dynamic_cast<juce::Button*> (child (ToolBar::updateButtonId))->getButtonText(); }

    // Whether the main menu offers "Check for updates...", read from the menu as it opens.
    bool checkItemEnabled()
    {
        editor->getToolBar().onMenuClicked();
        bool enabled = false, found = false;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* menu = desktop.getComponent (i); menu != nullptr && menu->getName() == "menu")
                for (auto* item : menu->getChildren())
                    if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == "Check for updates...")
                    {
                        found = true;
                        enabled = handler->getActions().contains (juce::AccessibilityActionType::press);
                    }
        juce::PopupMenu::dismissAllActiveMenus();
        pumpFor (30);
        EXPECT_TRUE (found);
        return enabled;
    }

    RecordingLookAndFeel recording;
    std::unique_ptr<MultiPitchShifterAudioProcessor> processor;
    std::unique_ptr<MultiPitchShifterAudioProcessorEditor> editor;
};

class UpdateCheckTest : public ::testing::Test
{
protected:
    // Opens an editor and waits until its automatic check has been presented.
    static void openAndWaitFor (Instance& instance, const Service& server)
    {
        const auto before = server.requests();
        instance.open();
        EXPECT_TRUE (pumpUntil ([&] { return server.requests() > before; }, 5000));
        EXPECT_TRUE (pumpUntil ([&] { return instance.checkItemEnabled(); }, 5000));
    }

    void openAndWait (Instance& instance) { openAndWaitFor (instance, service); }

    // A check the user asks for, from the menu's callback, until its box shows.
    juce::AlertWindow* checkByHand (Instance& instance)
    {
        const auto boxesBefore = instance.recording.messages.size();
        instance.editor->checkForUpdates (false);
        EXPECT_FALSE (instance.checkItemEnabled());
        EXPECT_TRUE (pumpUntil ([&] { return instance.recording.messages.size() > boxesBefore && ! openBoxes().empty(); }, 8000));
        EXPECT_TRUE (instance.checkItemEnabled());
        const auto boxes = openBoxes();
        return boxes.size() == 1 ? boxes.front() : nullptr;
    }

    TestHome::Scoped home;
    Service service;
};

const std::string newerWithLink = R"({"isLatest":false,"version":"1.2.0","downloadUrl":"https://dl.example/morvalent-1.2.0.zip"})";
} // namespace

// After the automatic check only a newer version that comes with a link shows, as the toolbar's
// update button labelled with the result's message; nothing else shows anything.
TEST_F (UpdateCheckTest, AutomaticCheckShowsOnlyANewerVersionWithALink)
{
    const struct
    {
        std::string reply;
        bool button;
    } rows[] {
        { newerWithLink, true },
        { R"({"isLatest":true})", false },
        { R"({"version":"1.2.0"})", false },                   // no link
        { R"({"message":"Closed for maintenance"})", false }, // the service's refusal
        { "", false },                                        // no reply: the probe runs, nothing shows
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.reply);
        service.answer (row.reply);
        Instance instance (service.url());
        openAndWait (instance);
        pumpFor (50);
        EXPECT_EQ (instance.updateButtonShown(), row.button);
        if (row.button)
        {
            EXPECT_EQ (instance.updateButtonText(), "New version available 1.2.0");
        }
        EXPECT_TRUE (openBoxes().empty());
        EXPECT_TRUE (instance.recording.messages.isEmpty());
    }
}

// A check the user asks for always reports, in one box that replaces the one before.
TEST_F (UpdateCheckTest, ManualCheckReportsEveryOutcomeInABox)
{
    const struct
    {
        std::string reply;
        const char* title;
        juce::MessageBoxIconType icon;
        juce::String message;
        const char* buttons;
    } rows[] {
        { R"({"message":"Closed for maintenance"})", "Error", juce::MessageBoxIconType::WarningIcon, "Closed for maintenance", "OK" },
        { "", "Error", juce::MessageBoxIconType::WarningIcon, makeConnectionFailureMessage (false), "OK" },
        { "<html>Bad gateway</html>", "Error", juce::MessageBoxIconType::WarningIcon, makeConnectionFailureMessage (false), "OK" },
        { R"({"isLatest":true})", "Check for updates", juce::MessageBoxIconType::InfoIcon, "You've got the lastest version.", "OK" },
        { R"({"version":"1.2.0"})", "Check for updates", juce::MessageBoxIconType::InfoIcon, "New version available 1.2.0", "OK" },
        { newerWithLink, "Check for updates", juce::MessageBoxIconType::InfoIcon, "New version available 1.2.0", "Download|Ok" },
    };

    service.answer (R"({"isLatest":true})");
    Instance instance (service.url());
    openAndWait (instance);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.reply);
        service.answer (row.reply);
        auto* box = checkByHand (instance); // the previous row's box is still open
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), row.title);
        EXPECT_EQ (box->getAlertType(), row.icon);
        EXPECT_EQ (instance.recording.messages.strings.getLast(), row.message);
        EXPECT_EQ (buttonTexts (*box).joinIntoString ("|"), row.buttons);
        EXPECT_FALSE (instance.updateButtonShown());
    }
}

// Only "Download" opens the link, and the update button opens it and goes away. The address
// reaches the desktop opener as one argument, never a shell.
TEST_F (UpdateCheckTest, DownloadAndTheUpdateButtonOpenTheLink)
{
    const FakeOpener opener;
    service.answer (newerWithLink);
    Instance instance (service.url());
    openAndWait (instance);

    // "Ok" first: nothing opens.
    auto* box = checkByHand (instance);
    ASSERT_NE (box, nullptr);
    box->getButton (1)->triggerClick();
    EXPECT_TRUE (pumpUntil ([] { return openBoxes().empty(); }, 2000));
    pumpFor (200);
    EXPECT_TRUE (opener.opened().isEmpty());

    box = checkByHand (instance);
    ASSERT_NE (box, nullptr);
    box->getButton (0)->triggerClick();
    EXPECT_EQ (opener.opened (3000), juce::StringArray { "https://dl.example/morvalent-1.2.0.zip" });
    opener.clear();

    ASSERT_TRUE (instance.updateButtonShown());
    dynamic_cast<juce::Button*> (instance.child (ToolBar::updateButtonId))->triggerClick();
    EXPECT_EQ (opener.opened (3000), juce::StringArray { "https://dl.example/morvalent-1.2.0.zip" });
    EXPECT_FALSE (instance.updateButtonShown());
}

// A download address the desktop opener refuses counts as none: no update button offers it,
// and the box the user asks for reports the version with "OK" alone. Nothing runs.
TEST_F (UpdateCheckTest, RefusedDownloadAddressesAreOfferedByNoButton)
{
    const FakeOpener opener;
    auto refused = opener.hostileAddresses();
    refused.addArray ({ "https://", "ftp://dl.example/morvalent-1.2.0.zip", "https://dl.example/morvalent 1.2.0.zip" });

    for (const auto& address : refused)
    {
        SCOPED_TRACE (address);
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("version", "1.2.0");
        object->setProperty ("downloadUrl", address);
        service.answer (juce::JSON::toString (juce::var (object.release()), true).toStdString());

        Instance instance (service.url());
        openAndWait (instance);
        pumpFor (50);
        EXPECT_FALSE (instance.updateButtonShown());

        auto* box = checkByHand (instance);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (instance.recording.messages.strings.getLast(), "New version available 1.2.0");
        ASSERT_EQ (buttonTexts (*box).joinIntoString ("|"), "OK");
        box->getButton (0)->triggerClick();
        pumpFor (300);

        EXPECT_FALSE (opener.marker().exists());
        EXPECT_TRUE (opener.opened().isEmpty());
    }
}

// The automatic check runs once in 6 hours for the whole machine: a second instance's editor
// does not check while the first instance lives, but may ask by hand; once every instance has
// ended, the next editor checks again.
TEST_F (UpdateCheckTest, AutomaticCheckIsThrottledAcrossInstances)
{
    {
        Instance first (service.url()), second (service.url());
        openAndWait (first);
        EXPECT_EQ (service.requests(), 1u);

        second.open();
        pumpFor (500);
        EXPECT_EQ (service.requests(), 1u);
        EXPECT_TRUE (second.checkItemEnabled());

        checkByHand (second);
        EXPECT_EQ (service.requests(), 2u);

        // Nor does a fresh editor of either instance.
        first.close();
        first.open();
        pumpFor (500);
        EXPECT_EQ (service.requests(), 2u);
    }
    EXPECT_EQ (service.requests(), 2u);

    Instance later (service.url());
    openAndWait (later);
    EXPECT_EQ (service.requests(), 3u);
}

// Closing the editor while the service holds the request open returns at once (the request is
// cancelled, not waited for), and nothing of that check shows afterwards.
TEST_F (UpdateCheckTest, ClosingDuringACheckThatNeverAnswersReturnsAtOnce)
{
    for (const bool automatic : { true, false })
    {
        SCOPED_TRACE (automatic ? "automatic" : "by hand");
        Service silent;
        if (automatic)
            silent.neverAnswer();

        Instance instance (silent.url());
        if (automatic)
        {
            instance.open();
        }
        else
        {
            openAndWaitFor (instance, silent);
            silent.neverAnswer();
            instance.editor->checkForUpdates (false);
        }
        ASSERT_TRUE (pumpUntil ([&] { return silent.requests() == (automatic ? 1u : 2u); }, 5000));
        EXPECT_FALSE (instance.checkItemEnabled());

        const auto started = juce::Time::getMillisecondCounter();
        instance.close();
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u); // far below the 10 s the checker may wait for its worker

        pumpFor (400);
        EXPECT_TRUE (openBoxes().empty());
    }
}

// Closing the editor with a box open closes the box; its buttons can no longer act.
TEST_F (UpdateCheckTest, ClosingTheEditorClosesItsBox)
{
    const FakeOpener opener;
    service.answer (newerWithLink);
    Instance instance (service.url());
    openAndWait (instance);
    juce::Component::SafePointer<juce::AlertWindow> box (checkByHand (instance));
    ASSERT_NE (box.getComponent(), nullptr);

    instance.close();
    EXPECT_TRUE (pumpUntil ([] { return openBoxes().empty(); }, 2000));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    pumpFor (200);
    EXPECT_TRUE (opener.opened().isEmpty());
}
