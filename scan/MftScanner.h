// The deleted-file scan: after the opening phase, read the MFT's own record, size the
// MFT, then walk the file records from 16 on and hand every deleted file to a callback.
//
// The MFT is read in large batches through its own data runs (MftMap), so a fragmented
// MFT is read where it really lies and every record's location is its real byte offset
// on the volume. Records are parsed in place in the batch buffer. A record whose bytes
// cannot be read (a short read, an I/O error, a sparse or unmapped part of the MFT) is
// skipped with a warning and never parsed from stale bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "common/Reporter.h"
#include "platform/Volume.h"
#include "scan/Condition.h"
#include "volume/BootSector.h"
#include "volume/FileReference.h"
#include "volume/VolumeOpening.h"

namespace brevinor {

// One listed record: a file record whose flags are 0 (neither in use nor a directory)
// and that carries a standard information, a non-DOS file name and a data attribute.
struct FoundFile {
    std::uint64_t recordNumber = 0;
    std::uint64_t location = 0;      // byte offset of the record on the volume
    std::string name;                // UTF-8; may hold any character, CR and LF included
    std::uint64_t size = 0;          // resident value length or non-resident real size
    std::uint64_t creationTime = 0;  // raw NTFS time stamps
    std::uint64_t changeTime = 0;
    // The file's named data streams, when the scan was asked for them (ScanOptions).
    struct NamedStream {
        std::string name;  // UTF-8
        std::uint64_t size = 0;
    };
    std::vector<NamedStream> streams;
    std::uint64_t mftChangeTime = 0;  // the record's last change
    std::uint64_t accessTime = 0;
    // The folder the file was in: the parent reference of its $FILE_NAME, and the folder's
    // path rebuilt from it ("\Documents\Projects", "\" for the root). A path that could
    // not be followed to the root starts with the marker "?" (see PathTable).
    FileReference parent;
    std::string folder;
    bool folderComplete = false;
    // How much of its data other files have taken since it was deleted.
    FileCondition condition;
};

struct ScanOptions {
    // The "Log Warnings for Invalid MFT Records" switch: warnings for records that cannot
    // be fixed up or read.
    bool logInvalidRecordWarnings = true;
    // Bytes read per batch (rounded down to whole records; at least one record, at most
    // 64 MiB).
    std::size_t batchBytes = 1u << 20;
    // Fill FoundFile::streams with each listed file's named data streams.
    bool listStreams = false;
};

struct ScanCallbacks {
    // Called once the MFT's size is known, right before the walk: the previous results
    // are to be emptied (and the sort order reset to "by Location").
    std::function<void()> onResetRows;
    // Called once per listed record, in ascending record order, with folder and condition
    // set: as soon as the records of the file's folders have been read (a folder in a later
    // record holds the file, and those after it, back until then; at the latest until the
    // walk ends). The reference is valid only during the call.
    std::function<void(const FoundFile&)> onFound;
};

struct ScanOutcome {
    bool pastMftRecord = false;  // false: stopped at the MFT's own record (already reported)
    std::size_t rowsListed = 0;
    // Records whose bytes could not be read (an I/O error, the volume's end) or that lie
    // outside the MFT's runs: files in them are not listed.
    std::uint64_t unreadableRecords = 0;
};

// "{n} MFT records could not be read; files in them are not listed"
std::string UnreadableRecordsText(std::uint64_t count);

// The second stretch of a scan on an opened volume: fills geometry.MftSizeClusters and
// geometry.RecordCount and reports every step through reporter (status texts and Pump
// every 512 records, the final green line).
ScanOutcome ScanForDeletedFiles(VolumeReader& volume, VolumeGeometry& geometry, Reporter& reporter,
                                const ScanOptions& options, const ScanCallbacks& callbacks);
ScanOutcome ScanForDeletedFiles(OpenedVolume& opened, Reporter& reporter, const ScanOptions& options,
                                const ScanCallbacks& callbacks);

// Examines one fixed-up record in place. Fills found (name, size, times, parent; the
// record number, location, folder and condition are left to the caller) and returns true
// when the record is a deleted file that is to be listed.
bool ExamineFixedUpRecord(ByteView record, FoundFile& found);

// The texts of the scan, kept here so every front end shows the same words.
std::string AnalyzingStatusText(std::int64_t recordNumber, std::int32_t recordCount);
std::string InvalidRecordWarning(std::int64_t recordNumber, std::int32_t recordCount, std::string_view message);
std::string AllRecordsAnalyzedText(std::int32_t recordCount);
inline constexpr const char* kScanningMessage = "Scanning for deleted files, please wait...";
// Reasons given in the warning line of a record that could not be read.
inline constexpr const char* kRecordUnreadableMessage = "Unable to read the File Record : Read error or end of the volume";
inline constexpr const char* kRecordUnmappedMessage =
    "Unable to read the File Record : It lies outside the MFT's data runs or in a sparse run";

}  // namespace brevinor
