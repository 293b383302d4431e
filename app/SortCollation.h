// The order the window's sort puts texts in: the user's locale's, given by the window's
// toolkit or system (ICU under Qt, the system's sort keys on Windows). A collation turns a
// text into a binary key once; keys then compare as bytes, so a million rows sort without
// calling the collation for every comparison.
#pragma once

#include <string>
#include <string_view>

namespace brevinor::app {

class SortCollation {
public:
    virtual ~SortCollation() = default;
    // Appends the key of text (UTF-8) to key: for two texts a and b, the keys compare as
    // unsigned bytes (a shorter key that starts the longer one comes first) as a and b
    // compare under the collation, ignoring case. Called from several threads at once
    // when many rows are sorted.
    virtual void AppendKey(std::string_view text, std::string& key) const = 0;
};

}  // namespace brevinor::app
