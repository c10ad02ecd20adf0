#pragma once

#include <juce_core/juce_core.h>

// JUCE's JSON parser recurses once per level of nesting and, on a minus sign that no
// digit follows, reads on past the end of its text. Every text from outside (a host's state, a
// preset or settings file, the web service's reply) is walked here first, without recursion and
// by the parser's own rules, and handed to the parser only when it is safe.
namespace JsonGuard
{

enum class Verdict
{
    safe,      // the parser may be run on the text
    tooDeep,   // more than maxDepth arrays and objects nested (valid JSON or not)
    malformed  // a minus sign outside a string with no digit after it: no JSON at all
};

// Safe when the text nests at most maxDepth arrays and objects and every minus sign outside a
// string is followed (after white space) by a digit. Strings
// are skipped as the parser reads them: opened by a double or a single quote, closed only by
// the same quote, a backslash taking the next character with it whatever it is. Anything else
// that is malformed is left for the parser to reject.
Verdict check (juce::String::CharPointerType text, int maxDepth);

inline bool isSafeToParse (const juce::String& text, int maxDepth)
{
    return check (text.getCharPointer(), maxDepth) == Verdict::safe;
}

} // namespace JsonGuard
