// brevinor-cli recover: recover deleted files from an NTFS volume or disk image.
//
//   recover VOLUME LOCATION -o FILE   the record at LOCATION ("$4400", "4400" or "0x4400")
//   recover VOLUME --record N -o FILE the record numbered N, found through the MFT's runs
//   recover VOLUME --all -o DIR       every file the scan lists (or those the filters let
//                                     through), into DIR, each in its folder's place
//
// An existing file is never replaced unless --overwrite is given, and then only a regular
// file: a device node, a named pipe, a socket, a folder or a symbolic link under the output
// name is refused (in --all the file takes the next free name instead). --all is the batch
// recovery (recovery/BatchRecovery.h): the folder tree is recreated under DIR (--flat puts
// every file directly in DIR), and names read from disk are made safe and distinct and only
// ever name files and folders inside DIR; this file only says its outcomes. A single file
// ends as the batch would end it, its condition included (a carved record whose attribute
// list leads to extension records has them looked for in the free space, as the deep scan
// finds them). Each file gets its record's last-change time as its modification time. Output
// on the volume being recovered is refused: writing there could destroy the data being
// recovered. Exit status: 0 all recovered whole, 1 any failure (one line each on stderr), 2
// a usage error, 3 finished but a file is incomplete, encrypted or (partly) overwritten or
// of unknown condition, or MFT records could not be read.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/RecoveryReport.h"
#include "app/ListingRun.h"
#include "app/ScanReport.h"
#include "cli/CliReporter.h"
#include "cli/Commands.h"
#include "cli/DeepScanStateFile.h"
#include "cli/FilterOptions.h"
#include "cli/Progress.h"
#include "cli/ReadTimeout.h"
#include "cli/TerminalText.h"
#include "cli/VolumeArgument.h"
#include "common/CheckedMath.h"
#include "common/TextFormat.h"
#include "platform/Interrupt.h"
#include "platform/OutputFile.h"
#include "recovery/BatchRecovery.h"
#include "recovery/RecoveredFileWriter.h"
#include "recovery/Recovery.h"
#include "recovery/WofPlan.h"
#include "platform/Terminal.h"
#include "platform/SystemShadowCopies.h"
#include "platform/VshadowVolume.h"
#include "scan/Condition.h"
#include "scan/DeepScan.h"
#include "scan/JournalTrail.h"
#include "scan/MftScanner.h"
#include "scan/SnapshotMerge.h"
#include "volume/ClusterBitmap.h"
#include "volume/IndexEntryAt.h"
#include "volume/MftOwnRecord.h"
#include "volume/MftRecordReader.h"
#include "volume/UsnJournal.h"
#include "volume/VolumeOpening.h"

