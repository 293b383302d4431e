// The texts of the file details dialog, the same in every window: its caption and buttons,
// the lines it shows of a file about to be recovered, and the extension rule that picks
// the icon and type name. The name and folder come from the disk: their lines are made
// safe to show (app/VisibleText.h). A window only looks up the icon and the type name of
// the extension with its own toolkit.
#pragma once

#include <string>
#include <string_view>

#include "app/MainView.h"

namespace brevinor::app {

inline constexpr std::string_view kFileDetailsCaption = "File Details";
inline constexpr std::string_view kFileDetailsCancelText = "Cancel";
inline constexpr std::string_view kFileDetailsRecoverText = "Recover";
// The record location line before a file is shown, and the start of its line after.
inline constexpr std::string_view kRecordLocationCaption = "MFT File Record Location on Hard Drive :";

// What the dialog's labels say of one file.
struct FileDetailsLines {
    std::string name;       // visible text of the name
    std::string size;       // "184320 Bytes"
    std::string created;    // "Creation : 03/15/24 14:32:07"
    std::string changed;    // "Last Change : 04/02/24"
    std::string location;   // "MFT File Record Location on Hard Drive : $C0012400"
    std::string folder;     // visible text of the folder line; empty when none was given
    std::string condition;  // the condition line; empty when none was given
    std::string source;     // the source and deleted lines, one under the other; often empty
};

FileDetailsLines DetailsLines(const FileDetails& details);

// The extension rule: from the last "." to the end when no "\" or ":" follows it, else
// empty.
std::string ExtensionOf(std::string_view fileName);

// The type name of an extension the desktop or the system does not know, as file managers
// name an unregistered type: "{EXT} File", "File" for a bare "." or none. The extension
// comes in capitals as the toolkit writes them; its leading "." is optional.
std::string UnknownTypeName(std::string_view upperCaseExtension);

}  // namespace brevinor::app
