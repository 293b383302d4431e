// One recovery of many files into one folder, for `recover --all` and the window's
// recovery of several selected files, and what each file came to.
//
// A batch first refuses an output folder on the volume being recovered (writing there
// could destroy the data being recovered), before anything is read or written. It reads
// the MFT's map and the cluster bitmap once, then recovers each file (and, when asked,
// each of its named streams) into its folder's place under the output folder
// (OutputTree, WriteIntoFolder), and flushes the folder's file system once at the end.
// Each file ends as one outcome: complete, incomplete (with the byte ranges written as
// zeros, those whose clusters other files have taken, and why) or failed (with why). The
// front ends only say the outcomes, each in its own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/ReadAround.h"
#include "platform/Volume.h"
#include "recovery/RecoveredFileWriter.h"
#include "recovery/Recovery.h"
#include "volume/BootSector.h"
#include "volume/ClusterBitmap.h"
#include "volume/MftOwnRecord.h"

namespace brevinor {

// One file of a batch, as the listing gave it.
struct BatchFile {
    std::uint64_t location = 0;  // the record's byte offset on the volume
    std::string listedName;      // said when the record cannot be recovered
    std::string folder;          // "\A\B", or "?\B" when not followed to the root (common/FolderPathText.h)
    bool folderComplete = false;
    // Why the listing does not trust the file's clusters ("Overwritten: all of its clusters
    // now belong to other files"); empty when they are intact.
    std::string conditionShortcoming;
    // A record carved from outside the live MFT (RecoverOptions::carved), and its own size
    // when that is not the volume's (0: the volume's).
    bool carved = false;
    std::uint32_t recordSize = 0;
    // The name to write the file under instead of its record's (the name a recycle bin
    // file had before it was deleted); empty: the record's.
    std::string outputName = {};
    bool inUse = false;  // RecoverOptions::inUse
    // This named stream only, written as FILE.STREAM; empty: the file's data.
    std::string streamName = {};
};

struct BatchOptions {
    bool flat = false;          // every file directly in the output folder, not in its folder's place
    bool overwrite = false;     // a taken name whose holder is a regular file is replaced, not numbered
    bool namedStreams = false;  // each named stream too, as FILE.STREAM
    bool notes = false;         // a note FILE.missing beside each incomplete file (IncompleteNote)
    // The MFT's own record as the caller's scan read it; read again here when null.
    const MftInfo* mft = nullptr;
    bool keepFixedUpRecords = false;  // each file's RecoveryTrace keeps its fixed-up record (debug mode)
    bool keepEveryOutcome = false;    // BatchOutcome::files keeps the complete files' outcomes too
    // The extension records a deep scan carved, by base: carved files' attribute lists lead to them.
    const ExtensionRecordMap* carvedExtensions = nullptr;
    // Asked to stop, the batch ends before its next file; what was written stays.
    std::stop_token stop;
};

enum class Completeness { Complete, Incomplete, Failed };

// What one file (or one named stream of it) came to.
struct FileOutcome {
    // The step a failed file stopped at: its record could not be recovered, its folder not
    // made, or its bytes not written (reason says why).
    enum class Step { Record, Folder, Write };

    std::uint64_t location = 0;
    std::string listedName;
    std::string stream;  // the named stream, "" for the file's data
    Completeness state = Completeness::Failed;
    Step failedAt = Step::Record;
    std::string reason;                // a failed file: why, in the recovery's words
    std::string name;                  // the record's own name, once the record was recovered
    std::string path;                  // where it was written, relative to the output folder
    RecoveredWrite write;              // what the write came to: the byte ranges written as zeros, ...
    std::string condition;             // the listing's shortcoming, for the file's data only
    std::vector<ByteRange> taken;      // byte ranges whose clusters other files have taken
    std::vector<std::size_t> tornBlocks;  // the record's blocks that may be from another write

    // Each thing wrong with a written file, one line each: the write's, then the condition.
    std::vector<std::string> Shortcomings() const;
};

// What a recovered and written file came to: complete when it was written whole and its
// condition is intact, else incomplete. With a bitmap, an overwritten file's taken ranges
// are looked up.
FileOutcome WrittenFileOutcome(const RecoveredFile& file, RecoveredWrite write, std::string condition,
                               ClusterBitmap* bitmap, std::uint32_t clusterSize);

struct BatchRefusal {
    enum class Kind {
        OnScannedVolume,  // path (the folder, or the existing folder it would be made in) lies on the volume
        FolderUnusable,   // the folder cannot be made or is not a folder: reason says why
    };
    Kind kind = Kind::OnScannedVolume;
    std::string path;
    std::string reason;
};

struct BatchOutcome {
    std::optional<BatchRefusal> refusal;  // when set, nothing was tried
    // In the order recovered (each file, then its named streams): the outcomes that were not
    // complete, or every outcome with BatchOptions::keepEveryOutcome. The listener hears
    // them all; a batch of millions of files keeps only what went wrong.
    std::vector<FileOutcome> files;
    std::optional<std::string> flushError;  // why the written files could not be flushed to the disk
    std::size_t counts[3] = {};            // by Completeness
    // Stopped (BatchOptions::stop) before every file was tried: how many were.
    std::optional<std::size_t> stoppedAfter;

    std::size_t Count(Completeness state) const { return counts[static_cast<int>(state)]; }
};

// "{n} recovered, {p} incomplete, {m} failed"
std::string BatchSummaryText(std::size_t recovered, std::size_t incomplete, std::size_t failed);

// The path on volumeText that outputDir lies on: outputDir itself, or, when it does not
// exist yet, the nearest existing folder it would be made in ("{folder}/."). Nothing when
// it lies elsewhere.
std::optional<std::string> OutputFolderOnVolume(const std::string& outputDir, const std::string& volumeText);

// The note beside an incomplete file: the byte ranges written as zeros (one per line,
// offset and length), the ranges whose clusters other files have taken ("# taken" lines),
// and what is wrong, in comment lines.
std::string IncompleteNote(const FileOutcome& outcome);

// Hears a batch as it goes on.
class BatchListener {
public:
    virtual ~BatchListener() = default;
    // Before file index (0-based) of count is tried.
    virtual void Starting(std::size_t /*index*/, std::size_t /*count*/) {}
    // The steps of a file (or one of its named streams) as they end, for a front end that
    // tells them: its record's recovery, then the write it came to when one was tried
    // (path: where).
    virtual void RecordRecovered(std::uint64_t /*location*/, const RecoveryTrace& /*trace*/,
                                 const Result<RecoveredFile>& /*file*/) {}
    virtual void Written(const std::string& /*path*/, const RecoveredWrite& /*write*/) {}
    // Once a file, or one of its named streams, has come to its outcome.
    virtual void Finished(const FileOutcome& /*outcome*/) {}
};

// Recovers files from volume (volumeText names it, for the refusal; geometry from its
// scan) into outputDir, made when missing. Every file's steps and outcome go to listener.
BatchOutcome RecoverBatch(VolumeReader& volume, const VolumeGeometry& geometry, const std::string& volumeText,
                          const std::vector<BatchFile>& files, const std::string& outputDir,
                          const BatchOptions& options, BatchListener& listener);

}  // namespace brevinor
