// brevinor-cli recover: recover deleted files from an NTFS volume or disk image.
//
//   recover VOLUME LOCATION -o FILE   the record at LOCATION ("$4400", "4400" or "0x4400")
//   recover VOLUME --record N -o FILE the record numbered N, found through the MFT's runs
//   recover VOLUME --all -o DIR       every file the scan lists, into DIR
//
// An existing file is never replaced unless --overwrite is given, and then only a regular
// file: a device node, a named pipe, a socket, a folder or a symbolic link under the output
// name is refused (in --all the file takes the next free name instead); in --all, names read
// from disk are made safe and distinct and only ever name files directly inside DIR. Each
// file gets its record's last-change time as its modification time. Output on the volume
// being recovered is refused: writing there could destroy the data being recovered.
// Exit status: 0 all recovered whole, 1 any failure (one line each on stderr), 2 a usage
// error, 3 finished but a file is incomplete or encrypted, or MFT records could not be read.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/CliReporter.h"
#include "cli/Commands.h"
#include "common/TextFormat.h"
#include "platform/OutputFile.h"
#include "recovery/RecoveredFileWriter.h"
#include "recovery/Recovery.h"
#include "recovery/SafeFileName.h"
#include "volume/MftOwnRecord.h"
#include "volume/MftOwnRecord.h"
#include "scan/MftScanner.h"
#include "volume/VolumeOpening.h"

