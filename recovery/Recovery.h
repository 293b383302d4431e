// The recovery of one deleted file from its MFT file record.
//
// The caller (the desktop program or the command-line tool) picks a record location, opens
// the volume, and calls RecoverRecord, which re-reads the record,
// fixes it up, checks that it is still a deleted file, and collects its dates, its name and
// its data. It returns the file, or the error that ended the recovery in its own words, and
// tells no one: a RecoveryTrace keeps what each step met, from which app/RecoveryReport
// makes the window's log lines and boxes.
// Writing the data out is WriteRecoveredFile (recovery/RecoveredFileWriter.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <memory>
#include <vector>

#include "common/Bytes.h"
#include "common/Error.h"
#include "platform/Volume.h"
#include "recovery/StreamPlan.h"
#include "volume/BootSector.h"
#include "volume/ExtensionRecordMap.h"
#include "volume/FileTime.h"
#include "volume/MftMap.h"

namespace brevinor {

// The name given to a file whose record holds no usable file name.
inline constexpr std::string_view kUntitledFileName = "UntitledFile.xxx";

struct RecoveredFile {
    std::uint64_t location = 0;  // byte offset of the record on the volume
    std::string name;            // UTF-8; kUntitledFileName when the record has none
    bool nameFound = false;
    // The raw time stamps of $STANDARD_INFORMATION, when the record has one.
    std::optional<std::uint64_t> creationTime;
    std::optional<std::uint64_t> changeTime;
    // Local date-times: the time stamps converted, or both the time of the recovery.
    LocalDateTime creation;
    LocalDateTime change;
    bool nonResident = false;
    // Where the bytes of the recovered stream lie; they are read when the file is written
    // (WriteRecoveredFile), so a file of any size needs little memory.
    StreamPlan stream;
    // The names (UTF-8) of the file's named data streams.
    std::vector<std::string> namedStreams;
    // Extension records of the file that could not be used, and why.
    std::vector<std::string> problems;
    // The 512-byte blocks of the record (numbered from 1) whose end did not hold the update
    // sequence number: put back all the same, but perhaps from another write.
    std::vector<std::size_t> tornBlocks;
    // The volume the file is read from, when RecoverFromOpenedDrive was given it.
    std::shared_ptr<VolumeReader> source;

    std::uint64_t Size() const { return stream.size; }
};

struct RecoverOptions {
    std::string streamName;         // UTF-8; empty for the file's unnamed data
    const MftMap* mftMap = nullptr;  // the MFT's map, when the caller has it (else read when needed)
    // The record was carved from outside the live MFT (scan --deep): its flags may still
    // say in use (a quick-formatted volume's old files), and the live MFT's records under
    // its extension records' numbers belong to other files, so it is read alone.
    bool carved = false;
    // The stored bytes as they are: for a file compressed by Windows' overlay filter, its
    // WofCompressedData stream, not decompressed.
    bool raw = false;
    // Extension records by the base record they name (a scan noted them on its walk): a file
    // that has an attribute list also gets those of its extension records the list no longer
    // leads to (a list cut short or lost). For a carved record, the only source of them.
    const ExtensionRecordMap* extensionsByBase = nullptr;
    // Without extensionsByBase, a live record whose attribute list leaves the file without a
    // name or with bytes no run describes has the live MFT walked for them; the walk's map is
    // kept here when given, so a batch walks the MFT once.
    std::optional<ExtensionRecordMap>* extensionCache = nullptr;
    // The record is still in use on purpose: a file still in the recycle bin.
    bool inUse = false;
};

// What a recovery met on its way, step by step: where it ended, and what the record gave
// before that. Filled by RecoverRecord when the caller passes one.
struct RecoveryTrace {
    enum class End { Unreadable, NotFixedUp, NotDeleted, NoData, DataRunsUnusable, Recovered };
    End end = End::Unreadable;
    Error stepError;  // Unreadable, NotFixedUp, DataRunsUnusable: the step's own error
    // Set by the caller (debug mode): the fixed-up record is then kept in fixedUpRecord.
    bool keepFixedUpRecord = false;
    TDynamicCharArray fixedUpRecord;
    std::vector<std::size_t> tornBlocks;
    // A carved record whose flags still say "in use" (an old MFT's record after a format).
    bool carvedInUse = false;
    // What the record gave before the end: its time stamps and its name, when it had them.
    std::optional<std::uint64_t> creationTime;
    std::optional<std::uint64_t> changeTime;
    std::optional<std::string> name;
    // The wanted stream's first $DATA attribute: why it could not be read, or what it holds.
    std::optional<std::string> dataDamage;
    struct DataFacts {
        bool nonResident = false;
        std::uint32_t attributeLength = 0;
        std::uint16_t runListOffset = 0;  // non-resident
        std::uint64_t realSize = 0;       // non-resident
        std::uint16_t valueOffset = 0;    // resident
        std::uint64_t valueSize = 0;      // resident
    };
    std::optional<DataFacts> data;
};

// Said on the log and by the command-line tool for a file whose data is EFS-encrypted.
inline constexpr const char* kEncryptedNote = "encrypted: the bytes are the encrypted form";

// Step 1 of the desktop program's recover button: a recovery starts only when a result
// row is selected (currentRow >= 1) and the first result row's location cell is neither
// empty nor a single blank. The location itself is ParseLocation of the row's cell.
bool SelectionAllowsRecovery(int currentRow, std::string_view firstRowLocationCell);

// "Attempting to restore from FileRecord ${location}", the first line of a recovery.
std::string AttemptingRecoveryMessage(std::uint64_t location);

// Re-reads the record at location (geometry.BytesPerFileRecord bytes) and rebuilds the
// file. The error says why when a step ends the recovery: the record cannot be read whole,
// fails its fixup, is no longer a deleted file, has no usable $DATA attribute, or its data
// runs cannot be processed (the error then holds the precise reason). Attributes too short
// for the fields read from them are treated as missing. A record without time stamps gets
// the time of the recovery; one without a name, kUntitledFileName.
Result<RecoveredFile> RecoverRecord(VolumeReader& volume, const VolumeGeometry& geometry, std::uint64_t location,
                                    const RecoverOptions& options = {}, RecoveryTrace* trace = nullptr);

// "sector #{block} of the file record may be corrupted": a torn block of the record, for
// the command-line tool's warning line.
std::string TornBlockNote(std::size_t block);

// RecoverRecord on a volume the caller has just opened: the file keeps the volume (its
// source) until it is written.
Result<RecoveredFile> RecoverFromOpenedDrive(std::unique_ptr<VolumeReader> volume, const VolumeGeometry& geometry,
                                             std::uint64_t location, const RecoverOptions& options = {},
                                             RecoveryTrace* trace = nullptr);

}  // namespace brevinor
