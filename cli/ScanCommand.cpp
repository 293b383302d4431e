// brevinor-cli scan VOLUME: list the deleted files of an NTFS volume or disk image.
//
// --format table (for people: control characters in names are escaped so a name cannot
// drive the terminal), csv (RFC 4180, header row) or json (one array of objects with the
// keys record, location, name, size, created, modified). Without --sort the files come in
// record order, and csv and json are written while the scan runs.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliReporter.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "common/TextFormat.h"
#include "platform/Terminal.h"
#include "scan/MftScanner.h"
#include "scan/ResultList.h"
#include "volume/FileTime.h"
#include "volume/VolumeOpening.h"

namespace brevinor::cli {
namespace {

struct ScanCliOptions {
    std::string volume;
    std::string format = "table";
    std::string sort;
    std::string name;
    bool nameGiven = false;
    bool noWarnings = false;
    bool streams = false;
    bool verbose = false;
};

// Appends a CSV field, quoted when it holds a comma, a quote, CR or LF.
void AppendCsvField(std::string& out, std::string_view text) {
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; })) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// A name for a terminal: C0 and C1 controls, DEL, the backslash and the bidirectional
// controls are written as escapes.
std::string TerminalSafe(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = DecodeUtf8(text, pos);
        char buf[16];
        switch (cp) {
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\\': out += "\\\\"; continue;
            default: break;
        }
        if (cp < 0x20 || cp == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
            out += buf;
        } else if ((cp >= 0x80 && cp <= 0x9F) || (cp >= 0x200E && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
                   (cp >= 0x2066 && cp <= 0x2069)) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out;
}

class Output {
public:
    explicit Output(std::FILE* file) : file_(file) { buffer_.reserve(kFlushAt + 4096); }
    ~Output() { Flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    void Append(std::string_view text) {
        buffer_ += text;
        if (buffer_.size() >= kFlushAt) Flush();
    }
    void Flush() {
        if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
        buffer_.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    std::FILE* file_;
    std::string buffer_;
};

// Writes csv or json records one by one.
class RecordWriter {
public:
    RecordWriter(Output& out, bool json) : out_(out), json_(json) {}

    void Begin() {
        if (json_) {
            out_.Append("[");
        } else {
            out_.Append("record,location,name,size,created,modified\r\n");
        }
    }
    void Write(const FoundFile& f) {
        // Appended piece by piece into one reused line: this runs once per listed file.
        line_.clear();
        if (json_) {
            line_ += first_ ? "\n{\"record\": " : ",\n{\"record\": ";
            AppendNumber(f.recordNumber);
            line_ += ", \"location\": \"";
            line_ += FormatLocation(f.location);
            line_ += "\", \"name\": ";
            line_ += JsonString(f.name);
            line_ += ", \"size\": ";
            AppendNumber(f.size);
            line_ += ", \"created\": \"";
            AppendFileTimeIso8601Utc(line_, f.creationTime);
            line_ += "\", \"modified\": \"";
            AppendFileTimeIso8601Utc(line_, f.changeTime);
            line_ += "\"}";
        } else {
            AppendNumber(f.recordNumber);
            line_ += ',';
            line_ += FormatLocation(f.location);
            line_ += ',';
            AppendCsvField(line_, f.name);
            line_ += ',';
            AppendNumber(f.size);
            line_ += ',';
            AppendFileTimeIso8601Utc(line_, f.creationTime);
            line_ += ',';
            AppendFileTimeIso8601Utc(line_, f.changeTime);
            line_ += "\r\n";
        }
        first_ = false;
        out_.Append(line_);
    }
    void End() {
        if (json_) out_.Append(first_ ? "]\n" : "\n]\n");
    }

private:
    void AppendNumber(std::uint64_t value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        line_.append(digits, result.ptr);
    }

    Output& out_;
    bool json_;
    bool first_ = true;
    std::string line_;
};

void WriteTable(Output& out, const std::vector<FoundFile>& files, const std::vector<std::size_t>& order) {
    struct Line {
        std::string record, location, size, created, modified, name;
    };
    std::vector<Line> lines;
    lines.reserve(order.size());
    std::size_t w[5] = {6, 8, 4, 7, 8};
    for (const std::size_t index : order) {
        const FoundFile& f = files[index];
        ResultRow row = MakeResultRow(f);
        Line line{std::to_string(f.recordNumber), std::move(row.cells[0]), std::move(row.cells[2]),
                  std::move(row.cells[3]), std::move(row.cells[4]), TerminalSafe(f.name)};
        w[0] = std::max(w[0], line.record.size());
        w[1] = std::max(w[1], line.location.size());
        w[2] = std::max(w[2], line.size.size());
        w[3] = std::max(w[3], line.created.size());
        w[4] = std::max(w[4], line.modified.size());
        lines.push_back(std::move(line));
    }
    const auto pad = [](const std::string& text, std::size_t width, bool right) {
        const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
        return right ? fill + text : text + fill;
    };
    const auto emit = [&](const Line& l) {
        out.Append(pad(l.record, w[0], true) + "  " + pad(l.location, w[1], false) + "  " + pad(l.size, w[2], true) +
                   "  " + pad(l.created, w[3], false) + "  " + pad(l.modified, w[4], false) + "  " + l.name + "\n");
    };
    emit({"Record", "Location", "Size", "Created", "Modified", "Name"});
    for (const Line& l : lines) emit(l);
    out.Append(std::to_string(lines.size()) + (lines.size() == 1 ? " deleted file\n" : " deleted files\n"));
}

int RunScan(const ScanCliOptions& options) {
    CliReporter reporter(options.verbose);
    const bool streaming = options.format != "table" && options.sort.empty();
    // Progress on stderr, unless the rows stream to the same terminal meanwhile.
    if (!(streaming && IsTerminal(stdout))) reporter.ShowProgressOnTerminal("records");
    std::optional<OpenedVolume> opened = OpenForCommand(options.volume, reporter);
    if (!opened) return kExitError;

    const std::string needle = NormalizeSearchText(options.name);
    Output out(stdout);
    RecordWriter writer(out, options.format == "json");
    std::vector<FoundFile> files;

    ScanOptions scanOptions;
    scanOptions.logInvalidRecordWarnings = !options.noWarnings;
    ScanCallbacks callbacks;
    callbacks.onResetRows = [&] {
        if (streaming) writer.Begin();
    };
    scanOptions.listStreams = options.streams;
    const auto take = [&](const FoundFile& f) {
        if (options.nameGiven && !NameMatches(f.name, needle)) return;
        if (streaming) {
            writer.Write(f);
        } else {
            files.push_back(f);
        }
    };
    callbacks.onFound = [&](const FoundFile& f) {
        take(f);
        // One more row for each named stream: "file:stream" with that stream's size.
        for (const FoundFile::NamedStream& stream : f.streams) {
            FoundFile row = f;
            row.streams.clear();
            row.name = f.name + ":" + stream.name;
            row.size = stream.size;
            take(row);
        }
    };
    const ScanOutcome result = ScanForDeletedFiles(*opened, reporter, scanOptions, callbacks);
    reporter.ClearProgress();
    if (!result.pastMftRecord) {
        PrintError(reporter.LastError());
        return kExitError;
    }
    // A loss is always said, whatever -v: files in unreadable records are not listed.
    const int status = result.unreadableRecords == 0 ? kExitOk : kExitIncomplete;
    if (streaming) {
        writer.End();
        if (status != kExitOk) PrintError(UnreadableRecordsText(result.unreadableRecords));
        return status;
    }

    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (!options.sort.empty()) {
        std::vector<ResultRow> rows;
        rows.reserve(files.size());
        for (const FoundFile& f : files) rows.push_back(MakeResultRow(f));
        order = SortOrder(rows, options.sort == "name" ? 1 : 0);
    }
    if (options.format == "table") {
        WriteTable(out, files, order);
    } else {
        writer.Begin();
        for (const std::size_t index : order) writer.Write(files[index]);
        writer.End();
    }
    if (status != kExitOk) PrintError(UnreadableRecordsText(result.unreadableRecords));
    return status;
}

}  // namespace

void AddScanCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<ScanCliOptions>();
    CLI::App* scan = app.add_subcommand("scan", "List the deleted files of an NTFS volume or disk image");
    scan->add_option("VOLUME", options->volume, "Block device or NTFS disk image")->required();
    scan->add_option("--format", options->format, "Output format: table (default), csv or json")
        ->check(CLI::IsMember({"table", "csv", "json"}));
    scan->add_option("--sort", options->sort, "Order the files by location (as text) or by name")
        ->check(CLI::IsMember({"location", "name"}));
    scan->add_option("--name", options->name, "Only files whose name contains TEXT, as the name search matches");
    scan->add_flag("--no-warnings", options->noWarnings, "Leave out the warnings for invalid MFT records");
    scan->add_flag("--streams", options->streams, "Add a row FILE:STREAM for each named data stream of a listed file");
    scan->add_flag("-v,--verbose", options->verbose, "Print the log lines on stderr");
    scan->callback([options, scan, &exitStatus] {
        options->nameGiven = scan->count("--name") > 0;
        exitStatus = RunScan(*options);
    });
}

}  // namespace brevinor::cli
