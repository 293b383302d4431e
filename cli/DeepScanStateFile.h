// The state file of a deep scan (--state FILE, --resume FILE): read, and written every
// few seconds while the scan goes on, each time whole under a temporary name that is then
// renamed onto FILE, so a scan killed at any moment leaves the last state whole.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "common/Error.h"
#include "platform/UnreadMap.h"
#include "platform/VolumeSelection.h"
#include "scan/DeepScan.h"
#include "scan/DeepScanState.h"
#include "volume/VolumeOpening.h"

namespace brevinor::cli {

Result<DeepScanState> ReadDeepScanStateFile(const std::string& path);

// What a state records of the map file a volume is read through: a fingerprint of the
// bytes it marks unread; 0 for none.
std::uint64_t MapFingerprint(const UnreadMap* map);

class DeepScanStateWriter {
public:
    // identity: what the scan is of (scan/DeepScanState.h), written with every state.
    DeepScanStateWriter(std::string path, DeepScanState identity)
        : path_(std::move(path)), identity_(std::move(identity)) {}

    // Writes the progress of state with the identity; a failure is said once on stderr and
    // the scan goes on.
    void Write(const DeepScanState& progress);
    bool Failed() const { return failed_; }

private:
    std::string path_;
    DeepScanState identity_;
    bool failed_ = false;
};

// --state FILE, --resume FILE and --state-every SECONDS of a command that runs a deep scan.
struct StateOptions {
    std::string file;                     // --state, or the --resume file
    std::optional<DeepScanState> resume;  // read from --resume
    double every = 5;                     // seconds between two states written
};

void AddStateOptions(CLI::App& command, StateOptions& options);

// Once the command line is parsed: reads the --resume file, and gives deep its scope when
// none was given. The exit status to end with after printing why not, or 0 to go on.
int FinishStateOptions(CLI::App& command, StateOptions& options, std::string& deep);

// Whether the state file lies off the scanned volume; prints why not.
bool StateFileOffVolume(const StateOptions& options, const VolumeSource& source);

// What a deep scan of this volume is of, for its state (scan/DeepScanState.h).
DeepScanState DeepScanIdentity(const OpenedVolume& opened, const MftInfo& mft, const UnreadMap* map, bool wholeVolume);

// Has the deep scan go on from the state to resume, when it is one of this scan, and write
// its states to the file; false after printing why the state is not of this scan.
bool ConnectStateFile(const StateOptions& options, const DeepScanState& identity, DeepScanOptions& deepOptions,
                      DeepScanCallbacks& callbacks, std::optional<DeepScanStateWriter>& writer);

}  // namespace brevinor::cli
