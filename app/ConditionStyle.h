// How the window shows what a listed file's chances are, without changing the grid's
// columns: partly overwritten rows are drawn in maroon and overwritten ones in gray; a
// row's hint and the details dialog give its folder and condition in words; and a file
// saved from a row whose condition is not "Intact" ends with a warning instead of the
// plain success box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/Reporter.h"
#include "recovery/RecoveredFileWriter.h"
#include "scan/Condition.h"

namespace brevinor::app {

// What the window keeps of a listed file beside its five cells: the typed values its
// handlers use, so that none reads a number back out of a cell's text.
struct RowDetails {
    std::string folder;  // as FoundFile::folder: "\Documents", "\" for the root, "?\..." when not followed
    bool folderComplete = false;
    FileCondition condition;
    std::uint64_t location = 0;      // byte offset of the record on the volume
    std::uint64_t recordNumber = 0;  // the record's number in the MFT
};

// The text colour of a row: nothing for the usual colour, Maroon for a partly overwritten
// file, Gray for an overwritten one.
std::optional<LogColour> RowTextColour(const FileCondition& condition);

// "Folder : \Documents\Projects"; a path not followed to the root ends with
// " (not followed to the root)".
std::string FolderLine(const RowDetails& details);
// "Condition : Partly overwritten (37 %)".
std::string ConditionLine(const FileCondition& condition);
// The row's hint: the folder line (its visible text, app/VisibleText.h) and the condition
// line, one under the other.
std::string RowHintText(const RowDetails& details);

// The closing box after a file was written: nothing when the file is complete and its
// condition is "Intact" (the plain success box then follows); otherwise the warning text,
// which names the saved path and says what is missing or overwritten.
std::optional<std::string> RecoveredWarningText(std::string_view path, const RecoveredWrite& write,
                                                const FileCondition& condition);

}  // namespace brevinor::app
