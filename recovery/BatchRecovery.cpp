#include "recovery/BatchRecovery.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "common/Utf8Path.h"
#include "platform/OutputFile.h"
#include "recovery/FolderWriter.h"
#include "recovery/OutputTree.h"
#include "volume/ClusterUse.h"
#include "volume/MftOwnRecord.h"
#include "volume/MftRecordReader.h"

namespace brevinor {
namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The nearest folder of path (itself included) that exists.
std::string ExistingAncestor(std::string path) {
    while (!PathExists(path)) {
        const std::string parent = FolderOf(path);
        if (parent == path) break;
        path = parent;
    }
    return path;
}

// What a batch reads once for all its files: the MFT's map, for the extension records of
// files with an attribute list, and the cluster bitmap, for the taken ranges of
// overwritten files. Either may be missing: each file then does without.
struct VolumeMaps {
    std::optional<MftInfo> read;  // when the caller had none
    std::optional<ClusterBitmap> bitmap;
};

VolumeMaps ReadVolumeMaps(VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo* mft) {
    VolumeMaps maps;
    if (mft == nullptr) {
        if (Result<MftInfo> read = ReadMftOwnRecord(volume, geometry)) maps.read = std::move(read).value();
    }
    const MftInfo* const map = mft != nullptr ? mft : (maps.read ? &*maps.read : nullptr);
    if (map != nullptr) {
        const MftRecordReader records(volume, map->map, geometry.BytesPerFileRecord);
        // Without the bitmap the taken ranges are left out.
        if (Result<ClusterBitmap> read = ClusterBitmap::Open(volume, records, geometry.BytesPerCluster)) {
            maps.bitmap = std::move(read).value();
        }
    }
    return maps;
}

std::optional<BatchRefusal> RefusalOf(const std::string& outputDir, const std::string& volumeText) {
    if (auto onVolume = OutputFolderOnVolume(outputDir, volumeText)) {
        return BatchRefusal{BatchRefusal::Kind::OnScannedVolume, std::move(*onVolume), ""};
    }
    std::error_code error;
    // The folder's name is UTF-8 (a plain std::string would be read in Windows' ANSI code page).
    const std::filesystem::path folder = Utf8Path(outputDir);
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        return BatchRefusal{BatchRefusal::Kind::FolderUnusable, outputDir,
                            error ? error.message() : "it is not a folder"};
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> FileOutcome::Shortcomings() const {
    std::vector<std::string> lines = write.Shortcomings();
    if (!condition.empty()) lines.push_back(condition);
    return lines;
}

FileOutcome WrittenFileOutcome(const RecoveredFile& file, RecoveredWrite write, std::string condition,
                               ClusterBitmap* bitmap, std::uint32_t clusterSize) {
    FileOutcome outcome;
    outcome.location = file.location;
    outcome.name = file.name;
    outcome.stream = file.stream.name;
    outcome.tornBlocks = file.tornBlocks;
    outcome.state = write.Complete() && condition.empty() ? Completeness::Complete : Completeness::Incomplete;
    if (!condition.empty() && bitmap != nullptr && !file.stream.resident) {
        outcome.taken = TakenStreamRanges(file.stream.extents, file.stream.size, file.stream.initializedSize, clusterSize,
                                          *bitmap)
                            .value_or(std::vector<ByteRange>{});
    }
    outcome.write = std::move(write);
    outcome.condition = std::move(condition);
    return outcome;
}

std::string BatchSummaryText(std::size_t recovered, std::size_t incomplete, std::size_t failed) {
    return std::to_string(recovered) + " recovered, " + std::to_string(incomplete) + " incomplete, " +
           std::to_string(failed) + " failed";
}

std::optional<std::string> OutputFolderOnVolume(const std::string& outputDir, const std::string& volumeText) {
    if (OutputIsOnVolume(outputDir, volumeText)) return outputDir;
    const std::string inside = ExistingAncestor(outputDir) + "/.";
    if (OutputIsOnVolume(inside, volumeText)) return inside;
    return std::nullopt;
}

std::string IncompleteNote(const FileOutcome& outcome) {
    std::string note = "# byte ranges of " + outcome.path + " written as zeros for want of data: offset length\n";
    for (const ByteRange& r : outcome.write.missing) {
        note += std::to_string(r.offset) + " " + std::to_string(r.length) + "\n";
    }
    for (const std::string& line : outcome.write.Shortcomings()) note += "# " + line + "\n";
    if (!outcome.condition.empty()) {
        note += "# " + outcome.condition + "\n";
        if (!outcome.taken.empty()) {
            note += "# byte ranges whose clusters other files have taken (their bytes are those files'):\n";
        }
        for (const ByteRange& r : outcome.taken) {
            note += "# taken " + std::to_string(r.offset) + " " + std::to_string(r.length) + "\n";
        }
    }
    return note;
}

BatchOutcome RecoverBatch(VolumeReader& volume, const VolumeGeometry& geometry, const std::string& volumeText,
                          const std::vector<BatchFile>& files, const std::string& outputDir,
                          const BatchOptions& options, BatchListener& listener) {
    BatchOutcome batch;
    batch.refusal = RefusalOf(outputDir, volumeText);
    if (batch.refusal) return batch;

    const MftInfo* mft = options.mft;
    VolumeMaps maps = ReadVolumeMaps(volume, geometry, mft);
    if (mft == nullptr && maps.read) mft = &*maps.read;
    ClusterBitmap* bitmap = maps.bitmap ? &*maps.bitmap : nullptr;
    OutputTree tree(outputDir);
    NamesInUse used;
    // The live MFT's extension records by base, walked for at most once in a batch (for the
    // first file whose attribute list was cut short).
    std::optional<ExtensionRecordMap> extensionsByBase;

    // Recovers one stream of file into the folder relative (made from the file's folder at
    // its first stream); names its named streams when asked.
    // Every outcome is told; only those that went wrong are kept (BatchOptions::keepEveryOutcome).
    const auto keep = [&](FileOutcome outcome) {
        ++batch.counts[static_cast<int>(outcome.state)];
        listener.Finished(outcome);
        if (options.keepEveryOutcome || outcome.state != Completeness::Complete) batch.files.push_back(std::move(outcome));
    };
    std::optional<std::string> relative;
    const auto recoverStream = [&](const BatchFile& listed, const std::string& stream,
                                   std::vector<std::string>* streams) {
        RecoverOptions recoverOptions;
        recoverOptions.streamName = stream;
        recoverOptions.mftMap = mft != nullptr ? &mft->map : nullptr;
        recoverOptions.carved = listed.carved;
        recoverOptions.extensionCache = &extensionsByBase;
        if (listed.carved) recoverOptions.extensionsByBase = options.carvedExtensions;
        recoverOptions.inUse = listed.inUse;
        RecoveryTrace trace;
        trace.keepFixedUpRecord = options.keepFixedUpRecords;
        VolumeGeometry recordGeometry = geometry;
        if (listed.recordSize != 0) recordGeometry.BytesPerFileRecord = listed.recordSize;
        Result<RecoveredFile> file = RecoverRecord(volume, recordGeometry, listed.location, recoverOptions, &trace);
        listener.RecordRecovered(listed.location, trace, file);
        FileOutcome failed;
        failed.location = listed.location;
        failed.listedName = listed.listedName;
        failed.stream = stream;
        const auto fail = [&](FileOutcome::Step step, std::string reason) {
            failed.failedAt = step;
            failed.reason = std::move(reason);
            keep(std::move(failed));
        };
        if (!file) return fail(FileOutcome::Step::Record, file.error().Message());
        // A file whose records keep no name is written under the name the listing gave it
        // (from its folder's index entry, or "(record N)").
        if (!file->nameFound && !listed.listedName.empty()) file->name = listed.listedName;
        failed.name = file->name;
        failed.tornBlocks = file->tornBlocks;
        if (!relative) {
            std::string treeError;
            relative = options.flat ? std::optional<std::string>("") : tree.FolderFor(listed.folder, listed.folderComplete, treeError);
            if (!relative) return fail(FileOutcome::Step::Folder, treeError);
        }
        const std::string& name = listed.outputName.empty() ? file->name : listed.outputName;
        const std::string wanted = stream.empty() ? name : name + "." + stream;
        RecoveredWrite write;
        std::string attempted;
        const auto path = WriteIntoFolder(outputDir, *relative, wanted, volume, *file, geometry.BytesPerSector,
                                          options.overwrite, used, write, attempted);
        if (!attempted.empty()) listener.Written(attempted, write);
        if (!path) return fail(FileOutcome::Step::Write, path.error().what);
        if (streams != nullptr) *streams = file->namedStreams;

        // The unnamed stream's clusters are what the listing's condition is about.
        FileOutcome outcome = WrittenFileOutcome(*file, std::move(write), stream.empty() ? listed.conditionShortcoming : "",
                                                 bitmap, geometry.BytesPerCluster);
        outcome.listedName = listed.listedName;
        outcome.stream = stream;
        outcome.path = *path;
        if (options.notes && outcome.state == Completeness::Incomplete) {
            const std::string note = IncompleteNote(outcome);
            WriteFileOptions noteOptions;
            noteOptions.replaceExisting = options.overwrite;
            noteOptions.syncEachFile = false;
            WriteFileAtomically(outputDir + "/" + *path + ".missing",
                                ByteView(reinterpret_cast<const std::uint8_t*>(note.data()), note.size()), noteOptions);
        }
        keep(std::move(outcome));
    };

    for (std::size_t i = 0; i < files.size(); ++i) {
        if (options.stop.stop_requested()) {
            batch.stoppedAfter = i;
            break;
        }
        listener.Starting(i, files.size());
        relative.reset();
        std::vector<std::string> streams;
        if (!files[i].streamName.empty()) {
            recoverStream(files[i], files[i].streamName, nullptr);
            continue;
        }
        recoverStream(files[i], "", options.namedStreams ? &streams : nullptr);
        for (const std::string& stream : streams) recoverStream(files[i], stream, nullptr);
    }

    // One flush for the whole run (WriteIntoFolder leaves each file to it).
    std::string flushError;
    if (!FlushFileSystemOf(outputDir, flushError)) batch.flushError = flushError;
    return batch;
}

}  // namespace brevinor
