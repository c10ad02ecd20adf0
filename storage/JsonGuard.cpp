/*
 * Walks the text once, tracking only whether it is inside a quoted string and how deeply brackets
 * nest, and stops at the first fault.
 */
#include "JsonGuard.h"

namespace JsonGuard
{

Verdict check (juce::String::CharPointerType text, int maxDepth)
{
    int depth = 0;
    juce::juce_wchar quote = 0;

    for (;;)
    {
        const auto c = text.getAndAdvance();
        if (c == 0)
            return Verdict::safe;

        if (quote != 0)
        {
            // A backslash skips the next character, so \" does not close the string; one at the
            // very end is left to the parser.
            if (c == '\\')
            {
                if (*text == 0)
                    return Verdict::safe;
                ++text;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            continue;
        }

        switch (c)
        {
            case '"':
            case '\'':
                quote = c;
                break;
            case '{':
            case '[':
                // With maxDepth 2, "[[[" fails on its third bracket.
                if (++depth > maxDepth)
                    return Verdict::tooDeep;
                break;
            case '}':
            case ']':
                // The parser stops at the end of its first value, so closers beyond it never
                // let it descend deeper than counted here.
                --depth;
                break;
            case '-':
                // " - 5" passes, since white space may follow the minus; "-x" and a trailing "-"
                // are malformed.
                text = text.findEndOfWhitespace();
                if (! juce::CharacterFunctions::isDigit (*text))
                    return Verdict::malformed;
                break;
            default:
                break;
        }
    }
}

} // namespace JsonGuard
