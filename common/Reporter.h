// The narrow interface through which long work reports as it goes: coloured log lines,
// the status text, progress and the points where a window may repaint. Boxes and the
// drive panel's labels are the window's own (app/WindowReporter.h): the core never shows
// them. The GUI, the command-line tool and the tests each implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/Bytes.h"

namespace brevinor {

// Colour values in the $00BBGGRR layout.
enum class LogColour : std::uint32_t {
    Black = 0x000000,   // a plain progress line
    Green = 0x008000,   // a step that succeeded
    Red = 0x0000FF,     // an error that ends the operation
    Maroon = 0x000080,  // a warning after which the operation goes on
    Blue = 0xFF0000,    // debug detail, shown only in debug mode
    Gray = 0x808080,    // search feedback
};

class Reporter {
public:
    virtual ~Reporter() = default;

    // One log line. Blue lines are debug detail: a front end drops them unless in debug mode.
    virtual void Log(std::string_view message, LogColour colour) = 0;

    virtual void SetStatus(std::string_view /*text*/) {}
    // How far a long operation has come: done of total units (records in a scan). Called
    // often (every few hundred units); a front end draws from it as it sees fit.
    virtual void SetProgress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
    // Lets a window repaint and handle pending input.
    virtual void Pump() {}

    // Debug mode: when on, the operations write raw dumps through WriteDump.
    virtual bool DebugMode() const { return false; }
    // Writes a dump file into the debug folder; returns the count of bytes written (0 on failure).
    virtual std::size_t WriteDump(std::string_view /*fileName*/, ByteView /*bytes*/) { return 0; }
};

// Reports nothing. For callers that only want the result.
class NullReporter final : public Reporter {
public:
    void Log(std::string_view, LogColour) override {}
};

}  // namespace brevinor
