// brevinor-cli recover: recover deleted files from an NTFS volume or disk image.
//
//   recover VOLUME LOCATION -o FILE   the record at LOCATION ("$4400", "4400" or "0x4400")
//   recover VOLUME --record N -o FILE the record numbered N, found through the MFT's runs
//   recover VOLUME --all -o DIR       every file the scan lists, into DIR
//
// An existing file is never replaced unless --overwrite is given; in --all, names read
// from disk are made safe and distinct and only ever name files directly inside DIR. Each
// file gets its record's last-change time as its modification time. Output on the volume
// being recovered is refused: writing there could destroy the data being recovered.
// Exit status: 0 all recovered, 1 any failure (one line each on stderr), 2 a usage error.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/CliReporter.h"
#include "cli/Commands.h"
#include "cli/VolumeArgument.h"
#include "common/TextFormat.h"
#include "platform/OutputFile.h"
#include "recovery/RecoveredFileWriter.h"
#include "recovery/Recovery.h"
#include "recovery/SafeFileName.h"
#include "scan/MftMap.h"
#include "scan/MftScanner.h"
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

// Data that could not be had was written as zeros: say so, the file is not whole.
void WarnUnread(const RecoveredFile& file) {
    const std::string who = "warning: " + FormatLocation(file.location) + " (" + Printable(file.name) + "): ";
    if (file.undescribedBytes != 0) {
        Fail(who + "the data runs do not describe the last " + std::to_string(file.undescribedBytes) +
             " bytes; they were written as zeros");
    }
    if (file.unreadBytes != 0) {
        Fail(who + std::to_string(file.unreadBytes) + " bytes could not be read from the volume; they were written as zeros");
    }
}

WriteFileOptions WriteOptionsFor(const RecoveredFile& file, bool replace) {
    WriteFileOptions options;
    options.replaceExisting = replace;
    options.modificationFileTime = file.changeTime;
    return options;
}

int RecoverOne(const RecoverOptions& options) {
    if (RefuseOutputOnVolume(options.output, options.volume)) return kExitError;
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
    const auto file = RecoverRecord(*opened.volume, opened.geometry, location, reporter);
    if (!file) {
        Fail(reporter.LastError());
        return kExitError;
    }
    const WriteFileResult written =
        WriteRecoveredFile(options.output, file->data, reporter, WriteOptionsFor(*file, options.overwrite));
    if (written.status != WriteStatus::Written) {
        Fail(reporter.LastError() +
             (written.status == WriteStatus::AlreadyExists ? " (use --overwrite to replace it)" : ""));
        return kExitError;
    }
    WarnUnread(*file);
    std::printf("%s %s: %zu bytes written to %s\n", FormatLocation(location).c_str(), Printable(file->name).c_str(),
                written.bytesWritten, Printable(options.output).c_str());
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
std::optional<std::string> WriteIntoFolder(const std::string& dir, const RecoveredFile& file, bool overwrite,
                                           NamesInUse& used, CliReporter& reporter) {
    const std::string base = SafeFileName(file.name);
    for (unsigned n = 1; n < 100000; ++n) {
        const std::string name = n == 1 ? base : NumberedFileName(base, n);
        if (used.Contains(name) || (!overwrite && PathExists(dir + "/" + name))) continue;
        const WriteFileResult written =
            WriteRecoveredFile(dir + "/" + name, file.data, reporter, WriteOptionsFor(file, overwrite));
        if (written.status == WriteStatus::AlreadyExists) continue;  // taken meanwhile: try the next name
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
    std::filesystem::create_directories(dir, error);
    if (error || !std::filesystem::is_directory(dir, error)) {
        Fail("cannot use the folder " + dir + (error ? ": " + error.message() : ": it is not a folder"));
        return kExitError;
    }

    NamesInUse used;
    std::size_t recovered = 0, failed = 0;
    for (const FoundFile& f : found) {
        CliReporter fileReporter(options.verbose);
        fileReporter.Log(AttemptingRecoveryMessage(f.location), LogColour::Black);
        const auto file = RecoverRecord(*opened.volume, opened.geometry, f.location, fileReporter);
        const bool ok = file && WriteIntoFolder(dir, *file, options.overwrite, used, fileReporter);
        if (!ok) {
            ++failed;
            Fail(FormatLocation(f.location) + " (" + Printable(f.name) + "): " + fileReporter.LastError());
            continue;
        }
        WarnUnread(*file);
        ++recovered;
    }
    std::printf("%zu recovered, %zu failed\n", recovered, failed);
    return failed == 0 ? kExitOk : kExitError;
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
    CLI::Option* record = recover->add_option("--record", options->record, "MFT record number to recover");
    CLI::Option* all = recover->add_flag("--all", options->all, "Recover every deleted file the scan lists");
    recover->add_option("-o,--output", options->output, "Output file, or with --all the output folder")->required();
    recover->add_flag("--overwrite", options->overwrite, "Replace existing files");
    recover->add_flag("-v,--verbose", options->verbose, "Print the log lines on stderr");
    location->excludes(record)->excludes(all);
    record->excludes(all);
    recover->callback([options, location, record, all, &exitStatus] {
        options->recordGiven = record->count() > 0;
        if (location->count() + record->count() + all->count() == 0) {
            throw CLI::ValidationError("recover", "give a LOCATION, --record N or --all");
        }
        if (auto drive = ResolveVolumeArgument(options->volume, options->partition, exitStatus)) {
            options->volume = *drive;
            exitStatus = options->all ? RecoverAll(*options) : RecoverOne(*options);
        }
    });
}

}  // namespace brevinor::cli
