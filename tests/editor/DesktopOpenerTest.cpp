#include "FakeOpener.h"

#include "editor/DesktopOpener.h"

#include <gtest/gtest.h>

// Only plain http and https addresses are web addresses: nothing a shell or the opener's own
// script could act on, and nothing that names a file or a program.
TEST (DesktopOpener, WebAddressesAreOnlyPlainHttpOrHttps)
{
    for (const char* accepted : { "https://www.quillbeck.example", "http://127.0.0.1:8080/dl/m.zip?v=1.2&os=linux#top",
                                  "HTTPS://DL.EXAMPLE/Morvalent%201.2.zip", "https://user@dl.example:443/a(1)/b;c=d,e!*+" })
        EXPECT_TRUE (isWebAddress (accepted)) << accepted;

    for (const char* refused : { "", "https://", "http:///etc/passwd", "https://:80/x", "file:///tmp/x.sh", "/tmp/x.sh",
                                 "x.sh", "xterm", "ftp://dl.example/m.zip", "javascript:alert(1)", "mailto:a@b.example",
                                 " https://dl.example", "-https://dl.example", "https://dl.example/a b",
                                 "https://dl.example/$(id)", "https://dl.example/${HOME}", "https://dl.example/`id`",
                                 "https://dl.example/'x'", "https://dl.example/\"x\"", "https://dl.example/a\\b",
                                 "https://dl.example/<x>", "https://dl.example/a|b", "https://dl.example/\nid",
                                 "https://dl.example/\t", "https://dl.example/\xc3\xa9" })
        EXPECT_FALSE (isWebAddress (juce::String::fromUTF8 (refused))) << refused;
}

// A refused address starts nothing at all; a web address reaches the opener as one argument.
TEST (DesktopOpener, OpensWebAddressesOnlyAndNeverThroughAShell)
{
    const FakeOpener opener;

    for (const auto& address : opener.hostileAddresses())
        EXPECT_FALSE (openWebAddress (address)) << address;

    EXPECT_TRUE (openWebAddress ("https://dl.example/m.zip?a=1&b=(2);c"));
    EXPECT_EQ (opener.opened (3000), juce::StringArray { "https://dl.example/m.zip?a=1&b=(2);c" });
    EXPECT_FALSE (opener.marker().exists());
}

// Arguments reach the program exactly as given, whatever a shell would make of them.
TEST (DesktopOpener, ArgumentsPassUnchanged)
{
    const FakeOpener opener;
    const juce::String path = "/tmp/a b/$(touch " + opener.marker().getFullPathName() + ")/`id`;'\"x\".pdf";

    EXPECT_TRUE (startDetachedProcess ("xdg-open", { path }));
    EXPECT_EQ (opener.opened (3000), juce::StringArray { path });
    EXPECT_FALSE (opener.marker().exists());
    EXPECT_FALSE (startDetachedProcess ("morvalent-no-such-program", {}));
}
