// The state file of a deep scan (--state FILE, --resume FILE): read, and written every
// few seconds while the scan goes on, each time whole under a temporary name that is then
// renamed onto FILE, so a scan killed at any moment leaves the last state whole.
#pragma once

#include <string>

#include "common/Error.h"
#include "platform/UnreadMap.h"
#include "scan/DeepScanState.h"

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

}  // namespace brevinor::cli
