// The core's calls followed by the window's telling of them (app/), for tests that pin the
// window's lines and boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/OpeningReport.h"
#include "app/RecoveryReport.h"
#include "app/WindowReporter.h"
#include "recovery/RecoveredFileWriter.h"
#include "recovery/Recovery.h"
#include "volume/VolumeOpening.h"

namespace brevinor::test {

inline Result<RecoveredFile> RecoverAndReport(VolumeReader& volume, const VolumeGeometry& geometry,
                                              std::uint64_t location, WindowReporter& reporter,
                                              const RecoverOptions& options = {}) {
    RecoveryTrace trace;
    trace.keepFixedUpRecord = reporter.DebugMode();
    Result<RecoveredFile> file = RecoverRecord(volume, geometry, location, options, &trace);
    app::ReportRecovery(location, trace, file, reporter);
    return file;
}

inline OpenOutcome ReadAndReportGeometry(std::unique_ptr<VolumeReader> volume, std::string_view driveText,
                                         std::string label, WindowReporter& reporter) {
    OpenOutcome outcome = ReadVolumeGeometry(std::move(volume), std::move(label));
    app::ReportOpening(driveText, outcome, reporter);
    return outcome;
}

inline WriteFileResult WriteAndReport(const std::string& path, ByteView data, WindowReporter& reporter,
                                      const WriteFileOptions& options = {}) {
    RecoveredWrite write;
    write.written = WriteRecoveredFile(path, data, options);
    app::ReportRecoveredWrite(path, write, reporter);
    return write.written;
}

}  // namespace brevinor::test
