// The system's boxes and file dialogs as the main window uses them: message boxes that are
// system-modal, topmost and brought to the foreground, the save dialog that asks before it
// replaces a file, and the folder dialog. Texts are UTF-8; an empty path: the user cancelled.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "app/WindowReporter.h"

namespace brevinor::win32 {

// One OK button and the kind's icon (error, warning, information).
void ShowMessageBox(HWND owner, BoxKind kind, std::string_view caption, std::string_view text);
// A warning box with Yes (the default) and No; true for Yes.
bool AskYesNoBox(HWND owner, std::string_view caption, std::string_view text);
// The save dialog (GetSaveFileNameW), preset with a plain file name.
std::string AskSaveFilePath(HWND owner, std::string_view presetName);
// The folder dialog (IFileDialog picking folders; SHBrowseForFolderW where it is missing).
std::string AskFolderPath(HWND owner);

}  // namespace brevinor::win32