namespace brevinor::cli {
namespace {

struct RecoverOptions {
    std::string volume;
    std::optional<unsigned> partition;
    std::optional<unsigned> snapshot;  // --snapshot N
    std::string mapFile;  // --map: the image's ddrescue map file
    std::optional<double> readTimeout;  // --read-timeout (cli/ReadTimeout.h)
    StateOptions state;                 // with --all --deep: --state, --resume, --state-every
    std::string location;
    std::uint64_t record = 0;
    bool recordGiven = false;
    bool all = false;
    std::string output;
    bool overwrite = false;
    bool verbose = false;
    std::string stream;
    bool raw = false;
    bool streams = false;
    bool flat = false;
    std::string deep;  // with --all: "free" or "all" when --deep was given
    bool snapshots = false;  // with --all: also the files the shadow copies hold and the volume lost
    FilterOptions filter;
};

void Fail(const std::string& message) { PrintError(message); }

// Why an index row (a file only its folder's index still names) is not recovered.
constexpr const char* kMetadataOnlyText = "metadata only: no record of this file's data survives";

// "{n} files listed from {where} only: metadata only, nothing written for them", where
// is "folder indexes" or "the change journal".
std::string MetadataOnlyCountText(std::size_t count, const char* where = "folder indexes") {
    return std::to_string(count) + (count == 1 ? " file" : " files") + " listed from " + where +
           " only: metadata only, nothing written for " + (count == 1 ? "it" : "them");
}

void RefuseOutputOnVolume(const std::string& outputPath, const std::string& volume) {
    Fail("refusing to write " + outputPath + ": it lies on the volume being recovered (" + volume +
         "), where writing could destroy the data to recover");
}

// A file written with zeros for data that could not be had, in encrypted form, or from
// clusters other files have taken since: one line on stderr saying what is wrong.
void WarnIncomplete(const FileOutcome& outcome) {
    std::string line = "incomplete: " + FormatLocation(outcome.location) + " (" + TerminalSafe(outcome.name) + "): ";
    const std::vector<std::string> shortcomings = outcome.Shortcomings();
    for (std::size_t i = 0; i < shortcomings.size(); ++i) line += (i ? " " : "") + shortcomings[i];
    if (!outcome.write.missing.empty()) line += " Missing byte ranges (offset+length): " + FormatRanges(outcome.write.missing);
    Fail(line);
}

// The record's blocks whose end did not hold the update sequence number: the record may
// be partly from another write.
void WarnTornBlocks(std::uint64_t location, const std::string& name, const std::vector<std::size_t>& tornBlocks) {
    for (const std::size_t block : tornBlocks) {
        Fail("warning: " + FormatLocation(location) + " (" + TerminalSafe(name) + "): " + TornBlockNote(block));
    }
}

WriteFileOptions WriteOptionsFor(const RecoveredFile& file, bool replace) {
    WriteFileOptions options;
    options.replaceExisting = replace;
    options.modificationFileTime = file.changeTime;
    return options;
}

// Only a regular file is replaced: a device node, a pipe, a folder or a link is refused.
bool RefuseToReplace(const std::string& outputPath, const std::string& reason) {
    if (reason.empty()) return false;
    Fail("refusing to replace " + outputPath + ": " + reason);
    return true;
}

// The cluster bitmap of the volume whose MFT is mapped by map; nothing when it cannot be
// read (a file's condition is then unknown, as a scan would list it).
std::optional<ClusterBitmap> OpenClusterBitmap(VolumeReader& volume, const VolumeGeometry& geometry, const MftMap& map) {
    const MftRecordReader records(volume, map, geometry.BytesPerFileRecord);
    Result<ClusterBitmap> read = ClusterBitmap::Open(volume, records, geometry.BytesPerCluster);
    if (!read) return std::nullopt;
    return std::move(read).value();
}

// What a scan would say of the recovered file's data: whether other files have taken its
// clusters since, in the line `recover --all` prints (empty when they are intact). A
// named stream is not what the condition is about: nothing. A record carved from inside a
// live file has runs that count another volume's clusters: only resident bytes are known,
// as the deep scan lists it.
std::string ConditionOfRecovered(const RecoveredFile& file, ClusterBitmap* bitmap, std::uint32_t clusterSize,
                                 bool insideLiveData) {
    if (!file.stream.name.empty()) return "";
    // A WOF-compressed file's bytes are in its compressed stream: its clusters tell.
    const StreamPlan& stored = file.stream.wof ? file.stream.wof->stored : file.stream;
    if (insideLiveData && !stored.resident) return ConditionShortcoming(FileCondition{});
    StreamClusters clusters;
    clusters.kind = stored.resident ? StreamClusters::Kind::Resident : StreamClusters::Kind::NonResident;
    clusters.size = stored.size;
    clusters.initializedSize = stored.initializedSize;
    clusters.extents = stored.extents;
    return ConditionShortcoming(AssessCondition(clusters, bitmap, clusterSize));
}

int RecoverOne(const RecoverOptions& options, VolumeSource& source) {
    if (OutputIsOnVolume(options.output, source.files)) {
        RefuseOutputOnVolume(options.output, options.volume);
        return kExitError;
    }
    if (options.overwrite && RefuseToReplace(options.output, WhyNotReplaceable(options.output))) return kExitError;
    CliReporter reporter(options.verbose);
    std::optional<OpenedVolume> openedVolume = OpenForCommand(source, reporter);
    if (!openedVolume) return kExitError;
    OpenedVolume& opened = *openedVolume;

    // The MFT's map: to find a record by its number, for the extension records of a file
    // with an attribute list, and to reach the cluster bitmap. Only a record number needs it.
    std::optional<MftInfo> mft;
    std::uint64_t location = 0;
    if (options.recordGiven) {
        MftRecordTrace trace;
        Result<MftInfo> read = ReadMftOwnRecord(*opened.volume, opened.geometry, &trace);
        app::ReportMftOwnRecord(trace, read, reporter);
        if (!read) {
            Fail(app::MftRecordErrorLine(read.error(), trace));
            return kExitError;
        }
        mft = std::move(read).value();
        mft->ApplyTo(opened.geometry);
        const auto found = mft->map.RecordLocation(options.record, opened.geometry.BytesPerFileRecord);
        if (!found) {
            Fail("record " + std::to_string(options.record) + " lies outside the MFT's data runs");
            return kExitError;
        }
        location = *found;
    } else {
        location = *ParseLocation(options.location);  // checked when the arguments were parsed
        // The map serves the file's extension records and the cluster bitmap; without it
        // the file is recovered from its own record alone.
        if (Result<MftInfo> read = ReadMftOwnRecord(*opened.volume, opened.geometry)) mft = std::move(read).value();
    }
    // A record scan --deep carved: outside the live MFT, or left from a former MFT in one
    // of its free slots.
    const bool carved = mft && IsCarvedLocation(*opened.volume, opened.geometry, *mft, location);

    // The location of an index row: the file's record is gone, there is nothing to recover.
    if (!options.recordGiven) {
        if (const std::optional<IndexEntry> entry = FindIndexEntryAt(*opened.volume, location)) {
            Fail(FormatLocation(location) + " (" + TerminalSafe(entry->name) + "): " + kMetadataOnlyText);
            return kExitIncomplete;
        }
        // The location of a journal row: the change journal's record of the deletion.
        std::uint8_t bytes[usn::kPageSize] = {};
        const std::size_t got = ReadVolumeAt(*opened.volume, location, MutableByteView(bytes, sizeof bytes));
        if (const std::optional<UsnRecord> deletion = ParseUsnRecordAtStart(ByteView(bytes, got));
            deletion && deletion->IsDeletion()) {
            Fail(FormatLocation(location) + " (" + TerminalSafe(deletion->name) + "): " + kMetadataOnlyText);
            return kExitIncomplete;
        }
    }
    reporter.Log(AttemptingRecoveryMessage(location), LogColour::Black);
    brevinor::RecoverOptions recoverOptions;
    recoverOptions.streamName = options.stream;
    recoverOptions.raw = options.raw;
    recoverOptions.mftMap = mft ? &mft->map : nullptr;
    recoverOptions.carved = carved;
    // A snapshot keeps its files as they were: one in use there is recovered as it stands.
    recoverOptions.inUse = source.name.snapshot.has_value();
    RecoveryTrace trace;
    VolumeGeometry recordGeometry = opened.geometry;
    if (carved) recordGeometry.BytesPerFileRecord = CarvedRecordSizeAt(*opened.volume, location, opened.geometry.BytesPerFileRecord);
    auto file = RecoverRecord(*opened.volume, recordGeometry, location, recoverOptions, &trace);
    // The cluster bitmap: for the condition of the file, and whether a carved record lies
    // inside a live file.
    std::optional<ClusterBitmap> bitmap;
    if (mft && options.stream.empty()) bitmap = OpenClusterBitmap(*opened.volume, opened.geometry, mft->map);
    ClusterBitmap* bitmapOrNull = bitmap ? &*bitmap : nullptr;
    const bool insideLiveData =
        carved && mft && CarvedInsideLiveData(opened.geometry, *mft, bitmapOrNull, location, recordGeometry.BytesPerFileRecord);
    // A carved file whose attribute list leads to records of its former MFT: they are found
    // by their base reference in the free space, as `recover --all --deep` finds them (not
    // for a record inside a live file, whose extension records are not this volume's past).
    std::optional<ExtensionRecordMap> carvedExtensions;
    if (carved && !insideLiveData && file &&
        std::find(file->problems.begin(), file->problems.end(), std::string(kListRecordsNotRead)) != file->problems.end()) {
        if (Result<ExtensionRecordMap> found = FindCarvedExtensionRecords(*opened.volume, opened.geometry, *mft, reporter)) {
            carvedExtensions = std::move(found).value();
            recoverOptions.extensionsByBase = &*carvedExtensions;
            trace = {};
            file = RecoverRecord(*opened.volume, recordGeometry, location, recoverOptions, &trace);
        }
        reporter.ClearProgress();
    }
    app::ReportRecovery(location, trace, file, reporter);
    if (!file) {
        Fail(file.error().Message());
        return kExitError;
    }
    WarnTornBlocks(file->location, file->name, file->tornBlocks);
    RecoveredWrite write = WriteRecoveredFile(options.output, *opened.volume, *file, opened.geometry.BytesPerSector,
                                              WriteOptionsFor(*file, options.overwrite));
    app::ReportRecoveredWrite(options.output, write, reporter);
    const WriteFileResult& written = write.written;
    if (written.status == WriteStatus::Refused) {
        RefuseToReplace(options.output, written.error);
        return kExitError;
    }
    if (written.status != WriteStatus::Written) {
        const bool replaceable = WhyNotReplaceable(options.output).empty();
        Fail(UnableToWriteText(options.output, written) + (written.status == WriteStatus::AlreadyExists && replaceable
                                                               ? " (use --overwrite to replace it)"
                                                               : ""));
        return kExitError;
    }
    std::printf("%s %s: %zu bytes written to %s\n", FormatLocation(location).c_str(), TerminalSafe(file->name).c_str(),
                written.bytesWritten, TerminalSafe(options.output).c_str());
    std::fflush(stdout);
    // The same outcome a batch gives this file: its condition counts as much as its bytes.
    const std::uint32_t clusterSize = opened.geometry.BytesPerCluster;
    // A file in use in a snapshot owns its clusters there: nothing has taken them.
    const bool liveInSnapshot = source.name.snapshot && RecordInUse(*opened.volume, location);
    std::string condition =
        liveInSnapshot ? std::string() : ConditionOfRecovered(*file, bitmapOrNull, clusterSize, insideLiveData);
    const FileOutcome outcome = WrittenFileOutcome(*file, std::move(write), std::move(condition), bitmapOrNull, clusterSize);
    if (outcome.state != Completeness::Complete) {
        WarnIncomplete(outcome);
        return kExitIncomplete;
    }
    return kExitOk;
}

// Draws the progress of `recover --all` and says each file that is not recovered whole;
// with -v, each file's steps too.
class CliBatchListener final : public BatchListener {
public:
    CliBatchListener(const std::vector<std::uint64_t>& sizes, std::uint64_t totalBytes, CliReporter& lines)
        : lines_(lines),
          sizes_(sizes),
          totalBytes_(totalBytes),
          progress_(stderr, IsTerminal(stderr), TerminalColumns(stderr), ProgressLine::Clock::now()) {}

