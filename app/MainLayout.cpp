// The main window's layout table.
#include "app/MainLayout.h"

#include <stdexcept>
#include <string>

namespace brevinor::app {
namespace {

// Each control's place in the main window, one entry per name, looked up by PlaceOf. A name must
// be unique here: the search stops at the first match, so a later entry with the same name would
// never be found. Add a row here for each new control the window places.
constexpr ControlPlace kPlaces[] = {
    {"Drive_Background", 8, 40, 271, 241},
    {"ScannedFiles_Background", 8, 288, 271, 257},
    {"ScannedFiles_Icon", 19, 289, 49, 49},
    {"Drive_BackgroundSeparator", 22, 91, 241, 1},
    {"ScannedFiles_BackgroundSeparator", 19, 340, 241, 1},
    {"ScannedFiles_DollarSign", 46, 550, 191, 13},
    {"Log_Background", 471, 398, 265, 17},
    {"Shape1", 286, 72, 455, 474},
    {"Label2", 318, 551, 200, 13},
    {"Image1", 283, 0, 461, 73},
    {"Label3", 523, 551, 167, 13},
    {"Image2", 31, 51, 48, 48},
    {"Log_DebugModeCheckBox", 663, 398, 73, 17},
    {"DriveComboBox", 8, 8, 41, 24},
    {"FoundFilesStringGrid", 286, 72, 457, 474},
    {"ScannedFiles_FileNameEdit", 25, 431, 193, 19},
    {"ScannedFiles_FileNameSearchBtn", 225, 428, 25, 25},
    {"ScanBtn", 56, 8, 223, 25},
    {"ScannedFiles_OffsetEdit", 25, 473, 193, 19},
    {"ScannedFiles_OffsetSearchBtn", 225, 471, 25, 25},
    {"RecoverBtn", 295, 488, 432, 33},
    {"SortRadioGroup", 25, 358, 225, 41},
    {"SortRadioGroup_Item0", 8, 18, 106, 19},
    {"SortRadioGroup_Item1", 116, 18, 104, 19},
    {"Log_ShowWarningsCheckBox", 482, 398, 177, 17},
    {"LogMemo", 286, 405, 452, 140},
    {"LogLbl", 8, 398, 465, 15},
    {"Drive_Title", 56, 49, 217, 32},
    {"Drive_MFTLocationLbl", 31, 182, 164, 16},
    {"Drive_SerialLbl", 31, 134, 111, 16},
    {"Drive_SizeLbl", 31, 158, 102, 16},
    {"Drive_NameLbl", 31, 110, 111, 16},
    {"Drive_MFTSizeLbl", 31, 206, 135, 16},
    {"Drive_MFTRecordsCountLbl", 31, 230, 199, 16},
    {"Drive_DeletedFilesLbl", 31, 250, 232, 16},
    {"Drive_UnreadableRecordsLbl", 31, 266, 232, 13},
    {"ScannedFiles_Title", 56, 296, 217, 32},
    {"ScannedFiles_Subtitle1", 25, 413, 114, 16},
    {"ScannedFiles_Subtitle2", 24, 453, 142, 16},
    {"Label1", 289, 72, 449, 474},
};

}  // namespace

// The span views the static table itself, in its written order, and stays valid for the whole
// program.
std::span<const ControlPlace> MainLayout() { return kPlaces; }

// A linear search through the 40 entries by exact, case-sensitive name. The reference it returns
// points into the static table, so it never dangles.
const ControlPlace& PlaceOf(std::string_view name) {
    for (const ControlPlace& place : kPlaces) {
        if (place.name == name) return place;
    }
    // An unknown name throws, with the name in the message, instead of giving a default place, so
    // a misspelled control name fails at once.
    throw std::out_of_range("No place in the window's layout for " + std::string(name));
}

}  // namespace brevinor::app
