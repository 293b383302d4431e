// The main window's texts table.
#include "app/WindowTexts.h"

#include <stdexcept>

namespace brevinor::app {
namespace {

// Names must match the control names the windows look up, and empty texts leave a label blank
// until a scan fills it. Lookup is linear, so order does not matter, but if a name appears twice
// the first entry wins.
constexpr ControlText kTexts[] = {
    {"Drive_Title", "Drive Info"},
    {"Drive_NameLbl", "Name : Unknown"},
    {"Drive_SerialLbl", "Serial : Unknown"},
    {"Drive_SizeLbl", "Size : Unknown"},
    {"Drive_MFTLocationLbl", "MFT Location : Unknown"},
    {"Drive_MFTSizeLbl", "MFT Size : Unknown"},
    {"Drive_MFTRecordsCountLbl", "Number of Records : Unknown"},
    {"Drive_DeletedFilesLbl", ""},
    {"Drive_UnreadableRecordsLbl", ""},
    {"ScannedFiles_Title", "Report Search"},
    {"ScannedFiles_Subtitle1", "File Name Search"},
    {"ScannedFiles_Subtitle2", "Record Offset Search"},
    {"Label1", "Scanning for Deleted Files...\r\n\r\nPlease Wait..."},
    {"Label2", "Get Data Recovery Software at"},
    {"LogLbl", "Program Ready"},
    {"ScanBtn", "Scan Drive"},
    {"RecoverBtn", "  Recover the Selected File"},
    {"SortRadioGroup", " Sort order"},
    {"SortRadioGroup_Item0", "by Location"},
    {"SortRadioGroup_Item1", "by Name"},
    {"Log_ShowWarningsCheckBox", "Log Warnings for Invalid MFT Records   "},
    {"Log_DebugModeCheckBox", "Debug Mode"},
};

// HintOf throws for any control missing here, while WindowHints lets a window walk only the
// controls that have a hint. ScanBtn sits in both tables, once for its caption and once for its
// hint.
constexpr ControlText kHints[] = {
    {"ScannedFiles_FileNameSearchBtn", "Find Next Occurrence..."},
    {"ScannedFiles_OffsetSearchBtn", "Reach this Offset..."},
    {"ScannedFiles_OffsetEdit", "Hexadecimal Value Required"},
    {"ScanBtn", "Right-click for a Deep Scan: the free space too, for files the MFT no longer lists; or to add the files the volume's snapshots still hold"},
};

// Returns the first entry whose name matches; what only names the table in the exception's
// message.
std::string_view Find(std::span<const ControlText> table, std::string_view name, const char* what) {
    for (const ControlText& entry : table) {
        if (entry.name == name) return entry.text;
    }
    throw std::out_of_range(std::string("No ") + what + " in the window's texts for " + std::string(name));
}

}  // namespace

std::span<const ControlText> WindowTexts() { return kTexts; }
std::string_view TextOf(std::string_view name) { return Find(kTexts, name, "text"); }

std::span<const ControlText> WindowHints() { return kHints; }
std::string_view HintOf(std::string_view name) { return Find(kHints, name, "hint"); }

std::string DriveNameText(std::string_view volumeLabel) {
    // An empty label falls back to the table's starting text, "Name : Unknown"; any other label
    // keeps the same "Name : " prefix, so the panel's wording stays one shape.
    if (volumeLabel.empty()) return std::string(TextOf("Drive_NameLbl"));
    return "Name : " + std::string(volumeLabel);
}

}  // namespace brevinor::app
