// The one escaper for text from a disk that the command-line tool prints.
#include <gtest/gtest.h>

#include "cli/TerminalText.h"

namespace brevinor::cli {
namespace {

// Only C0 controls, DEL, C1 controls, bidi formatting characters and malformed UTF-8 are changed.
// Valid text, including a real U+FFFD, passes through untouched.
TEST(TerminalText, EscapesWhatATerminalWouldActOnAndNothingElse) {
    // in is a std::string so the case built with an explicit length of 7 keeps its leading NUL
    // byte.
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "report 2024.txt", "report 2024.txt"},
        {"non-Latin text untouched", "\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82 \xe6\x97\xa5\xe6\x9c\xac \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a \xf0\x9f\x93\x84",
         "\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82 \xe6\x97\xa5\xe6\x9c\xac \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a \xf0\x9f\x93\x84"},
        {"a real U+FFFD kept", "a\xef\xbf\xbd" "b", "a\xef\xbf\xbd" "b"},
        {"line breaks, tab, backslash", "a\nb\rc\td\\e", "a\\nb\\rc\\td\\\\e"},
        {"other C0 controls", std::string("\x00\x01\x1b[31m", 7), "\\x00\\x01\\x1b[31m"},
        {"DEL", "a\x7f" "b", "a\\x7fb"},
        {"C1 controls", "a\xc2\x80" "b\xc2\x9b" "c\xc2\x9f", "a\\u0080b\\u009bc\\u009f"},
        {"just past C1", "\xc2\xa0", "\xc2\xa0"},
        {"bidi marks", "\xe2\x80\x8e\xe2\x80\x8f", "\\u200e\\u200f"},
        {"bidi embeddings and overrides", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
         "\\u202a\\u202b\\u202c\\u202d\\u202e"},
        {"bidi isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
        {"just outside the bidi ranges", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        {"a stray byte", "a\xff" "b", "a\\xffb"},
        {"a cut sequence at the end", "a\xe2\x80", "a\\xe2\\x80"},
        {"an overlong encoding", "\xc0\xaf", "\\xc0\\xaf"},
        {"an encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"a continuation byte alone", "\x80z", "\\x80z"},
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalSafe(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace brevinor::cli
