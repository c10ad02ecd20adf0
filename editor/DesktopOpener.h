#pragma once

#include <juce_core/juce_core.h>

// Hands files and web addresses to the desktop's opener (xdg-open) without ever going through
// a shell: addresses come from outside the program (the web service's reply, a settings file),
// and a shell would run whatever command substitution they carry.

// Starts a program found on PATH with the given arguments, without a shell, detached from
// this process (its own session, input and output on /dev/null). Returns false when the
// program cannot be found or started.
bool startDetachedProcess (const juce::String& program, const juce::StringArray& arguments);

// Whether the text is a plain web address: http or https, a host, and only characters a URL
// is written with, leaving out those the opener's own shell script could still act on ($, '
// and the backquote).
bool isWebAddress (const juce::String& address);

// Opens a web address in the default browser through the desktop opener. Anything that is no
// plain web address (a file, a path, a program's name) is refused: false, and nothing starts.
bool openWebAddress (const juce::String& address);
