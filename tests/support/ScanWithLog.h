// A scan as the window and the command-line tool run it, its log lines and boxes going to
// one Reporter: for tests that look at the files and at the lines together.
#pragma once

#include "app/ScanReport.h"
#include "scan/MftScanner.h"
#include "volume/VolumeOpening.h"

namespace brevinor::test {

struct LoggedScan : ScanOutcome {
    bool pastMftRecord = false;  // false: stopped at the MFT's own record (reported)
};

inline LoggedScan ScanWithLog(VolumeReader& volume, VolumeGeometry& geometry, WindowReporter& reporter,
                              const ScanOptions& options = {}, const ScanCallbacks& callbacks = {},
                              bool recordWarnings = true) {
    const app::ReportedScan scan = app::ScanAndReport(volume, geometry, reporter, recordWarnings, options, callbacks);
    LoggedScan out;
    static_cast<ScanOutcome&>(out) = scan.outcome;
    out.pastMftRecord = scan.mft.ok();
    return out;
}

inline LoggedScan ScanWithLog(OpenedVolume& opened, WindowReporter& reporter, const ScanOptions& options = {},
                              const ScanCallbacks& callbacks = {}, bool recordWarnings = true) {
    return ScanWithLog(*opened.volume, opened.geometry, reporter, options, callbacks, recordWarnings);
}

}  // namespace brevinor::test
