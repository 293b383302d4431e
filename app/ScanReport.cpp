/*
 * Tells a scan through a WindowReporter. ScanAndReport runs the steps in order: it reads the MFT's
 * own record and reports it, walks the records with a ScanDamageLog as the damage sink, and
 * reports the end unless the walk was stopped. The other functions build the fixed wordings of
 * lines and labels from the counts and errors the core returns.
 */
#include "app/ScanReport.h"

#include <utility>

#include "scan/ScanDamage.h"
#include "app/TornBlockReport.h"
#include "volume/UpdateSequence.h"

namespace brevinor::app {
namespace {

void Dump(WindowReporter& reporter, const char* file, ByteView bytes, const std::string& what) {
    // The size logged is whatever WriteDump returns, e.g. "MFT File Written : mft_mainrecord.txt
    // (4096 Bytes)".
    const std::size_t written = reporter.WriteDump(file, bytes);
    reporter.Log(what + " Written : " + file + " (" + std::to_string(written) + " Bytes)", LogColour::Blue);
}

}  // namespace

std::string InvalidRecordWarning(std::int64_t recordNumber, std::int32_t recordCount, std::string_view message) {
    // recordCount is widened before 1 is taken off, so the highest record number is worked out in
    // 64 bits: record 5 of 100 reads "Warning : File Record 5 out of 99 : ...".
    return "Warning : File Record " + std::to_string(recordNumber) + " out of " +
           std::to_string(std::int64_t{recordCount} - 1) + " : " + std::string(message);
}

std::string AllRecordsAnalyzedText(std::int32_t recordCount) {
    return "All File Records Analyzed (" + std::to_string(recordCount) + ")";
}

std::string BitmapUnreadableWarning(std::string_view reason) {
    return "Warning : The cluster bitmap cannot be read (" + std::string(reason) +
           "): the condition of every file is unknown";
}

std::string MftSizeLabel(const MftInfo& mft) { return "MFT Size : " + std::to_string(mft.sizeBytes) + " bytes"; }

std::string RecordsCountLabel(const MftInfo& mft) { return "Number of Records : " + std::to_string(mft.recordCount); }

std::string MftRecordErrorLine(const Error& error, const MftRecordTrace& trace) {
    // A refusal for the record's flags gets a fixed line in place of the error's own message.
    if (trace.refusedForFlags) return "Error : The MFT is fragmented : Unable to continue.";
    return "Error : " + error.Message();
}

void ReportMftOwnRecord(const MftRecordTrace& trace, const Result<MftInfo>& mft, WindowReporter& reporter) {
    const bool debug = reporter.DebugMode();
    // Both kinds of stop log the red line and show the error box: a refusal for flags shows the
    // box first, and any other stop logs first.
    const auto stop = [&] {
        const Error& error = mft.error();
        if (trace.refusedForFlags) {
            reporter.ShowBox(BoxKind::Error, "Error", error.Message() + "\r\nUnable to continue.");
            reporter.Log(MftRecordErrorLine(error, trace), LogColour::Red);
            return;
        }
        reporter.Log(MftRecordErrorLine(error, trace), LogColour::Red);
        reporter.ShowBox(BoxKind::Error, "Error", error.Message() + "\r\nUnable to continue.");
    };
    if (debug) Dump(reporter, "mft_mainrecord.txt", trace.raw, "MFT File");
    reporter.Log("MFT Data Read : " + std::to_string(trace.bytesRead) + " Bytes", LogColour::Blue);
    // A record whose update sequence could not be applied ends the report here, before any torn
    // block, FixedUp line or later dump.
    if (!trace.fixedUp) return stop();
    // Each torn block gets its own warning line and box before the "MFT Data FixedUp" line.
    for (const std::size_t block : trace.tornBlocks) ReportTornBlock(block, reporter);
    reporter.Log("MFT Data FixedUp", LogColour::Black);
    if (debug) {
        Dump(reporter, "mft_fixedup.txt", trace.record, "FixedUp MFT File");
        Dump(reporter, "mft_attrdata.txt", trace.dataAttribute, "MFT $ATTRIBUTE_DATA File");
    }
    if (!mft) return stop();
    reporter.Log("MFT Size : " + std::to_string(mft->sizeClusters) + " Clusters", LogColour::Black);
    reporter.Log("Number Of Records : " + std::to_string(mft->recordCount), LogColour::Black);
}

void ScanDamageLog::Damage(const Error& error) {
    // A torn sector is reported whatever recordWarnings says. An error with no record number is
    // taken as the cluster bitmap's. Any other record is logged only with the switch on.
    if (IsTornSector(error)) {
        ReportTornBlock(TornSectorNumber(error), reporter_);
    } else if (error.record == Error::kUnknown) {
        reporter_.Log(BitmapUnreadableWarning(error.what), LogColour::Maroon);
    } else if (recordWarnings_) {
        reporter_.Log(InvalidRecordWarning(static_cast<std::int64_t>(error.record), recordCount_, error.what), LogColour::Maroon);
    }
}

void ReportScanEnd(const ScanOutcome& outcome, bool recordWarnings, WindowReporter& reporter) {
    const std::int32_t recordCount = outcome.recordCount;
    // A negative unreadableTailFrom means there is no unreadable tail. A tail from 1000 among 1200
    // records gives "Warning : File Records 1000 to 1199 out of 1199 : " followed by the unmapped
    // message when the tail lies past the runs, the unreadable one otherwise.
    if (outcome.unreadableTailFrom >= 0 && recordWarnings) {
        reporter.Log("Warning : File Records " + std::to_string(outcome.unreadableTailFrom) + " to " +
                         std::to_string(std::int64_t{recordCount} - 1) + " out of " +
                         std::to_string(std::int64_t{recordCount} - 1) + " : " +
                         (outcome.tailPastTheRuns ? kRecordUnmappedMessage : kRecordUnreadableMessage),
                     LogColour::Maroon);
    }
    if (outcome.unreadableRecords != 0) reporter.Log("Warning : " + UnreadableRecordsText(outcome.unreadableRecords), LogColour::Maroon);
    reporter.Log(AllRecordsAnalyzedText(recordCount), LogColour::Green);
    // Pump is the repaint point; through ScanHandOver it also hands the rows listed so far to the
    // window.
    reporter.Pump();
}

ReportedScan ScanAndReport(VolumeReader& volume, VolumeGeometry& geometry, WindowReporter& reporter, bool recordWarnings,
                           const ScanOptions& options, ScanCallbacks callbacks,
                           const std::function<void(const MftInfo&)>& onMftRead) {
    ReportedScan scan;
    scan.mft = ReadMftOwnRecord(volume, geometry, &scan.trace);
    ReportMftOwnRecord(scan.trace, scan.mft, reporter);
    if (!scan.mft) return scan;
    // geometry takes the MFT's size and record count before onMftRead and the walk see it.
    scan.mft->ApplyTo(geometry);
    if (onMftRead) onMftRead(*scan.mft);

    reporter.Log(kScanningMessage, LogColour::Black);
    // damage lives only for the walk: callbacks is this function's own copy, so the pointer set in
    // it never leaves the call.
    ScanDamageLog damage(reporter, scan.mft->recordCount, recordWarnings);
    callbacks.damage = &damage;
    scan.outcome = ScanForDeletedFiles(volume, geometry, *scan.mft, reporter, options, callbacks);
    // A stopped walk ends without the closing lines and without the repaint point.
    if (!scan.outcome.stopped) ReportScanEnd(scan.outcome, recordWarnings, reporter);
    return scan;
}

}  // namespace brevinor::app
