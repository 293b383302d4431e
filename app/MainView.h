// What the main window's presenter (app/MainPresenter.h) asks of a window: the controls it
// sets and reads, the boxes and dialogs it shows, and the window's event loop. A window
// (the Qt one in ui/, a test's fake) implements it with its own controls; the presenter
// holds the handlers' logic and the state, so every window behaves the same.
//
// Texts are UTF-8 with the program's CR LF line breaks. Rows are counted as the program's
// messages count them where said (1 the first result row, 0 none); elsewhere 0-based.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ConditionStyle.h"
#include "app/DebugFiles.h"
#include "app/ResultTable.h"
#include "app/RtfWriter.h"
#include "app/SortCollation.h"
#include "app/WindowReporter.h"
#include "volume/FileTime.h"

namespace brevinor::app {

// How often a window's loop gives the presenter a turn while a scan runs (RunLoop's tick).
// Short enough that the rows follow the worker closely, so the last of them show soon after
// the scan ends; each turn takes only what has come, and the toolkit joins the repaints.
inline constexpr int kScanTurnMilliseconds = 5;

// One entry of the drive box: its short text and the volume it opens (a device or image
// path, PATH@N).
struct DriveEntry {
    std::string text;
    std::string volume;
};

// What the details dialog shows of a file about to be recovered.
struct FileDetails {
    std::string name;  // as read from the disk
    std::uint64_t size = 0;
    LocalDateTime created;
    LocalDateTime changed;
    std::uint64_t location = 0;
    std::string folderLine;     // FolderLine
    std::string conditionLine;  // ConditionLine
    // Where the row came from and when it was deleted (SourceLine, DeletedLine, one under
    // the other); empty for a deleted file of the live MFT whose deletion time is unknown.
    std::string sourceLines;
};

class MainView {
public:
    virtual ~MainView() = default;

    // ---- The drive panel and the status line ----------------------------------------
    // Fills the drive box, the first entry selected (none when empty). The program's own
    // selection does not count as the user picking a drive.
    virtual void SetDriveEntries(const std::vector<DriveEntry>& entries) = 0;
    virtual void SetDriveLabel(DriveLabel label, std::string_view text) = 0;
    // After a scan: the listed files' text, the unreadable records' short text (empty when
    // none) and its hint.
    virtual void SetScanCounts(std::string_view listed, std::string_view unreadable, std::string_view unreadableHint) = 0;
    // The status line above the grid; empty clears it.
    virtual void SetStatusText(std::string_view text) = 0;
    // Whether the scan lists the warnings of invalid records (the "show warnings" box).
    virtual bool ShowInvalidRecordWarnings() const = 0;

    // ---- Enabled state --------------------------------------------------------------
    // Enables or disables the scan, drive, recover, sort and search controls and the grid;
    // hideGrid hides the grid while it is refilled.
    virtual void EnableControls(bool enabled, bool hideGrid) = 0;

    // ---- The result grid -------------------------------------------------------------
    // The grid shows the presenter's table, reading the cells of the rows it draws from it.
    // The table was emptied or filled anew: every row is shown again, none current.
    virtual void ShowRows(const ResultTable& table) = 0;
    // Rows first.. of the table were appended.
    virtual void RowsAppended(const ResultTable& table, std::size_t first) = 0;
    // The table's rows were reordered; the presenter then says which rows are selected
    // (SelectRows), as the files selected before have moved.
    virtual void RowsReordered(const ResultTable& table) = 0;
    // The current row: 1 the first result row, 0 none.
    virtual int CurrentRow() const = 0;
    // Makes row the current and only selected row, scrolled into view where no control
    // covers it.
    virtual void SetCurrentRow(int row) = 0;
    // The selected rows (0-based), in grid order.
    virtual std::vector<std::size_t> SelectedRows() const = 0;
    // Selects exactly rows (0-based, in grid order) and makes currentRow current (1 the
    // first result row, 0 none), scrolled into view where no control covers it.
    virtual void SelectRows(const std::vector<std::size_t>& rows, int currentRow) = 0;
    // The grid is sorted by location again (a new scan's rows come in that order).
    virtual void ShowSortByLocation() = 0;
    // The order the sort puts names in, the user's locale's; nullptr: the code points of
    // the lower-case texts.
    virtual const SortCollation* Collation() const = 0;

    // ---- Boxes and dialogs -----------------------------------------------------------
    virtual void ShowBox(BoxKind kind, std::string_view caption, std::string_view text) = 0;
    // A warning box with Yes (the default) and No; true for Yes.
    virtual bool AskYesNo(std::string_view caption, std::string_view text) = 0;
    // The save dialog, preset with a plain file name; it asks before replacing a file.
    // Empty: the user cancelled.
    virtual std::string AskSavePath(std::string_view presetName) = 0;
    // The folder dialog for several files; empty: the user cancelled.
    virtual std::string AskFolder() = 0;
    // The Recover button's caption (it tells how many files it recovers, or that a click
    // stops the recovery under way), and the button alone enabled while the others are not.
    virtual void SetRecoverCaption(std::string_view /*caption*/) {}
    virtual void EnableRecoverButton(bool /*enabled*/) {}
    // The file details dialog; true when the user chose to recover the file.
    virtual bool ShowDetails(const FileDetails& details) = 0;

    // ---- The event log ---------------------------------------------------------------
    // One line: its prefix (date and time, " | ") in black, the message in colour.
    virtual void AppendLogLine(std::string_view prefix, std::string_view message, LogColour colour) = 0;
    // The folder debug mode writes into (LOG.RTF, the dumps), ending with a separator.
    virtual std::string DebugFolder() const = 0;
    // Writes a debug dump into the debug folder; the bytes written. Every window writes
    // them alike (app/DebugFiles.h); a test's window may keep them instead.
    virtual std::size_t WriteDebugFile(std::string_view fileName, ByteView bytes) {
        return app::WriteDebugFile(DebugFolder(), fileName, bytes);
    }
    // Ticks or unticks the "Debug Mode" box without it counting as the user's click (the
    // presenter unticks it when the user declines the warning). A window without the box
    // ignores it.
    virtual void ShowDebugMode(bool /*on*/) {}

    // ---- The event loop --------------------------------------------------------------
    // Handles the events waiting (repaints, clicks) and returns.
    virtual void Pump() = 0;
    // Runs the window's event loop, calling tick every few milliseconds, until tick
    // returns false or the program is quitting.
    virtual void RunLoop(const std::function<bool()>& tick) = 0;
};

}  // namespace brevinor::app
