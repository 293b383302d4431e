// A scan as the window's log and the command-line tool's -v lines tell it, made from the
// values the core returns: the MFT's own record (its lines, boxes and debug dumps), the
// damage met during the walk (warning lines, a torn sector's box) and the lines after it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/Error.h"
#include "app/WindowReporter.h"
#include "platform/Volume.h"
#include "scan/MftScanner.h"
#include "volume/BootSector.h"
#include "volume/MftOwnRecord.h"

namespace brevinor::app {

inline constexpr const char* kScanningMessage = "Scanning for deleted files, please wait...";

// "Warning : File Record {n} out of {count - 1} : {message}"
std::string InvalidRecordWarning(std::int64_t recordNumber, std::int32_t recordCount, std::string_view message);
// "All File Records Analyzed ({count})"
std::string AllRecordsAnalyzedText(std::int32_t recordCount);
// "Warning : The cluster bitmap cannot be read ({reason}): the condition of every file is unknown"
std::string BitmapUnreadableWarning(std::string_view reason);

// The lines, boxes and (in debug mode) dumps of reading the MFT's own record, in the order
// the reading went: a stop is logged in red and shown in an error box; on success the
// MFT's size and record count are logged.
void ReportMftOwnRecord(const MftRecordTrace& trace, const Result<MftInfo>& mft, WindowReporter& reporter);

// The drive panel's labels of the MFT: "MFT Size : {bytes} bytes", "Number of Records : {n}".
std::string MftSizeLabel(const MftInfo& mft);
std::string RecordsCountLabel(const MftInfo& mft);

// The red line of a stop at the MFT's own record ("Error : ..."): what a command ends with.
std::string MftRecordErrorLine(const Error& error, const MftRecordTrace& trace);

// Turns the walk's damage (scan/ScanDamage.h) into the log's warning lines: a record that
// cannot be used only when recordWarnings (the "Log Warnings for Invalid MFT Records"
// switch), a torn sector always, with its box, and a cluster bitmap that cannot be read.
class ScanDamageLog final : public DamageSink {
public:
    ScanDamageLog(WindowReporter& reporter, std::int32_t recordCount, bool recordWarnings)
        : reporter_(reporter), recordCount_(recordCount), recordWarnings_(recordWarnings) {}
    void Damage(const Error& error) override;

private:
    WindowReporter& reporter_;
    std::int32_t recordCount_;
    bool recordWarnings_;
};

// The lines after a walk that was not stopped: the records past the MFT's readable end
// (in one line, when recordWarnings), the count of records that could not be read, and
// the green "All File Records Analyzed" line; then a repaint point.
void ReportScanEnd(const ScanOutcome& outcome, bool recordWarnings, WindowReporter& reporter);

// A whole scan, reported: the MFT's own record is read and reported, geometry gets the
// MFT's size and record count, onMftRead (when set) is told, then the walk runs with its
// damage logged and its end reported. When record 0 cannot be used, mft holds the error
// (reported already) and nothing is walked.
struct ReportedScan {
    Result<MftInfo> mft = Error::Plain("not read");
    MftRecordTrace trace;
    ScanOutcome outcome;
};
ReportedScan ScanAndReport(VolumeReader& volume, VolumeGeometry& geometry, WindowReporter& reporter, bool recordWarnings,
                           const ScanOptions& options, ScanCallbacks callbacks,
                           const std::function<void(const MftInfo&)>& onMftRead = {});

}  // namespace brevinor::app
