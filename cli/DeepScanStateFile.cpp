/*
 * Ties a deep scan to a state file on the command line, so that an interrupted scan can be
 * resumed. FinishStateOptions runs after parsing, turning --resume into a parsed state and
 * choosing the deep mode from it; StateFileOffVolume then refuses a file on the scanned volume.
 * DeepScanIdentity gathers the fields that bind a state to one volume and unread map, and
 * ConnectStateFile checks a resumed state against them and hooks a writer into the scan's
 * checkpoint callback. The checks report a failure as one PrintError line and a status or false.
 */
#include "cli/DeepScanStateFile.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "cli/CliReporter.h"
#include "cli/Commands.h"
#include "common/Utf8Path.h"
#include "platform/OutputFile.h"

namespace brevinor::cli {

Result<DeepScanState> ReadDeepScanStateFile(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in) return Error::Plain(path + ": the state file cannot be opened");
    // Reads the whole file as bytes; parsing and its errors, which name path, are left to
    // ParseDeepScanState.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseDeepScanState(text, path);
}

// A null map gives 0, and a computed hash of 0 becomes 1, so the two cases never share a value.
std::uint64_t MapFingerprint(const UnreadMap* map) {
    if (map == nullptr) return 0;
    // FNV-1a over the unread ranges and the end, as 64-bit numbers.
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            // Low byte first, eight bytes per value, so the fingerprint does not depend on the
            // machine's byte order.
            h ^= (value >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    for (const ByteRange& r : map->Unread()) {
        mix(r.offset);
        mix(r.length);
    }
    // The end is mixed in too, so equal unread ranges over maps of different lengths still differ.
    mix(map->End());
    return h == 0 ? 1 : h;
}

void DeepScanStateWriter::Write(const DeepScanState& progress) {
    // Only the progress fields come from the scan; the identity fields always come from identity_,
    // so a checkpoint cannot change which volume it claims.
    DeepScanState state = identity_;
    state.wholeVolume = progress.wholeVolume;
    state.requestClusters = progress.requestClusters;
    state.nextCluster = progress.nextCluster;
    state.bytesRead = progress.bytesRead;
    state.unreadableBytes = progress.unreadableBytes;
    state.bitmapUnreadableBytes = progress.bitmapUnreadableBytes;
    state.skipped = progress.skipped;
    state.taken = progress.taken;
    const std::string text = DeepScanStateText(state);
    WriteFileOptions options;
    options.replaceExisting = true;
    const WriteFileResult written = WriteFileAtomically(
        path_, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), options);
    // Only the first failure is reported; each later Write still tries again, and the scan goes on
    // either way.
    if (written.status != WriteStatus::Written && !failed_) {
        failed_ = true;
        PrintError("warning: the state file " + path_ + " cannot be written: " + written.error +
                   "; the deep scan goes on without it");
    }
}

void AddStateOptions(CLI::App& command, StateOptions& options) {
    command.add_option("--state", options.file,
                       "Keep where the deep scan stands in this file, so that --resume can go on from there");
    // --state and --resume fill the same options.file; FinishStateOptions uses the option counts
    // to tell which was given.
    command.add_option("--resume", options.file, "Go on with the deep scan whose state this file keeps (--state)");
    command.add_option("--state-every", options.every, "Seconds between two states written (default 5)")
        ->check(CLI::NonNegativeNumber);
}

int FinishStateOptions(CLI::App& command, StateOptions& options, std::string& deep) {
    if (command.get_option("--resume")->count() != 0) {
        if (command.get_option("--state")->count() != 0) {
            PrintError("give --state or --resume, not both: --resume keeps its file up to date");
            return kExitUsage;
        }
        Result<DeepScanState> state = ReadDeepScanStateFile(options.file);
        if (!state) {
            PrintError(state.error().Message());
            return kExitError;
        }
        // An explicit --deep wins; otherwise the saved state's scope picks "all" or "free".
        if (deep.empty()) deep = state->wholeVolume ? "all" : "free";
        options.resume = std::move(state).value();
    }
    // After --resume deep is already set, so this only rejects --state given without --deep.
    if (!options.file.empty() && deep.empty()) {
        PrintError("--state keeps where a deep scan stands: give --deep as well");
        return kExitUsage;
    }
    return 0;
}

bool StateFileOffVolume(const StateOptions& options, const VolumeSource& source) {
    // An absent file passes, as does one on another volume.
    if (options.file.empty() || !OutputIsOnVolume(options.file, source.files)) return true;
    PrintError("the state file " + options.file + " would be written on the scanned volume " + source.driveText +
               ": put it on another drive");
    return false;
}

DeepScanState DeepScanIdentity(const OpenedVolume& opened, const MftInfo& mft, const UnreadMap* map, bool wholeVolume) {
    DeepScanState identity;
    identity.programVersion = BREVINOR_VERSION;
    identity.volumeSerial = opened.fields.serialNumber;
    identity.volumeBytes = opened.geometry.VolumeBytes;
    identity.clusterSize = opened.geometry.BytesPerCluster;
    // A negative record count is stored as 0.
    identity.mftRecords = static_cast<std::uint64_t>(std::max(mft.recordCount, 0));
    identity.wholeVolume = wholeVolume;
    identity.mapFingerprint = MapFingerprint(map);
    return identity;
}

bool ConnectStateFile(const StateOptions& options, const DeepScanState& identity, DeepScanOptions& deepOptions,
                      DeepScanCallbacks& callbacks, std::optional<DeepScanStateWriter>& writer) {
    // Without a state file, callbacks and deepOptions are left untouched.
    if (options.file.empty()) return true;
    if (options.resume) {
        const Result<void> same = CheckStateIsOfThisScan(*options.resume, identity, options.file);
        if (!same) {
            PrintError(same.error().Message());
            return false;
        }
        // deepOptions keeps a pointer into options.resume, so options must outlive the scan.
        deepOptions.resume = &*options.resume;
    }
    writer.emplace(options.file, identity);
    // The callback captures writer by reference, so the optional must outlive the scan as well.
    callbacks.onCheckpoint = [&writer](const DeepScanState& state) { writer->Write(state); };
    // Fractional seconds carry over: an every of 2.5 becomes 2.5 s in steady_clock ticks.
    callbacks.checkpointEvery =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(options.every));
    return true;
}

}  // namespace brevinor::cli
