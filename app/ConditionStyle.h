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
#include "scan/FoundFile.h"

namespace brevinor::app {

// What the window keeps of a listed file beside its five cells: the typed values its
// handlers use, so that none reads a number back out of a cell's text.
struct RowDetails {
    std::string folder;  // as FoundFile::folder: "\Documents", "\" for the root, "?\..." when not followed
    bool folderComplete = false;
    FileCondition condition;
    std::uint64_t location = 0;      // byte offset of the record on the volume
    std::uint64_t recordNumber = 0;  // the record's number in the MFT
    // Where the row came from, and what the change journal and the recycle bin added.
    RowSource source = RowSource::Mft;
    bool damaged = false;            // a carved record torn by its update sequence
    std::uint64_t deletionTime = 0;  // raw NTFS time; 0 when unknown
    bool fromRecycleBin = false;     // named as it was before it went to the bin
    bool live = false;               // still in the recycle bin: not deleted
    std::string name = {};           // as listed (a recycle bin file's original name), without ":stream"
    std::string streamName = {};     // a named stream's row: the stream; empty for the file's data
    unsigned snapshot = 0;           // a snapshot row's shadow copy (1 to N); 0 for other rows
    std::uint64_t snapshotTime = 0;  // the time that snapshot was taken (raw NTFS time)
};

// Whether the row names a file whose data cannot be had: an index entry or a journal
// record, whose file record is gone.
bool MetadataOnly(const RowDetails& details);
// The row's source, for its hint and the details dialog: empty for a deleted file of the
// live MFT; otherwise "Source : ..." saying what the row is and, for a metadata-only row,
// that nothing can be recovered.
std::string SourceLine(const RowDetails& details);
// "Deleted : 12/17/26 10:31:02" (the change journal's or the recycle bin's time), local
// time as the grid's dates; empty when unknown.
std::string DeletedLine(const RowDetails& details);
// The box a metadata-only row gets instead of a recovery; for several selected rows that
// are all metadata only, MetadataOnlyRowsText.
std::string MetadataOnlyText(const RowDetails& details);
std::string MetadataOnlyRowsText(std::size_t count);

// The text colour of a row: nothing for the usual colour, Maroon for a partly overwritten
// file, Gray for an overwritten one.
std::optional<LogColour> RowTextColour(const FileCondition& condition);

// The background tint of a row that did not come from the live MFT's deleted records, so
// a user tells the sources apart at a glance ($00BBGGRR, as LogColour): carved records
// pale blue, index entries and journal records (metadata only) pale yellow, recycle bin
// files pale green, files from a snapshot pale violet. Nothing for the usual rows.
std::optional<std::uint32_t> RowTint(RowSource source, bool fromRecycleBin);

// "Folder : \Documents\Projects"; a path not followed to the root ends with
// " (not followed to the root)".
std::string FolderLine(const RowDetails& details);
// "Condition : Partly overwritten (37 %)".
std::string ConditionLine(const FileCondition& condition);
// The row's hint: the folder line (its visible text, app/VisibleText.h) and the condition
// line, one under the other, then the source and deleted lines when there are any.
std::string RowHintText(const RowDetails& details);

// The closing box after a file was written: nothing when the file is complete and its
// condition is "Intact" (the plain success box then follows); otherwise the warning text,
// which names the saved path and says what is missing or overwritten.
std::optional<std::string> RecoveredWarningText(std::string_view path, const RecoveredWrite& write,
                                                const FileCondition& condition);

}  // namespace brevinor::app
