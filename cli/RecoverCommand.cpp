// brevinor-cli recover: recover deleted files from an NTFS volume or disk image.
//
//   recover VOLUME LOCATION -o FILE   the record at LOCATION ("$4400", "4400" or "0x4400")
//   recover VOLUME --record N -o FILE the record numbered N, found through the MFT's runs
//   recover VOLUME --all -o DIR       every file the scan lists (or those the filters let
//                                     through), into DIR, each in its folder's place
//
// An existing file is never replaced unless --overwrite is given, and then only a regular
// file: a device node, a named pipe, a socket, a folder or a symbolic link under the output
// name is refused (in --all the file takes the next free name instead). In --all the
// folder tree is recreated under DIR (OutputTree; --flat puts every file directly in DIR),
// and names read from disk are made safe and distinct and only ever name files and folders
// inside DIR. Each file gets its record's last-change time as its modification time. Output
// on the volume being recovered is refused: writing there could destroy the data being
// recovered. Exit status: 0 all recovered whole, 1 any failure (one line each on stderr), 2
// a usage error, 3 finished but a file is incomplete, encrypted or (partly) overwritten or
// of unknown condition, or MFT records could not be read.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/FolderWriter.h"
#include "app/OutputTree.h"
#include "cli/CliReporter.h"
#include "cli/Commands.h"
#include "cli/FilterOptions.h"
#include "cli/Progress.h"
#include "cli/VolumeArgument.h"
#include "common/CheckedMath.h"
#include "common/TextFormat.h"
#include "common/Utf8Path.h"
#include "platform/OutputFile.h"
#include "recovery/RecoveredFileWriter.h"
#include "recovery/Recovery.h"
#include "recovery/SafeFileName.h"
#include "platform/Terminal.h"
#include "scan/Condition.h"
#include "scan/MftScanner.h"
#include "volume/ClusterBitmap.h"
#include "volume/MftOwnRecord.h"
#include "volume/VolumeOpening.h"