namespace brevinor::cli {
namespace {

struct RecoverOptions {
    std::string volume;
    std::string location;
    std::uint64_t record = 0;
    bool recordGiven = false;
    bool all = false;
    std::string output;
    bool overwrite = false;
    bool verbose = false;
    std::string stream;
    bool streams = false;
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

bool RefuseOutputOnVolume(const std::string& outputPath, const std::string& volume) {
    if (!OutputIsOnVolume(outputPath, volume)) return false;
    Fail("refusing to write " + outputPath + ": it lies on the volume being recovered (" + volume +
         "), where writing could destroy the data to recover");
    return true;
}

// A file written with zeros for data that could not be had, or in encrypted form: one
// line on stderr saying which byte ranges are missing.
void WarnIncomplete(const RecoveredFile& file, const RecoveredWrite& write) {
    std::string line = "incomplete: " + FormatLocation(file.location) + " (" + Printable(file.name) + "): ";
    const std::vector<std::string> shortcomings = write.Shortcomings();
    for (std::size_t i = 0; i < shortcomings.size(); ++i) line += (i ? " " : "") + shortcomings[i];
    if (!write.missing.empty()) line += " Missing byte ranges (offset+length): " + FormatRanges(write.missing);
    Fail(line);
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

int RecoverOne(const RecoverOptions& options) {
    if (RefuseOutputOnVolume(options.output, options.volume)) return kExitError;
    if (options.overwrite && RefuseToReplace(options.output, WhyNotReplaceable(options.output))) return kExitError;
    CliReporter reporter(options.verbose);
    std::optional<OpenedVolume> openedVolume = OpenForCommand(options.volume, reporter);
    if (!openedVolume) return kExitError;
    OpenedVolume& opened = *openedVolume;

    std::uint64_t location = 0;
    if (options.recordGiven) {
        const auto mft = ReadMftOwnRecord(*opened.volume, opened.geometry, reporter);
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
    const auto file = RecoverRecord(*opened.volume, opened.geometry, location, reporter, recoverOptions);
    if (!file) {
        Fail(reporter.LastError());
        return kExitError;
    }
    const RecoveredWrite write = WriteRecoveredFile(options.output, *opened.volume, *file, opened.geometry.BytesPerSector,
                                                    reporter, WriteOptionsFor(*file, options.overwrite));
    const WriteFileResult& written = write.written;
    if (written.status == WriteStatus::Refused) {
        RefuseToReplace(options.output, written.error);
        return kExitError;
    }
    if (written.status != WriteStatus::Written) {
        const bool replaceable = WhyNotReplaceable(options.output).empty();
        Fail(reporter.LastError() + (written.status == WriteStatus::AlreadyExists && replaceable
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

// The names given in one --all run, compared without regard to ASCII case so that two
// files cannot meet on a case-insensitive output file system.
class NamesInUse {
public:
    bool Contains(const std::string& name) const { return names_.count(Fold(name)) != 0; }
    void Add(const std::string& name) { names_.insert(Fold(name)); }

private:
    static std::string Fold(std::string s) {
        for (char& c : s) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return s;
    }
    std::set<std::string> names_;
};

// Writes one recovered file into dir under a safe name that no earlier file of the run
// took and, without --overwrite, that no existing file has. Returns the name used, or
// nothing after reporting the failure.
std::optional<std::string> WriteIntoFolder(const std::string& dir, const std::string& wantedName, VolumeReader& volume,
                                           const RecoveredFile& file, std::uint32_t sectorSize, bool overwrite,
                                           NamesInUse& used, CliReporter& reporter, RecoveredWrite& write) {
    const std::string base = SafeFileName(wantedName);
    for (unsigned n = 1; n < 100000; ++n) {
        const std::string name = n == 1 ? base : NumberedFileName(base, n);
        const std::string path = dir + "/" + name;
        if (used.Contains(name) || (overwrite ? !WhyNotReplaceable(path).empty() : PathExists(path))) continue;
        write = WriteRecoveredFile(path, volume, file, sectorSize, reporter, WriteOptionsFor(file, overwrite));
        const WriteFileResult& written = write.written;
        // Taken meanwhile, or by something that is not a regular file: try the next name.
        if (written.status == WriteStatus::AlreadyExists || written.status == WriteStatus::Refused) continue;
        used.Add(name);
        if (written.status == WriteStatus::Written) return name;
        return std::nullopt;
    }
    reporter.Log("no free name for " + base, LogColour::Red);
    return std::nullopt;
}

int RecoverAll(const RecoverOptions& options) {
    const std::string& dir = options.output;
    if (RefuseOutputOnVolume(dir, options.volume) ||
        RefuseOutputOnVolume(ExistingAncestor(dir) + "/.", options.volume)) {
        return kExitError;
    }
    CliReporter reporter(options.verbose);
    std::optional<OpenedVolume> openedVolume = OpenForCommand(options.volume, reporter);
    if (!openedVolume) return kExitError;
    OpenedVolume& opened = *openedVolume;

    std::vector<FoundFile> found;
    ScanCallbacks callbacks;
    callbacks.onFound = [&](const FoundFile& f) { found.push_back(f); };
    const ScanOutcome scan = ScanForDeletedFiles(opened, reporter, ScanOptions{}, callbacks);
    if (!scan.pastMftRecord) {
        Fail(reporter.LastError());
        return kExitError;
    }

    std::error_code error;
    // The folder's name is UTF-8 (a plain std::string would be read in Windows' ANSI code page).
    const std::filesystem::path folder(std::u8string(dir.begin(), dir.end()));
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        Fail("cannot use the folder " + dir + (error ? ": " + error.message() : ": it is not a folder"));
        return kExitError;
    }

    // The MFT's map, read once for the extension records of every file.
    VolumeGeometry quietGeometry = opened.geometry;
    NullReporter quiet;
    const std::optional<MftInfo> mft = ReadMftOwnRecord(*opened.volume, quietGeometry, quiet);

    NamesInUse used;
    std::size_t recovered = 0, incomplete = 0, failed = 0;
    // Recovers one stream of a file into dir; counts and reports the result.
    const auto recoverStream = [&](const FoundFile& f, const std::string& stream, std::vector<std::string>* streams) {
        CliReporter fileReporter(options.verbose);
        fileReporter.Log(AttemptingRecoveryMessage(f.location), LogColour::Black);
        brevinor::RecoverOptions recoverOptions;
        recoverOptions.streamName = stream;
        recoverOptions.mftMap = mft ? &mft->map : nullptr;
        const auto file = RecoverRecord(*opened.volume, opened.geometry, f.location, fileReporter, recoverOptions);
        RecoveredWrite write;
        const std::string wanted = stream.empty() || !file ? (file ? file->name : f.name) : file->name + "." + stream;
        const auto name = file ? WriteIntoFolder(dir, wanted, *opened.volume, *file, opened.geometry.BytesPerSector,
                                                 options.overwrite, used, fileReporter, write)
                               : std::nullopt;
        const std::string who = FormatLocation(f.location) + " (" + Printable(f.name) + (stream.empty() ? "" : ":" + Printable(stream)) + ")";
        if (!name) {
            ++failed;
            Fail(who + ": " + fileReporter.LastError());
            return;
        }
        if (streams != nullptr) *streams = file->namedStreams;
        if (write.Complete()) {
            ++recovered;
            return;
        }
        ++incomplete;
        WarnIncomplete(*file, write);
        // A note beside the file: one missing range per line, offset and length in bytes.
        std::string note = "# byte ranges of " + *name + " written as zeros for want of data: offset length\n";
        for (const ByteRange& r : write.missing) note += std::to_string(r.offset) + " " + std::to_string(r.length) + "\n";
        for (const std::string& line : write.Shortcomings()) note += "# " + line + "\n";
        WriteFileOptions noteOptions;
        noteOptions.replaceExisting = options.overwrite;
        WriteFileAtomically(dir + "/" + *name + ".missing", ByteView(reinterpret_cast<const std::uint8_t*>(note.data()), note.size()),
                            noteOptions);
    };
    for (const FoundFile& f : found) {
        std::vector<std::string> streams;
        recoverStream(f, "", options.streams ? &streams : nullptr);
        for (const std::string& stream : streams) recoverStream(f, stream, nullptr);
    }
    std::printf("%zu recovered, %zu incomplete, %zu failed\n", recovered, incomplete, failed);
    if (failed != 0) return kExitError;
    return incomplete == 0 && scan.unreadableRecords == 0 ? kExitOk : kExitIncomplete;
}

}  // namespace

void AddRecoverCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<RecoverOptions>();
    CLI::App* recover = app.add_subcommand("recover", "Recover deleted files from an NTFS volume or disk image");
    recover->add_option("VOLUME", options->volume, "Block device or NTFS disk image")->required();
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
    recover->add_flag("-v,--verbose", options->verbose, "Print the log lines on stderr");
    stream->excludes(all);
    streams->needs(all);
    location->excludes(record)->excludes(all);
    record->excludes(all);
    recover->callback([options, location, record, all, &exitStatus] {
        options->recordGiven = record->count() > 0;
        if (location->count() + record->count() + all->count() == 0) {
            throw CLI::ValidationError("recover", "give a LOCATION, --record N or --all");
        }
        exitStatus = options->all ? RecoverAll(*options) : RecoverOne(*options);
    });
}

}  // namespace brevinor::cli
