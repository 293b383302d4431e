// What a window adds to a Reporter: modal boxes and the drive panel's labels. Only app/
// and the front ends speak it; the core returns values, and app/ turns them into these.
// The command-line tool implements it too, to print the window's lines with -v.
#pragma once

#include <string_view>

#include "common/Reporter.h"

namespace brevinor {

enum class BoxKind { Error, Warning, Information };

// The six labels of the drive panel.
// Work: the line under the scan's counts where long work tells how far it is (a recovery
// of several files); the counts come back when the work ends.
enum class DriveLabel { Name, Serial, Size, MftLocation, MftSize, RecordsCount, Work };

class WindowReporter : public Reporter {
public:
    // A modal box with one OK button; returns when the user has closed it.
    virtual void ShowBox(BoxKind kind, std::string_view caption, std::string_view text) = 0;

    virtual void SetDriveLabel(DriveLabel /*label*/, std::string_view /*text*/) {}
};

// Shows nothing, for callers that only want the values.
class NullWindowReporter final : public WindowReporter {
public:
    void Log(std::string_view, LogColour) override {}
    void ShowBox(BoxKind, std::string_view, std::string_view) override {}
};

}  // namespace brevinor