namespace brevinor::cli {
namespace {

struct RecoverOptions {
    std::string volume;
    std::optional<unsigned> partition;
    std::string location;
    std::uint64_t record = 0;
    bool recordGiven = false;
    bool all = false;
    std::string output;
    bool overwrite = false;
    bool verbose = false;
    std::string stream;
    bool streams = false;
    bool flat = false;
    FilterOptions filter;
};

void Fail(const std::string& message) { PrintError(message); }

// A name for the terminal: control characters and the backslash escaped.
std::string Printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(byte));
            out += buf;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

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

bool RefuseOutputOnVolume(const std::string& outputPath, const std::string& volume, const VolumeSource& source) {
    if (!OutputIsOnVolume(outputPath, source.files)) return false;
    Fail("refusing to write " + outputPath + ": it lies on the volume being recovered (" + volume +
         "), where writing could destroy the data to recover");
    return true;
}

// A file written with zeros for data that could not be had, in encrypted form, or from
// clusters other files have taken since: one line on stderr saying what is wrong.
void WarnIncomplete(const RecoveredFile& file, const RecoveredWrite& write, const std::string& condition = "") {
    std::string line = "incomplete: " + FormatLocation(file.location) + " (" + Printable(file.name) + "): ";
    std::vector<std::string> shortcomings = write.Shortcomings();
    if (!condition.empty()) shortcomings.push_back(condition);
    for (std::size_t i = 0; i < shortcomings.size(); ++i) line += (i ? " " : "") + shortcomings[i];
    if (!write.missing.empty()) line += " Missing byte ranges (offset+length): " + FormatRanges(write.missing);
    Fail(line);
}

// The record's blocks whose end did not hold the update sequence number: the record may
// be partly from another write.
void WarnTornBlocks(const RecoveredFile& file) {
    for (const std::size_t block : file.tornBlocks) {
        Fail("warning: " + FormatLocation(file.location) + " (" + Printable(file.name) + "): " + TornBlockNote(block));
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

int RecoverOne(const RecoverOptions& options, VolumeSource& source) {
    if (RefuseOutputOnVolume(options.output, options.volume, source)) return kExitError;
    if (options.overwrite && RefuseToReplace(options.output, WhyNotReplaceable(options.output))) return kExitError;
    CliReporter reporter(options.verbose);
    std::optional<OpenedVolume> openedVolume = OpenForCommand(source, reporter);
    if (!openedVolume) return kExitError;
    OpenedVolume& opened = *openedVolume;

    std::uint64_t location = 0;
    std::optional<MftInfo> mft;
    if (options.recordGiven) {
        mft = ReadMftOwnRecord(*opened.volume, opened.geometry, reporter);
        if (!mft) {
            Fail(reporter.LastError());
            return kExitError;
        }
        const auto found = mft->map.RecordLocation(options.record, opened.geometry.BytesPerFileRecord);
        if (!found) {
            Fail("record " + std::to_string(options.record) + " lies outside the MFT's data runs");
            return kExitError;
        }
        location = *found;
    } else {
        location = *ParseLocation(options.location);  // checked when the arguments were parsed
    }

    reporter.Log(AttemptingRecoveryMessage(location), LogColour::Black);
    brevinor::RecoverOptions recoverOptions;
    recoverOptions.streamName = options.stream;
    recoverOptions.mftMap = mft ? &mft->map : nullptr;
    const auto file = RecoverRecord(*opened.volume, opened.geometry, location, reporter, recoverOptions);
    if (!file) {
        Fail(file.error().Message());
        return kExitError;
    }
    WarnTornBlocks(*file);
    const RecoveredWrite write = WriteRecoveredFile(options.output, *opened.volume, *file, opened.geometry.BytesPerSector,
                                                    reporter, WriteOptionsFor(*file, options.overwrite));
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
    std::printf("%s %s: %zu bytes written to %s\n", FormatLocation(location).c_str(), Printable(file->name).c_str(),
                written.bytesWritten, Printable(options.output).c_str());
    if (!write.Complete()) {
        WarnIncomplete(*file, write);
        return kExitIncomplete;
    }
    return kExitOk;
}

// The note beside an incomplete file: the byte ranges written as zeros (one per line,
// offset and length), the ranges whose clusters other files have taken ("# taken" lines),
// and what is wrong, in comment lines.
std::string IncompleteNote(const std::string& name, const RecoveredWrite& write, const std::string& condition,
                           const std::vector<ByteRange>& taken) {
    std::string note = "# byte ranges of " + name + " written as zeros for want of data: offset length\n";
    for (const ByteRange& r : write.missing) note += std::to_string(r.offset) + " " + std::to_string(r.length) + "\n";
    for (const std::string& line : write.Shortcomings()) note += "# " + line + "\n";
    if (!condition.empty()) {
        note += "# " + condition + "\n";
        if (!taken.empty()) note += "# byte ranges whose clusters other files have taken (their bytes are those files'):\n";
        for (const ByteRange& r : taken) note += "# taken " + std::to_string(r.offset) + " " + std::to_string(r.length) + "\n";
    }
    return note;
}

int RecoverAll(const RecoverOptions& options, VolumeSource& source) {
    const std::string& dir = options.output;
    if (RefuseOutputOnVolume(dir, options.volume, source) ||
        RefuseOutputOnVolume(ExistingAncestor(dir) + "/.", options.volume, source)) {
        return kExitError;
    }
    CliReporter reporter(options.verbose);
    reporter.ShowProgressOnTerminal("records");
    std::optional<OpenedVolume> openedVolume = OpenForCommand(source, reporter);
    if (!openedVolume) return kExitError;
    OpenedVolume& opened = *openedVolume;

    const FileMatcher matcher(options.filter.filter);
    std::vector<FoundFile> found;
    std::uint64_t totalBytes = 0;
    ScanCallbacks callbacks;
    callbacks.onFound = [&](const FoundFile& f) {
        if (!matcher.Matches(f)) return;
        found.push_back(f);
        if (!CheckedAdd(totalBytes, f.size, totalBytes)) totalBytes = UINT64_MAX;
    };
    const ScanOutcome scan = ScanForDeletedFiles(opened, reporter, ScanOptions{}, callbacks);
    reporter.ClearProgress();
    if (!scan.pastMftRecord) {
        Fail(reporter.LastError());
        return kExitError;
    }

    std::error_code error;
    // The folder's name is UTF-8 (a plain std::string would be read in Windows' ANSI code page).
    const std::filesystem::path folder = Utf8Path(dir);
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        Fail("cannot use the folder " + dir + (error ? ": " + error.message() : ": it is not a folder"));
        return kExitError;
    }

    // The MFT's map, read once for the extension records of every file, and the cluster
    // bitmap, for the byte ranges of overwritten files.
    VolumeGeometry quietGeometry = opened.geometry;
    NullReporter quiet;
    const std::optional<MftInfo> mft = ReadMftOwnRecord(*opened.volume, quietGeometry, quiet);
    std::optional<ClusterBitmap> bitmap;
    if (mft) {
        const MftRecordReader records(*opened.volume, mft->map, opened.geometry.BytesPerFileRecord);
        // Without the bitmap the taken ranges are left out of the notes.
        if (Result<ClusterBitmap> read = ClusterBitmap::Open(*opened.volume, records, opened.geometry.BytesPerCluster)) {
            bitmap = std::move(read).value();
        }
    }

    ProgressLine progress(stderr, IsTerminal(stderr), TerminalColumns(stderr), ProgressLine::Clock::now());
    std::uint64_t filesDone = 0, bytesDone = 0;
    const auto showProgress = [&] {
        const ProgressMeasure measures[] = {{filesDone, found.size(), "files"}, {bytesDone, totalBytes, ""}};
        progress.Update(measures, ProgressLine::Clock::now());
    };
    const auto fail = [&](const std::string& line) {
        progress.Clear();
        Fail(line);
    };

    OutputTree tree(dir);
    NamesInUse used;
    std::size_t recovered = 0, incomplete = 0, failed = 0;
    // Recovers one stream of a file into its folder; counts and reports the result.
    const auto recoverStream = [&](const FoundFile& f, const std::string& relative, const std::string& stream,
                                   std::vector<std::string>* streams) {
        CliReporter fileReporter(options.verbose);
        fileReporter.Log(AttemptingRecoveryMessage(f.location), LogColour::Black);
        brevinor::RecoverOptions recoverOptions;
        recoverOptions.streamName = stream;
        recoverOptions.mftMap = mft ? &mft->map : nullptr;
        const auto file = RecoverRecord(*opened.volume, opened.geometry, f.location, fileReporter, recoverOptions);
        if (file && stream.empty() && !file->tornBlocks.empty()) {
            progress.Clear();
            WarnTornBlocks(*file);
        }
        RecoveredWrite write;
        const std::string wanted = stream.empty() || !file ? (file ? file->name : f.name) : file->name + "." + stream;
        const auto name = file ? WriteIntoFolder(dir, relative, wanted, *opened.volume, *file,
                                                 opened.geometry.BytesPerSector, options.overwrite, used, fileReporter, write)
                               : std::nullopt;
        const std::string who = FormatLocation(f.location) + " (" + Printable(f.name) + (stream.empty() ? "" : ":" + Printable(stream)) + ")";
        if (!name) {
            ++failed;
            // A write that failed is told by its log line.
            fail(who + ": " + (file ? fileReporter.LastError() : file.error().Message()));
            return;
        }
        if (streams != nullptr) *streams = file->namedStreams;
        // The unnamed stream's clusters are what the scan's condition is about.
        const std::string condition = stream.empty() ? ConditionShortcoming(f.condition) : "";
        if (write.Complete() && condition.empty()) {
            ++recovered;
            return;
        }
        ++incomplete;
        progress.Clear();
        WarnIncomplete(*file, write, condition);
        std::vector<ByteRange> taken;
        if (!condition.empty() && bitmap && !file->stream.resident) {
            taken = TakenStreamRanges(file->stream.extents, file->stream.size, file->stream.initializedSize,
                                      opened.geometry.BytesPerCluster, *bitmap)
                        .value_or(std::vector<ByteRange>{});
        }
        const std::string note = IncompleteNote(*name, write, condition, taken);
        WriteFileOptions noteOptions;
        noteOptions.replaceExisting = options.overwrite;
        noteOptions.syncEachFile = false;
        WriteFileAtomically(dir + "/" + *name + ".missing", ByteView(reinterpret_cast<const std::uint8_t*>(note.data()), note.size()),
                            noteOptions);
    };
    for (const FoundFile& f : found) {
        std::string treeError;
        const auto relative = options.flat ? std::optional<std::string>("") : tree.FolderFor(f, treeError);
        if (!relative) {
            ++failed;
            fail(FormatLocation(f.location) + " (" + Printable(f.name) + "): " + treeError);
        } else {
            std::vector<std::string> streams;
            recoverStream(f, *relative, "", options.streams ? &streams : nullptr);
            for (const std::string& stream : streams) recoverStream(f, *relative, stream, nullptr);
        }
        ++filesDone;
        if (!CheckedAdd(bytesDone, f.size, bytesDone)) bytesDone = UINT64_MAX;
        showProgress();
    }
    progress.Clear();
    std::printf("%zu recovered, %zu incomplete, %zu failed\n", recovered, incomplete, failed);
    std::fflush(stdout);
    // Files in records that could not be read were never listed: the count says so.
    if (scan.unreadableRecords != 0) PrintError(UnreadableRecordsText(scan.unreadableRecords));
    std::string flushError;
    if (!FlushFileSystemOf(dir, flushError)) {
        Fail("cannot flush the recovered files in " + dir + " to the disk: " + flushError);
        return kExitError;
    }
    if (failed != 0) return kExitError;
    return incomplete == 0 && scan.unreadableRecords == 0 ? kExitOk : kExitIncomplete;
}

}  // namespace

void AddRecoverCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<RecoverOptions>();
    CLI::App* recover = app.add_subcommand("recover", "Recover deleted files from an NTFS volume or disk image");
    recover->add_option("VOLUME", options->volume, "Block device or NTFS disk image; IMAGE@N for partition N of a disk")->required();
    AddPartitionOption(*recover, options->partition);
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
    recover->add_option("-o,--output", options->output, "Output file, or with --all the output folder")->required();
    recover->add_flag("--overwrite", options->overwrite, "Replace existing regular files");
    CLI::Option* stream = recover->add_option("--stream", options->stream, "Recover this named data stream of the file");
    CLI::Option* streams =
        recover->add_flag("--streams", options->streams, "With --all, also write each named stream as FILE.STREAM");
    CLI::Option* flat = recover->add_flag("--flat", options->flat,
                                          "With --all, put every file directly in the output folder, not in its folder's place");
    recover->add_flag("-v,--verbose", options->verbose, "Print the log lines on stderr");
    AddFilterOptions(*recover, options->filter);
    for (const char* filterName : {"--name", "--path", "--min-size", "--max-size", "--modified-after", "--modified-before",
                                   "--condition"}) {
        recover->get_option(filterName)->needs(all);
    }
    flat->needs(all);
    stream->excludes(all);
    streams->needs(all);
    location->excludes(record)->excludes(all);
    record->excludes(all);
    recover->callback([options, recover, location, record, all, &exitStatus] {
        options->recordGiven = record->count() > 0;
        FinishFilterOptions(*recover, options->filter);
        if (location->count() + record->count() + all->count() == 0) {
            throw CLI::ValidationError("recover", "give a LOCATION, --record N or --all");
        }
        if (auto source = OpenVolumeArgument(options->volume, options->partition, exitStatus)) {
            options->volume = source->driveText;
            exitStatus = options->all ? RecoverAll(*options, *source) : RecoverOne(*options, *source);
        }
    });
}

}  // namespace brevinor::cli
