// A text read from a disk made safe to show on one line of a control: C0 controls and DEL
// become their control pictures (a line feed U+240A), C1 controls, line and paragraph
// separators and direction controls become <U+XXXX>, so that a name can neither break a
// line nor reorder what is shown after it. Both windows show names through it.
#pragma once

#include <string>
#include <string_view>

namespace brevinor::app {

// UTF-8 in and out; malformed bytes become U+FFFD.
std::string VisibleText(std::string_view text);

}  // namespace brevinor::app
