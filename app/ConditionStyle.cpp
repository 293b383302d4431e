/*
 * Turns a listed row's typed details into what the window shows for it: a text colour taken from
 * its condition, a background tint taken from its source, the lines of its hint, and the boxes for
 * metadata-only rows and for a saved file that may be incomplete or overwritten. RowHintText
 * builds the hint from FolderLine, ConditionLine, SourceLine and DeletedLine, and skips any line
 * that comes back empty. No function here keeps state between calls, so they can be called in any
 * order.
 */
#include "app/ConditionStyle.h"

#include "app/SnapshotRows.h"
#include "app/VisibleText.h"
#include "volume/FileTime.h"

namespace brevinor::app {

// Unread rows get the same maroon as partly overwritten ones. Intact and Unknown fall through to
// nullopt, which leaves the grid's usual colour in place.
std::optional<LogColour> RowTextColour(const FileCondition& condition) {
    switch (condition.state) {
        case Condition::PartlyOverwritten:
        case Condition::Unread: return LogColour::Maroon;
        case Condition::Overwritten: return LogColour::Gray;
        case Condition::Intact:
        case Condition::Unknown: break;
    }
    return std::nullopt;
}

// Every source except Mft returns its own tint before fromRecycleBin is looked at. A carved or
// snapshot row from the bin therefore keeps its source's tint, and only an Mft row can take the
// bin's tint.
std::optional<std::uint32_t> RowTint(RowSource source, bool fromRecycleBin) {
    switch (source) {
        case RowSource::Carved: return 0x00FFF0E0;
        case RowSource::Index:
        case RowSource::Journal: return 0x00D8F8FF;
        case RowSource::Snapshot: return 0x00FFE8F0;
        case RowSource::Mft: break;
    }
    if (fromRecycleBin) return 0x00E4FAE4;
    return std::nullopt;
}

std::string FolderLine(const RowDetails& details) {
    std::string line = "Folder : " + details.folder;
    // The note goes after the partial path, so the reader sees the "?\..." start together with the
    // reason it stops there.
    if (!details.folderComplete) line += " (not followed to the root)";
    return line;
}

std::string ConditionLine(const FileCondition& condition) { return "Condition : " + ConditionText(condition); }

std::string RowHintText(const RowDetails& details) {
    // The folder comes from the disk: it must not break the hint's lines.
    std::string text = VisibleText(FolderLine(details)) + "\n" + ConditionLine(details.condition);
    // SourceLine may already hold two lines (source and recycle bin) joined by "\n". Empty results
    // are skipped, so an Mft row with no deletion time gives only the folder and condition lines.
    for (const std::string& line : {SourceLine(details), DeletedLine(details)}) {
        if (!line.empty()) text += "\n" + line;
    }
    return text;
}

bool MetadataOnly(const RowDetails& details) {
    // Carved and snapshot rows have a record, so only these two sources count as metadata only.
    return details.source == RowSource::Index || details.source == RowSource::Journal;
}

std::string SourceLine(const RowDetails& details) {
    std::string line;
    switch (details.source) {
        case RowSource::Carved:
            // location is the record's raw byte offset on the volume, printed in decimal.
            line = "Source : a record carved from outside the MFT, at byte " + std::to_string(details.location);
            if (details.damaged) line += " (torn: part of it may be from another write)";
            break;
        case RowSource::Index:
            line = "Source : a folder index entry (name, size and times only: its record is gone, nothing can be recovered)";
            break;
        case RowSource::Journal:
            line = "Source : the change journal (name and deletion time only: its record is gone, nothing can be recovered)";
            break;
        case RowSource::Snapshot: line = "Source : " + SnapshotSourceText(details.snapshot, details.snapshotTime); break;
        case RowSource::Mft: break;
    }
    // The bin line follows the source line when there is one. For an Mft row the switch leaves
    // line empty, so the bin line stands alone with no leading break.
    if (details.fromRecycleBin) {
        if (!line.empty()) line += "\n";
        line += details.live ? "Recycle Bin : still in the bin (not deleted), shown under its original name"
                             : "Recycle Bin : emptied from the bin, shown under its original name";
    }
    return line;
}

std::string MetadataOnlyRowsText(std::size_t count) {
    // Uses "\r\n" breaks, as the other boxes do, while the hint lines use "\n".
    return "The " + std::to_string(count) +
           " selected files are named only by folder index entries or the change journal :\r\n"
           "their records are gone, so their data cannot be found: nothing can be recovered.";
}

std::string DeletedLine(const RowDetails& details) {
    // Zero is the "unknown" value of deletionTime. It gives the empty line that RowHintText skips.
    if (details.deletionTime == 0) return {};
    return "Deleted : " + FormatDateTimeC(FileTimeToLocalDateTime(details.deletionTime));
}

std::string MetadataOnlyText(const RowDetails& details) {
    // Every source except Journal gets the folder index wording, so this text only fits rows that
    // MetadataOnly accepts.
    const std::string what = details.source == RowSource::Journal ? "the change journal" : "a folder index entry";
    return "Only " + what + " still names this file :\r\n" + VisibleText(details.name) +
           "\r\nIts record is gone, so its data cannot be found: nothing can be recovered.";
}

std::optional<std::string> RecoveredWarningText(std::string_view path, const RecoveredWrite& write,
                                                const FileCondition& condition) {
    const std::string shortcoming = ConditionShortcoming(condition);
    // A complete write with an empty shortcoming gets no warning. A complete write with a
    // shortcoming gets the "saved, but" line, the path and the shortcoming. An incomplete write
    // starts with the writer's own text and then adds any shortcoming, ended by a period.
    if (write.Complete() && shortcoming.empty()) return std::nullopt;
    // Missing bytes are said first (the writer's own text); the condition follows.
    std::string text = write.Complete()
                           ? "The file has been saved, but it may not hold its own data :\r\n" + std::string(path)
                           : RecoveredIncompleteText(path, write);
    if (!shortcoming.empty()) text += "\r\n" + shortcoming + ".";
    return text;
}

}  // namespace brevinor::app