    void Starting(std::size_t index, std::size_t /*count*/) override {
        for (; filesDone_ < index; ++filesDone_) {
            if (!CheckedAdd(bytesDone_, sizes_[filesDone_], bytesDone_)) bytesDone_ = UINT64_MAX;
        }
        const ProgressMeasure measures[] = {{filesDone_, sizes_.size(), "files"}, {bytesDone_, totalBytes_, ""}};
        progress_.Update(measures, ProgressLine::Clock::now());
    }
    void RecordRecovered(std::uint64_t location, const RecoveryTrace& trace,
                         const Result<RecoveredFile>& file) override {
        lines_.Log(AttemptingRecoveryMessage(location), LogColour::Black);
        app::ReportRecovery(location, trace, file, lines_);
        wrote_ = false;
    }
    void Written(const std::string& path, const RecoveredWrite& write) override {
        app::ReportRecoveredWrite(path, write, lines_);
        wrote_ = true;
    }
    void Finished(const FileOutcome& outcome) override {
        if (outcome.state == Completeness::Failed && outcome.failedAt == FileOutcome::Step::Write && !wrote_) {
            lines_.Log(outcome.reason, LogColour::Red);
        }
        if (outcome.stream.empty() && !outcome.tornBlocks.empty()) {
            progress_.Clear();
            WarnTornBlocks(outcome.location, outcome.name, outcome.tornBlocks);
        }
        if (outcome.state == Completeness::Complete) return;
        progress_.Clear();
        if (outcome.state == Completeness::Incomplete) {
            WarnIncomplete(outcome);
            return;
        }
        Fail(FormatLocation(outcome.location) + " (" + TerminalSafe(outcome.listedName) +
             (outcome.stream.empty() ? "" : ":" + TerminalSafe(outcome.stream)) + "): " + outcome.reason);
    }
    void Clear() { progress_.Clear(); }

private:
    CliReporter& lines_;
    bool wrote_ = false;
    const std::vector<std::uint64_t>& sizes_;
    std::uint64_t totalBytes_;
    ProgressLine progress_;
    std::uint64_t filesDone_ = 0, bytesDone_ = 0;
};

struct SnapshotBatchCounts {
    std::size_t counts[3] = {};  // by Completeness
    bool lost = false;           // a snapshot could not be read
};

// Recovers snapshot rows (scan/SnapshotMerge.h) into the output folder, a batch for each
// snapshot, read from that snapshot; the files kept in use there are recovered as they stand.
SnapshotBatchCounts RecoverSnapshotRows(VolumeReader& volume, const RecoverOptions& options,
                                        const std::vector<FoundFile>& rows, CliReporter& fileReporter) {
    SnapshotBatchCounts total;
    Result<std::shared_ptr<ShadowCopies>> copies =
        OpenShadowCopiesOf(options.volume, std::shared_ptr<VolumeReader>(&volume, [](VolumeReader*) {}));
    if (!copies) {
        Fail("snapshots: " + copies.error().Message());
        total.lost = true;
        return total;
    }
    for (const ShadowCopy& copy : (*copies)->List()) {
        std::vector<BatchFile> files;
        std::vector<std::uint64_t> sizes;
        std::uint64_t totalBytes = 0;
        for (const FoundFile& f : rows) {
            if (f.snapshot != copy.number) continue;
            sizes.push_back(f.size);
            if (!CheckedAdd(totalBytes, f.size, totalBytes)) totalBytes = UINT64_MAX;
            files.push_back({f.location, f.name, f.folder, f.folderComplete, ConditionShortcoming(f.condition), false, 0,
                             std::string(), true});
        }
        if (files.empty()) continue;
        const std::string name = SnapshotVolumeName(options.volume, copy.number);
        Result<std::unique_ptr<VolumeReader>> reader = (*copies)->Open(copy.number);
        OpenOutcome opened = reader ? ReadVolumeGeometry(std::move(reader).value(), "") : OpenOutcome{};
        if (!opened.opened) {
            Fail(name + ": " + (reader ? opened.failure->message : reader.error().Message()));
            total.lost = true;
            continue;
        }
        BatchOptions batchOptions;
        batchOptions.flat = options.flat;
        batchOptions.overwrite = options.overwrite;
        batchOptions.namedStreams = options.streams;
        batchOptions.notes = true;
        CliBatchListener listener(sizes, totalBytes, fileReporter);
        const BatchOutcome batch = RecoverBatch(*opened.opened->volume, opened.opened->geometry, name, files,
                                                options.output, batchOptions, listener);
        listener.Clear();
        if (batch.refusal) {
            Fail("cannot use the folder " + options.output + ": " + batch.refusal->reason);
            total.lost = true;
            continue;
        }
        if (batch.flushError) {
            Fail("cannot flush the recovered files in " + options.output + " to the disk: " + *batch.flushError);
            total.lost = true;
        }
        for (int i = 0; i < 3; ++i) total.counts[i] += batch.counts[i];
    }
    return total;
}

int RecoverAll(const RecoverOptions& options, VolumeSource& source) {
    const std::string& dir = options.output;
    // Refused before the scan; the batch checks again itself.
    if (const auto onVolume = OutputFolderOnVolume(dir, options.volume)) {
        RefuseOutputOnVolume(*onVolume, options.volume);
        return kExitError;
    }
    CliReporter reporter(options.verbose);
    reporter.ShowProgressOnTerminal("records");
    std::optional<OpenedVolume> openedVolume = OpenForCommand(source, reporter);
    if (!openedVolume) return kExitError;
    OpenedVolume& opened = *openedVolume;

    const FileMatcher matcher(options.filter.filter);
    std::vector<FoundFile> found;
    const std::vector<RowSource>& sources = options.filter.filter.sources;
    const auto asked = [&](RowSource s) { return std::find(sources.begin(), sources.end(), s) != sources.end(); };
    app::ListingOptions listing;
    app::ListingHooks hooks;
    hooks.onRow = [&](const FoundFile& f) {
        if (matcher.Matches(f)) found.push_back(f);
    };
    // --deep and --source index also list the files only folder indexes still name, and
    // --deep and --source journal the deletions only the journal knows: they are counted
    // apart below, having nothing to recover. The journal gives the folders it saw deleted
    // as they were then, so a file is written under the path it had; the recycle bins'
    // files are written under their original names and paths.
    listing.indexRows = asked(RowSource::Index);
    listing.journalRows = !options.deep.empty() || asked(RowSource::Journal);
    // The extension records the deep scan carves: carved files with attribute lists need them.
    ExtensionRecordMap carvedExtensions;
    // A deep scan may take hours: Ctrl-C stops it, and then nothing is written (its state,
    // with --state, lets it go on later).
    std::optional<InterruptStop> interrupt;
    std::optional<DeepScanStateWriter> stateWriter;
    bool stateRefused = false;
    if (!options.deep.empty()) {
        DeepScanOptions deepOptions;
        deepOptions.scope = options.deep == "all" ? DeepScope::WholeVolume : DeepScope::FreeSpace;
        listing.deep = deepOptions;
        listing.deepCallbacks.extensionRecords = &carvedExtensions;
        interrupt.emplace();
        hooks.stop = interrupt->Token();
        hooks.beforeDeepScan = [&](const MftInfo& mft, DeepScanOptions& toRun, DeepScanCallbacks& toCall) {
            reporter.ShowProgressOnTerminal("");
            const DeepScanState identity = DeepScanIdentity(opened, mft, source.map.get(), options.deep == "all");
            if (ConnectStateFile(options.state, identity, toRun, toCall, stateWriter)) return true;
            stateRefused = true;
            return false;
        };
        hooks.afterDeepScan = [&] { reporter.ClearProgress(); };
    }
    app::ListingRun run(*opened.volume, opened.geometry);
    const app::ListingOutcome listed = run.Run(listing, hooks, reporter);
    reporter.ClearProgress();
    const app::ReportedScan& scanned = listed.scan;
    if (!scanned.mft) {
        Fail(app::MftRecordErrorLine(scanned.mft.error(), scanned.trace));
        return kExitError;
    }
    if (stateRefused) return kExitError;
    const ScanOutcome& scan = scanned.outcome;
    // What the deep scan could not read is said; the journal's and the bin's damage only
    // cost names and times, which the listing says.
    bool deepLoss = false;
    if (listed.deep) {
        app::ListingOutcome deepOnly;
        deepOnly.deep = listed.deep;
        deepOnly.indexBlocksUnreadable = listed.indexBlocksUnreadable;
        for (const std::string& line : app::ListingLossLines(deepOnly)) {
            Fail(line);
            deepLoss = true;
        }
    }
    if (interrupt && interrupt->Interrupted()) {
        PrintError("stopped by Ctrl-C before any file was recovered");
        return kExitInterrupted;
    }
    // Ctrl-C during the batch ends the program, as before.
    interrupt.reset();
    // The files the shadow copies hold and the volume lost, recovered from their snapshot.
    std::vector<FoundFile> snapshotRows;
    bool snapshotLoss = false;
    if (options.snapshots) {
        const Result<SnapshotScanOutcome> listed = ScanSnapshots(*opened.volume, options.volume, opened.geometry, reporter, [&](const FoundFile& f) {
            if (matcher.Matches(f)) snapshotRows.push_back(f);
        });
        reporter.ClearProgress();
        if (!listed) {
            // A volume without shadow copies lost nothing: said, but the status stays.
            Fail("snapshots: " + listed.error().Message());
            snapshotLoss = listed.error().Message() != kNoShadowCopiesText;
        } else {
            for (const std::string& line : listed->losses) Fail(line);
            snapshotLoss = !listed->losses.empty();
        }
    }

    // The batch's files, moved out of the listing (only their sizes stay, for the progress).
    std::vector<BatchFile> files;
    std::vector<std::uint64_t> sizes;
    std::uint64_t totalBytes = 0;
    files.reserve(found.size());
    sizes.reserve(found.size());
    // Index and journal rows name files whose records are gone: counted apart, nothing written.
    std::size_t metadataOnly = 0;
    std::size_t journalOnly = 0;
    for (FoundFile& f : found) {
        if (f.source == RowSource::Index) {
            ++metadataOnly;
            continue;
        }
        if (f.source == RowSource::Journal) {
            ++journalOnly;
            continue;
        }
        const bool carved = f.source == RowSource::Carved;
        sizes.push_back(f.size);
        if (!CheckedAdd(totalBytes, f.size, totalBytes)) totalBytes = UINT64_MAX;
        std::string outputName = f.fromRecycleBin ? f.name : std::string();
        files.push_back({f.location, std::move(f.name), std::move(f.folder), f.folderComplete,
                         ConditionShortcoming(f.condition), carved,
                         carved ? CarvedRecordSizeAt(*opened.volume, f.location, opened.geometry.BytesPerFileRecord) : 0,
                         std::move(outputName), f.live || source.name.snapshot.has_value()});
    }
    BatchOptions batchOptions;
    batchOptions.flat = options.flat;
    batchOptions.overwrite = options.overwrite;
    batchOptions.namedStreams = options.streams;
    batchOptions.notes = true;
    batchOptions.mft = &*scanned.mft;
    carvedExtensions.Finish();
    batchOptions.carvedExtensions = &carvedExtensions;
    CliReporter fileReporter(options.verbose);
    found = {};
    CliBatchListener listener(sizes, totalBytes, fileReporter);
    const BatchOutcome batch = RecoverBatch(*opened.volume, opened.geometry, options.volume, files, dir, batchOptions, listener);
    listener.Clear();
    if (batch.refusal) {
        if (batch.refusal->kind == BatchRefusal::Kind::OnScannedVolume) {
            RefuseOutputOnVolume(batch.refusal->path, options.volume);
        } else {
            Fail("cannot use the folder " + dir + ": " + batch.refusal->reason);
        }
        return kExitError;
    }
    std::size_t counts[3] = {batch.Count(Completeness::Complete), batch.Count(Completeness::Incomplete),
                             batch.Count(Completeness::Failed)};
    if (!snapshotRows.empty()) {
        const SnapshotBatchCounts more = RecoverSnapshotRows(*opened.volume, options, snapshotRows, fileReporter);
        for (int i = 0; i < 3; ++i) counts[i] += more.counts[i];
        snapshotLoss = snapshotLoss || more.lost;
    }
    const std::size_t incomplete = counts[static_cast<int>(Completeness::Incomplete)];
    const std::size_t failed = counts[static_cast<int>(Completeness::Failed)];
    std::printf("%s\n", BatchSummaryText(counts[static_cast<int>(Completeness::Complete)], incomplete, failed).c_str());
    std::fflush(stdout);
    // Files in records that could not be read were never listed: the count says so.
    if (scan.unreadableRecords != 0) PrintError(UnreadableRecordsText(scan.unreadableRecords));
    if (metadataOnly != 0) PrintError(MetadataOnlyCountText(metadataOnly));
    if (journalOnly != 0) PrintError(MetadataOnlyCountText(journalOnly, "the change journal"));
    if (batch.flushError) {
        Fail("cannot flush the recovered files in " + dir + " to the disk: " + *batch.flushError);
        return kExitError;
    }
    if (failed != 0) return kExitError;
    return incomplete == 0 && scan.unreadableRecords == 0 && !deepLoss && !snapshotLoss && metadataOnly == 0 &&
                   journalOnly == 0
               ? kExitOk
                                                                                                   : kExitIncomplete;
}

}  // namespace

void AddRecoverCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<RecoverOptions>();
    CLI::App* recover = app.add_subcommand("recover", "Recover deleted files from an NTFS volume or disk image");
    recover->add_option("VOLUME", options->volume, "Block device or NTFS disk image; IMAGE@N for partition N of a disk")->required();
    AddPartitionOption(*recover, options->partition);
    AddSnapshotOption(*recover, options->snapshot);
    AddMapOption(*recover, options->mapFile);
    AddReadTimeoutOption(*recover, options->readTimeout);
    CLI::Option* location =
        recover
            ->add_option("LOCATION", options->location,
                         "Record location as the scan prints it: $4400, 4400 or 0x4400")
            ->check([](const std::string& text) -> std::string {
                return ParseLocation(text) ? "" : "not a record location: " + text;
            });
    // Digits that fit 64 bits, checked here: the option's own conversion would read "-1" as
    // 2^64 - 1 and cut a larger number down to that.
    CLI::Option* record =
        recover->add_option("--record", options->record, "MFT record number to recover")
            ->check([](const std::string& text) -> std::string {
                std::uint64_t value = 0;
                const char* end = text.data() + text.size();
                const auto [stop, error] = std::from_chars(text.data(), end, value);
                const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
                if (digitsOnly && error == std::errc() && stop == end) return "";
                return "not a record number: " + text + " (give a whole number from 0 to " +
                       std::to_string(UINT64_MAX) + ")";
            });
    CLI::Option* all = recover->add_flag("--all", options->all, "Recover every deleted file the scan lists");
    CLI::Option* deep = recover->add_flag("--deep{free}", options->deep,
                                          "With --all, also the file records scan --deep finds (--deep=all: in the whole volume)")
                            ->check(CLI::IsMember({"free", "all"}));
    recover->add_option("-o,--output", options->output, "Output file, or with --all the output folder")->required();
    recover->add_flag("--overwrite", options->overwrite, "Replace existing regular files");
    CLI::Option* stream = recover->add_option("--stream", options->stream, "Recover this named data stream of the file");
    recover->add_flag("--raw", options->raw, "Write a WOF-compressed file's stored (compressed) stream as it is")
        ->excludes(all);
    CLI::Option* streams =
        recover->add_flag("--streams", options->streams, "With --all, also write each named stream as FILE.STREAM");
    CLI::Option* flat = recover->add_flag("--flat", options->flat,
                                          "With --all, put every file directly in the output folder, not in its folder's place");
    CLI::Option* snapshots = recover->add_flag(
        "--snapshots", options->snapshots,
        "With --all, also the files the volume's shadow copies hold and the volume no longer has, each from its snapshot");
    recover->add_flag("-v,--verbose", options->verbose, "Print the log lines on stderr");
    AddStateOptions(*recover, options->state);
    for (const char* stateName : {"--state", "--resume", "--state-every"}) recover->get_option(stateName)->needs(all);
    AddFilterOptions(*recover, options->filter);
    for (const char* filterName : {"--name", "--path", "--min-size", "--max-size", "--modified-after", "--modified-before",
                                   "--condition", "--source"}) {
        recover->get_option(filterName)->needs(all);
    }
    flat->needs(all);
    deep->needs(all);
    snapshots->needs(all);
    stream->excludes(all);
    streams->needs(all);
    location->excludes(record)->excludes(all);
    record->excludes(all);
    recover->callback([options, recover, location, record, all, &exitStatus] {
        options->recordGiven = record->count() > 0;
        FinishFilterOptions(*recover, options->filter);
        // Rows of these sources come only from the deep scan.
        for (const RowSource s : options->filter.filter.sources) {
            if ((s == RowSource::Carved || s == RowSource::Index) && options->deep.empty()) options->deep = "free";
            if (s == RowSource::Snapshot) options->snapshots = true;
        }
        if (location->count() + record->count() + all->count() == 0) {
            throw CLI::ValidationError("recover", "give a LOCATION, --record N or --all");
        }
        if (const int status = FinishStateOptions(*recover, options->state, options->deep); status != 0) {
            exitStatus = status;
            return;
        }
        if (auto source = OpenVolumeArgument(options->volume, options->partition, options->mapFile, exitStatus, options->snapshot)) {
            options->volume = source->driveText;
            if (!StateFileOffVolume(options->state, *source)) {
                exitStatus = kExitError;
                return;
            }
            ApplyReadTimeout(*source, options->readTimeout);
            exitStatus = options->all ? RecoverAll(*options, *source) : RecoverOne(*options, *source);
        }
    });
}

}  // namespace brevinor::cli
