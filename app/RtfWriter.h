// A small Rich Text Format writer for the event log's copy "LOG.RTF": one paragraph per
// log line, the black time-stamp prefix and the message in the line's colour.
#pragma once

#include <string>
#include <vector>

#include "common/Reporter.h"

namespace brevinor::app {

struct RtfLogLine {
    std::string prefix;   // "{time stamp} | ", UTF-8
    std::string message;  // UTF-8; CR LF, CR or LF inside it start a new line in the same colour
    LogColour colour = LogColour::Black;
};

// The colour table's order: \cf1 is black, then green, red, maroon, blue, gray.
int RtfColourIndex(LogColour colour);

// The whole document. ASCII text is written as is, with \ { } escaped; every other
// character as \uN? (UTF-16 code units as signed decimals, so characters beyond the
// basic plane become surrogate pairs); tabs as \tab, other control characters dropped.
std::string WriteRtf(const std::vector<RtfLogLine>& lines);

// Appends text escaped for RTF.
void AppendRtfText(std::string& out, const std::string& utf8);

}  // namespace brevinor::app
