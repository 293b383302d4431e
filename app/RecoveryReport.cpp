/*
 * Turns what the core returns about one recovery into the window's log lines and boxes.
 * ReportRecovery walks the trace in the order the recovery went and stops at the step that
 * trace.end names; the helpers here each tell one part (dates, name, data facts, what the file
 * lacks) and share one heading format. ReportRecoveredWrite tells the outcome of writing the data
 * on its own. Every box goes through the reporter, so a BoxlessReporter drops the boxes while the
 * log lines still show.
 */
#include "app/RecoveryReport.h"

#include "app/TornBlockReport.h"
#include "common/TextFormat.h"

namespace brevinor::app {
namespace {

// Offsets and sizes in the data facts appear in the log as hex with a leading "$".
std::string Hex(std::uint64_t value) { return "$" + FormatHex(value, 2); }

// Log lines and boxes both use this heading, so each names the same record; kind is "Error" or
// "Warning" here.
std::string Heading(const char* kind, std::uint64_t location) {
    return std::string(kind) + " during File Recovery (File Record Address : " + FormatLocation(location) + ")";
}

// A step that ended the recovery: its red line, then the error box.
void EndWithError(WindowReporter& reporter, std::uint64_t location, const std::string& logLine,
                  const std::string& reason) {
    // The log line carries its own "Error :" wording, while the box pairs the record's heading
    // with the reason and "Unable to continue."
    reporter.Log(logLine, LogColour::Red);
    reporter.ShowBox(BoxKind::Error, "Error", Heading("Error", location) + "\r\n" + reason + "\r\nUnable to continue.");
}

// A step on the record itself failed (it could not be read, or fixed up): the heading and
// the error on one red line, and in the box.
void EndWithRecordError(WindowReporter& reporter, std::uint64_t location, const Error& error) {
    // One message serves both the red line and the box, so they always agree.
    const std::string message = error.Message();
    const std::string heading = Heading("Error", location);
    reporter.Log(heading + " : " + message, LogColour::Red);
    reporter.ShowBox(BoxKind::Error, "Error", heading + "\r\n" + message + "\r\nUnable to continue.");
}

// Shows a box and logs nothing; each caller logs its own maroon lines first.
void Warn(WindowReporter& reporter, std::uint64_t location, const std::string& text) {
    reporter.ShowBox(BoxKind::Warning, "Warning", Heading("Warning", location) + "\r\n" + text);
}

void ReportDates(const RecoveryTrace& trace, std::uint64_t location, WindowReporter& reporter) {
    // Both times must be present: if either is missing, the dates are reported as recreated, not
    // half retrieved.
    if (trace.creationTime && trace.changeTime) {
        reporter.Log("FileCreationTime : " + std::to_string(*trace.creationTime), LogColour::Blue);
        reporter.Log("FileChangeTime : " + std::to_string(*trace.changeTime), LogColour::Blue);
        reporter.Log("DateTime information retrieved", LogColour::Green);
        return;
    }
    reporter.Log("Warning : Unable to retrieve the file DateTime information.", LogColour::Maroon);
    reporter.Log("DateTime information recreated (default value: now)", LogColour::Maroon);
    Warn(reporter, location, "Unable to retrieve the file DateTime information.\r\nDefault values will be used instead.");
}

void ReportName(const RecoveryTrace& trace, std::uint64_t location, WindowReporter& reporter) {
    if (trace.name) {
        reporter.Log("FileName : " + *trace.name, LogColour::Blue);
        reporter.Log("FileName information retrieved", LogColour::Green);
        return;
    }
    // The fallback is told twice, as maroon log lines and as a warning box, matching the dates'
    // fallback.
    reporter.Log("Warning : Unable to retrieve the file FileName information.", LogColour::Maroon);
    reporter.Log("FileName information recreated (default value: UntitledFile.xxx)", LogColour::Maroon);
    Warn(reporter, location, "Unable to retrieve the file FileName information.\r\nDefault value will be used instead.");
}

// A non-resident attribute is described by its run list offset and real size, a resident one by
// its value's offset and size.
void ReportDataFacts(const RecoveryTrace::DataFacts& data, WindowReporter& reporter) {
    reporter.Log(std::string("Non-Resident Flag : ") + (data.nonResident ? "1" : "0"), LogColour::Blue);
    reporter.Log("Data Attribute Size : " + std::to_string(data.attributeLength), LogColour::Blue);
    if (data.nonResident) {
        reporter.Log("The Data Attribute is Non-Resident.", LogColour::Black);
        reporter.Log("Offset To Data Runs : " + Hex(data.runListOffset), LogColour::Blue);
        reporter.Log("Data Size : " + Hex(data.realSize), LogColour::Blue);
        reporter.Log("Data Runs retrieved.", LogColour::Green);
    } else {
        reporter.Log("The Data Attribute is Resident.", LogColour::Black);
        reporter.Log("Offset To Data : " + Hex(data.valueOffset), LogColour::Blue);
        reporter.Log("Data Size : " + Hex(data.valueSize), LogColour::Blue);
    }
}

// The lines after the data were planned: what the recovered file lacks.
void ReportRecovered(const RecoveredFile& file, std::uint64_t location, WindowReporter& reporter) {
    reporter.Log(file.nonResident ? "Data Runs processed : Data Recovered" : "Data Recovered", LogColour::Green);
    for (const std::string& problem : file.problems) {
        reporter.Log("Warning : Extension record left out : " + problem, LogColour::Maroon);
    }
    // tail is true only when there is one gap and it ends at the stream's end. For example, size
    // 10000 with one gap at 8000 of length 2000 reads "the last 2000 Bytes"; a gap in the middle,
    // or two gaps, drops "the last".
    if (file.stream.UndescribedBytes() != 0) {
        const std::vector<ByteRange>& gaps = file.stream.undescribed;
        const bool tail = gaps.size() == 1 && gaps[0].offset + gaps[0].length == file.stream.size;
        const std::string what = "The Data Runs do not describe " + std::string(tail ? "the last " : "") +
                                 std::to_string(file.stream.UndescribedBytes()) + " Bytes of the file.";
        reporter.Log("Warning : " + what + " They were replaced by zeros.", LogColour::Maroon);
        Warn(reporter, location, what + "\r\nThey were replaced by zeros.");
    }
    if (file.stream.encrypted) reporter.Log("Warning : " + std::string(kEncryptedNote), LogColour::Maroon);
}

}  // namespace

void ReportRecovery(std::uint64_t location, const RecoveryTrace& trace, const Result<RecoveredFile>& file,
                    WindowReporter& reporter) {
    using End = RecoveryTrace::End;
    // When the record itself could not be read or fixed up, nothing else is told, not even torn
    // blocks.
    if (trace.end == End::Unreadable || trace.end == End::NotFixedUp) {
        return EndWithRecordError(reporter, location, trace.stepError);
    }
    // Torn blocks are told before the fixed-up line, each with its own box.
    for (const std::size_t block : trace.tornBlocks) ReportTornBlock(block, reporter);
    reporter.Log("FileRecord Data FixedUp", LogColour::Green);
    // The dump needs both debug mode and a trace that kept the fixed-up bytes.
    if (reporter.DebugMode() && !trace.fixedUpRecord.empty()) {
        const std::size_t written = reporter.WriteDump("filerecord_fixedup.txt", trace.fixedUpRecord);
        reporter.Log("FixedUp FileRecordData Written : filerecord_fixedup.txt (" + std::to_string(written) + " Bytes)",
                     LogColour::Blue);
    }
    // Ends after the fixup, before any dates or name are told.
    if (trace.end == End::NotDeleted) {
        return EndWithError(reporter, location, "Error : The file seems no longer listed as Deleted.",
                            "The file seems no longer listed as Deleted.");
    }
    reporter.Log(trace.carvedInUse ? "File record found outside the MFT, still listed as in use."
                                   : "File actually listed as Deleted.",
                 LogColour::Green);
    // Dates and name are told even when the data step fails next.
    ReportDates(trace, location, reporter);
    ReportName(trace, location, reporter);
    // The damage detail, when the trace has one, goes on a blue line before the error line and
    // box.
    if (trace.end == End::NoData) {
        if (trace.dataDamage) reporter.Log("$DATA attribute damaged : " + *trace.dataDamage, LogColour::Blue);
        return EndWithError(reporter, location, "Error : Unable to get any DataType information",
                            "Unable to get any DataType information.");
    }
    if (trace.data) ReportDataFacts(*trace.data, reporter);
    // The data facts are already logged by this point, so this error follows them.
    if (trace.end == End::DataRunsUnusable) {
        // The window keeps its fixed line and box; the reason follows on the log.
        EndWithError(reporter, location, "Error : Unable to compute correctly the DataRuns information.",
                     "Unable to compute correctly the DataRuns information.");
        reporter.Log("Reason : " + trace.stepError.Message(), LogColour::Red);
        return;
    }
    // The recovered file's lines are told only when the result holds a value.
    if (file) ReportRecovered(*file, location, reporter);
}

void ReportRecoveredWrite(const std::string& path, const RecoveredWrite& write, WindowReporter& reporter) {
    // A failed write gives the same text in red and in an error box, then stops.
    if (write.written.status != WriteStatus::Written) {
        const std::string message = UnableToWriteText(path, write.written);
        reporter.Log(message, LogColour::Red);
        reporter.ShowBox(BoxKind::Error, "Error", message);
        return;
    }
    // Only '/' splits the folder off: "out/docs/a.txt" gives "a.txt", and a path without '/' is
    // used whole.
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    reporter.Log("Recovered File Written : " + name + " (" + std::to_string(write.written.bytesWritten) + " Bytes)",
                 LogColour::Blue);
    // A complete write ends in green; otherwise each shortcoming gets a maroon line, then the
    // missing ranges if there are any.
    if (write.Complete()) {
        reporter.Log("File Recovered", LogColour::Green);
        return;
    }
    for (const std::string& line : write.Shortcomings()) reporter.Log("Warning : " + line, LogColour::Maroon);
    if (!write.missing.empty()) reporter.Log("Missing byte ranges : " + FormatRanges(write.missing), LogColour::Maroon);
}

}  // namespace brevinor::app
