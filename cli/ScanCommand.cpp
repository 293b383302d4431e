// brevinor-cli scan VOLUME: list the deleted files of an NTFS volume or disk image.
//
// --format table (for people: control characters in names are escaped so a name cannot
// drive the terminal), csv (RFC 4180, header row), json (one array of objects with the
// keys record, location, name, size, created, modified, path, condition,
// overwritten_percent; path is the folder the file was in) or bodyfile (The Sleuth Kit's
// body format, for mactime). Without --sort the files come in record order. The filters
// (--name, --path, --min-size, --max-size, --modified-after, --modified-before,
// --condition, --source) combine: a file is listed when it passes every one given.
//
// --deep adds the FILE records carved from the volume's free space (--deep=all: from the
// whole volume) after the live MFT's rows, and every output gains a source column (mft,
// carved, index or journal); so does any listing filtered with --source. Without either the
// outputs are as they always were.
//
// --affected (with --map, or on a device that fails reads) lists only the files with data
// in unreadable areas, with how many of their bytes are unread: record, location, size,
// unread bytes and path. --format ddrescue-domain prints those bytes as a map file that
// ddrescue's --domain-mapfile reads (disk offsets), so a rescue retries only them.
//
// --state FILE keeps where a deep scan stands in FILE, written every few seconds
// (--state-every); --resume FILE goes on from there (and keeps FILE up to date), ending
// with the list an uninterrupted scan gives. A state of another volume, scope, map file or
// version is refused.
//
// --read-timeout SECONDS gives up on a read that takes longer (default 30 s on a device),
// counting its bytes unreadable (cli/ReadTimeout.h).
//
// A volume with a change journal ($Extend\$UsnJrnl) has it read before the MFT: the rows
// the journal saw deleted get their deletion time, folders it saw deleted give the path as
// it was then, and the deletions no other row lists become journal rows (metadata only).
// Every output of such a volume gains the source column and a deleted column (the table:
// "Deleted" after "Modified"; csv and json: "deleted" last, empty or null when unknown).
// The bodyfile has no field for it: a journal row, which has no other time, carries its
// deletion time as the change time (ctime); other rows keep their record's times.
//
// So does a volume with a recycle bin ($Recycle.Bin or RECYCLER): its $R and Dc files are
// listed under the names and folders they had before they were deleted, their source
// followed by "(recycle bin)", and the files still in the bin too, marked "(recycle bin,
// not deleted)".
//
// --timeline prints, instead of the files, every change journal event of the files the
// filters pass, oldest first (see WriteTimeline), so an examiner sees create, rename and
// delete one after the other; --format and --sort do not apply to it.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/ListingRun.h"
#include "app/ScanReport.h"
#include "cli/CliReporter.h"
#include "cli/Commands.h"
#include "cli/DeepScanStateFile.h"
#include "cli/FilterOptions.h"
#include "cli/Json.h"
#include "cli/ReadTimeout.h"
#include "cli/TerminalText.h"
#include "cli/VolumeArgument.h"
#include "common/FileTimeEpoch.h"
#include "common/TextFormat.h"
#include "platform/Interrupt.h"
#include "platform/MapFile.h"
#include "platform/OutputFile.h"
#include "platform/Terminal.h"
#include "platform/VshadowVolume.h"
#include "scan/AffectedBytes.h"
#include "scan/DeepScan.h"
#include "scan/FoundFileStore.h"
#include "scan/JournalTrail.h"
#include "scan/MftScanner.h"
#include "scan/PathTable.h"
#include "scan/ResultList.h"
#include "scan/StreamRows.h"
#include "scan/SnapshotMerge.h"
#include "volume/FileTime.h"
#include "volume/MftOwnRecord.h"
#include "volume/VolumeOpening.h"

namespace brevinor::cli {
namespace {

struct ScanCliOptions {
    std::string volume;
    std::optional<unsigned> partition;
    std::optional<unsigned> snapshot;  // --snapshot N
    std::string mapFile;  // --map: the image's ddrescue map file
    std::string format = "table";
    std::string sort;
    FilterOptions filter;
    bool noWarnings = false;
    bool streams = false;
    bool verbose = false;
    std::string deep;  // "free" or "all" when --deep was given
    bool affected = false;
    StateOptions state;                   // --state, --resume, --state-every
    std::size_t deepReadBytes = 0;        // --deep-read-size; 0: the deep scan's own
    std::optional<double> readTimeout;    // --read-timeout (cli/ReadTimeout.h)
    bool timeline = false;
    bool snapshots = false;  // --snapshots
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
    // The buffer itself, for a writer that appends a record in place and then calls
    // FlushWhenFull: one copy of each line fewer.
    std::string& Buffer() { return buffer_; }
    void FlushWhenFull() {
        if (buffer_.size() >= kFlushAt) Flush();
    }

private:
    // Small enough that the buffer stays in the processor's cache between flushes: with
    // 1 MiB the warm csv scan took about 4 % more CPU time.
    static constexpr std::size_t kFlushAt = 64 << 10;
    std::FILE* file_;
    std::string buffer_;
};

// The table's path column: the folder's elements and the name each made terminal-safe,
// joined by the separator.
std::string TerminalSafePath(const FoundFile& f) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = f.folder.find(kFolderSeparator, start);
        out += TerminalSafe(std::string_view(f.folder).substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        out += kFolderSeparator;
        start = end + 1;
    }
    if (out.empty() || out.back() != kFolderSeparator) out += kFolderSeparator;
    return out + TerminalSafe(f.name);
}

// Seconds since 1970 of a raw NTFS time; 0 for a time before 1970.
std::uint64_t UnixSeconds(std::uint64_t fileTime) {
    constexpr std::uint64_t kTicksTo1970 = kSecondsFrom1601To1970 * kTicksPerSecond;
    return fileTime < kTicksTo1970 ? 0 : (fileTime - kTicksTo1970) / kTicksPerSecond;
}

// A path in The Sleuth Kit's body format: "/" between the elements, as fls -m writes it;
// the field separator "|" and control characters become "^" so a name cannot break the line.
std::string BodyfilePath(const FoundFile& f) {
    std::string path = f.folderComplete ? "" : "/";
    for (const char c : f.folder) path += c == kFolderSeparator ? '/' : c;
    if (path.empty() || path.back() != '/') path += '/';
    path += f.name;
    for (char& c : path) {
        if (c == '|' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '^';
    }
    return path;
}

enum class Format { Table, Csv, Json, Bodyfile };

// The marker after a bodyfile name: " (deleted)" for a row of the live MFT, and the source
// beside it for the others.
const char* BodyfileMarker(RowSource source) {
    switch (source) {
        case RowSource::Carved: return " (deleted, carved)|";
        case RowSource::Index: return " (deleted, index)|";
        case RowSource::Journal: return " (deleted, journal)|";
        case RowSource::Snapshot: return " (snapshot)|";
        case RowSource::Mft: break;
    }
    return " (deleted)|";
}

// The source cell: the source's word, and where the name came from for a recycle bin's
// file ("mft (recycle bin)", "mft (recycle bin, not deleted)").
std::string SourceText(const FoundFile& f) {
    std::string text = RowSourceKeyword(f.source);
    if (f.fromRecycleBin) text += f.live ? " (recycle bin, not deleted)" : " (recycle bin)";
    // "snapshot 2 (12/03/13 06:37:48)": the shadow copy to read it from (VOLUME@vss2).
    if (f.source == RowSource::Snapshot) {
        text += " " + std::to_string(f.snapshot) + " (" + FormatDateTimeC(FileTimeToLocalDateTime(f.snapshotTime)) + ")";
    }
    return text;
}

// Writes csv, json or bodyfile records one by one.
class RecordWriter {
public:
    RecordWriter(Output& out, Format format, bool withSource, bool withDeleted)
        : out_(out), format_(format), withSource_(withSource), withDeleted_(withDeleted), line_(out.Buffer()) {}

    void Begin() {
        if (format_ == Format::Json) {
            out_.Append("[");
        } else if (format_ == Format::Csv) {
            out_.Append(withSource_ ? "record,location,name,size,created,modified,path,condition,overwritten_percent,source"
                                    : "record,location,name,size,created,modified,path,condition,overwritten_percent");
            out_.Append(withDeleted_ ? ",deleted\r\n" : "\r\n");
        }
    }
    void Write(const FoundFile& f) {
        // Appended piece by piece straight into the output buffer: this runs once per
        // listed file.
        if (format_ == Format::Bodyfile) {
            // MD5|name|inode|mode|UID|GID|size|atime|mtime|ctime|crtime, as fls -m writes a
            // deleted file.
            line_ += "0|";
            line_ += BodyfilePath(f);
            if (f.live) {
                line_ += " (in recycle bin)|";
            } else if (f.fromRecycleBin) {
                line_ += " (deleted, recycle bin)|";
            } else {
                line_ += withSource_ ? BodyfileMarker(f.source) : " (deleted)|";
            }
            AppendNumber(f.recordNumber);
            line_ += "|-/rrwxrwxrwx|0|0|";
            AppendNumber(f.size);
            const std::uint64_t ctime = f.source == RowSource::Journal ? f.deletionTime : f.mftChangeTime;
            for (const std::uint64_t t : {f.accessTime, f.changeTime, ctime, f.creationTime}) {
                line_ += '|';
                AppendNumber(UnixSeconds(t));
            }
            line_ += '\n';
        } else if (format_ == Format::Json) {
            line_ += first_ ? "\n{\"record\": " : ",\n{\"record\": ";
            AppendNumber(f.recordNumber);
            line_ += ", \"location\": \"";
            AppendLocation(f.location);
            line_ += "\", \"name\": ";
            line_ += JsonString(f.name);
            line_ += ", \"size\": ";
            AppendNumber(f.size);
            line_ += ", \"created\": \"";
            times_.Append(line_, f.creationTime);
            line_ += "\", \"modified\": \"";
            times_.Append(line_, f.changeTime);
            line_ += "\", \"path\": ";
            line_ += JsonString(f.folder);
            line_ += ", \"condition\": \"";
            line_ += ConditionTextOf(f.condition);
            line_ += "\", \"overwritten_percent\": ";
            AppendNumber(f.condition.OverwrittenPercent());
            if (withSource_) {
                line_ += ", \"source\": \"";
                line_ += SourceText(f);
                line_ += '"';
            }
            if (withDeleted_) {
                if (f.deletionTime == 0) {
                    line_ += ", \"deleted\": null";
                } else {
                    line_ += ", \"deleted\": \"";
                    times_.Append(line_, f.deletionTime);
                    line_ += '"';
                }
            }
            line_ += "}";
        } else {
            AppendNumber(f.recordNumber);
            line_ += ',';
            AppendLocation(f.location);
            line_ += ',';
            AppendCsvField(line_, f.name);
            line_ += ',';
            AppendNumber(f.size);
            line_ += ',';
            times_.Append(line_, f.creationTime);
            line_ += ',';
            times_.Append(line_, f.changeTime);
            line_ += ',';
            AppendCsvField(line_, f.folder);
            line_ += ',';
            AppendCsvField(line_, ConditionTextOf(f.condition));
            line_ += ',';
            AppendNumber(f.condition.OverwrittenPercent());
            if (withSource_) {
                line_ += ',';
                line_ += SourceText(f);
            }
            if (withDeleted_) {
                line_ += ',';
                if (f.deletionTime != 0) times_.Append(line_, f.deletionTime);
            }
            line_ += "\r\n";
        }
        first_ = false;
        out_.FlushWhenFull();
    }
    void End() {
        if (format_ == Format::Json) out_.Append(first_ ? "]\n" : "\n]\n");
    }

private:
    void AppendNumber(std::uint64_t value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        line_.append(digits, result.ptr);
    }

    // FormatLocation(offset), "$" and at least two upper-case hex digits, appended without
    // a string of its own.
    void AppendLocation(std::uint64_t offset) {
        static constexpr char kHexDigits[] = "0123456789ABCDEF";
        char text[18];
        char* const end = text + sizeof text;
        char* begin = end;
        do {
            *--begin = kHexDigits[offset & 0xF];
            offset >>= 4;
        } while (offset != 0);
        if (end - begin < 2) *--begin = '0';
        *--begin = '$';
        line_.append(begin, end);
    }

    // ConditionText of condition, kept from the row before: most rows repeat it.
    const std::string& ConditionTextOf(FileCondition condition) {
        if (!conditionText_ || condition != lastCondition_) {
            conditionText_ = ConditionText(condition);
            lastCondition_ = condition;
        }
        return *conditionText_;
    }

    Output& out_;
    Format format_;
    bool withSource_;
    bool withDeleted_;
    bool first_ = true;
    std::string& line_;  // the output buffer
    Iso8601UtcWriter times_;
    std::optional<std::string> conditionText_;
    FileCondition lastCondition_;
};

// The table for people: columns as wide as their widest cell, so the rows are measured in
// one pass and written in a second; only one row's texts exist at a time.
template <typename RowIndex>
void WriteTable(Output& out, const FoundFileStore& files, std::size_t count, RowIndex rowAt, bool withSource,
                bool withDeleted) {
    struct Line {
        std::string record, location, size, created, modified, condition, source, path, deleted;
    };
    FoundFile f;
    const auto fill = [&](Line& line, std::size_t index, bool withPath) {
        files.Load(index, f);
        line.record = std::to_string(f.recordNumber);
        line.location = FormatLocation(f.location);
        line.size = std::to_string(static_cast<std::int64_t>(f.size));
        line.created = FormatDateTimeC(FileTimeToLocalDateTime(f.creationTime));
        line.modified = FormatDateTimeC(FileTimeToLocalDateTime(f.changeTime));
        line.deleted = f.deletionTime == 0 ? "" : FormatDateTimeC(FileTimeToLocalDateTime(f.deletionTime));
        line.condition = ConditionText(f.condition);
        line.source = SourceText(f);
        if (withPath) line.path = TerminalSafePath(f);
    };
    std::size_t w[8] = {6, 8, 4, 7, 8, 9, 7, 6};
    Line line;
    for (std::size_t k = 0; k < count; ++k) {
        fill(line, rowAt(k), false);
        w[0] = std::max(w[0], line.record.size());
        w[1] = std::max(w[1], line.location.size());
        w[2] = std::max(w[2], line.size.size());
        w[3] = std::max(w[3], line.created.size());
        w[4] = std::max(w[4], line.modified.size());
        w[5] = std::max(w[5], line.condition.size());
        w[6] = std::max(w[6], line.deleted.size());
        w[7] = std::max(w[7], line.source.size());
    }
    std::string text;
    const auto pad = [&text](const std::string& cell, std::size_t width, bool right) {
        const std::size_t fill = width > cell.size() ? width - cell.size() : 0;
        if (right) text.append(fill, ' ');
        text += cell;
        if (!right) text.append(fill, ' ');
        text += "  ";
    };
    const auto emit = [&](const Line& l) {
        text.clear();
        pad(l.record, w[0], true);
        pad(l.location, w[1], false);
        pad(l.size, w[2], true);
        pad(l.created, w[3], false);
        pad(l.modified, w[4], false);
        if (withDeleted) pad(l.deleted, w[6], false);
        pad(l.condition, w[5], false);
        if (withSource) pad(l.source, w[7], false);
        text += l.path;
        text += '\n';
        out.Append(text);
    };
    emit({"Record", "Location", "Size", "Created", "Modified", "Condition", "Source", "Path", "Deleted"});
    for (std::size_t k = 0; k < count; ++k) {
        fill(line, rowAt(k), true);
        emit(line);
    }
    out.Append(std::to_string(count) + (count == 1 ? " deleted file\n" : " deleted files\n"));
}

// The damage of carved records, on stderr: a torn record always (it is listed, but part
// of it may be from another write), unless --no-warnings.
class CarvedDamageLines final : public DamageSink {
public:
    explicit CarvedDamageLines(bool quiet) : quiet_(quiet) {}
    void Damage(const Error& error) override {
        if (quiet_) return;
        const std::string at = error.offset == Error::kUnknown ? "" : " at " + FormatLocation(error.offset);
        PrintError("warning: deep scan" + at + ": " + error.what + (error.found.empty() ? "" : " (" + error.found + ")"));
    }

private:
    bool quiet_;
};

// The change journal's damage, on stderr unless --no-warnings: "warning: change journal
// record: length at byte {n} of $J ({found})".
class JournalDamageLines final : public DamageSink {
public:
    explicit JournalDamageLines(bool quiet) : quiet_(quiet) {}
    void Damage(const Error& error) override {
        if (quiet_) return;
        const std::string at = error.offset == Error::kUnknown ? "" : " at byte " + std::to_string(error.offset) + " of $J";
        PrintError("warning: " + error.what + at + (error.found.empty() ? "" : " (" + error.found + ")"));
    }

private:
    bool quiet_;
};

// A recycle bin's $I or INFO2 file that is not one, on stderr unless --no-warnings:
// "warning: record {n}, byte {b}: recycle bin $I file: path length: expected ..., found ...".
class BinDamageLines final : public DamageSink {
public:
    explicit BinDamageLines(bool quiet) : quiet_(quiet) {}
    void Damage(const Error& error) override {
        if (!quiet_) PrintError("warning: " + error.Message());
    }

private:
    bool quiet_;
};

// scan --timeline: every event the change journal holds for the listed files (the same
// reference, or the sequence one lower: freeing a record raises it), oldest first, one line
// each: "{time}  {record}-{sequence}  {reasons}  {path as the event named it}". A second
// pass over the journal; only the listed files' events are kept.
void WriteTimeline(Output& out, VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo& mft,
                   const JournalTrail& trail, const std::unordered_set<std::uint64_t>& files, const PathTable* folders) {
    struct Event {
        std::uint64_t time;
        std::uint64_t order;  // its place among the records, as the first pass counted them
        UsnRecord record;
    };
    std::vector<Event> events;
    std::uint64_t seen = 0;
    const auto listed = [&](FileReference r) {
        return files.contains(r.record << 16 | r.sequence) ||
               files.contains(r.record << 16 | static_cast<std::uint16_t>(r.sequence + 1));
    };
    const Result<std::optional<JournalTrail>> pass = JournalTrail::Read(
        volume, geometry, mft, nullptr, {}, [&](const UsnRecord& r) {
            ++seen;
            if (listed(r.file)) events.push_back({r.time, seen, r});
        });
    (void)pass;  // its damage was told by the first pass
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    Iso8601UtcWriter times;
    std::string line;
    FoundFile named;  // the event's folder and name, for the path's terminal-safe text
    for (const Event& e : events) {
        line.clear();
        times.Append(line, e.time);
        line += "  " + std::to_string(e.record.file.record) + "-" + std::to_string(e.record.file.sequence) + "  " +
                UsnReasonsText(e.record.reasons) + "  ";
        named.folder.clear();
        // The folders as they were named at the event, renamed since or not.
        trail.AppendFolderPath(e.record.parent, folders, named.folder, e.order);
        named.name = e.record.name;
        line += TerminalSafePath(named);
        line += '\n';
        out.Append(line);
    }
}

// "deep scan: {n} MiB looked through, {r} records carved ({d} already listed), {l} listed, {t} torn"
std::string DeepScanSummaryText(const DeepScanOutcome& o) {
    return "deep scan: " + std::to_string(o.bytesRead >> 20) + " MiB looked through, " + std::to_string(o.recordsCarved) +
           " records carved (" + std::to_string(o.duplicates) + " already listed), " + std::to_string(o.rowsListed) +
           " listed, " + std::to_string(o.damagedRecords) + " torn" + (o.stopped ? ", stopped" : "");
}

// Where a volume's offset 0 lies on its disk: the start of the partition it was opened as.
std::uint64_t DiskOffsetOf(const VolumeSource& source) {
    const std::optional<unsigned> number = source.name.partition ? source.name.partition : source.chosenPartition;
    if (!number || !source.table) return 0;
    const Partition* partition = FindPartition(*source.table, *number);
    return partition == nullptr ? 0 : partition->offset;
}

// The listed files with data in unreadable areas (--affected), in the format asked for.
// The bytes are counted on the volume; a domain map file gives them in the disk's offsets.
void WriteAffected(Output& out, const std::string& format, const FoundFileStore& files,
                   const std::function<std::size_t(std::size_t)>& rowAt, AffectedBytesFinder& finder,
                   std::uint64_t diskOffset, const UnreadMap* map) {
    struct Row {
        std::size_t index;
        std::uint64_t unreadBytes;
    };
    std::vector<Row> rows;
    std::vector<ByteRange> ranges;
    FoundFile f;
    StreamUnreadBytes bytes;
    for (std::size_t k = 0; k < files.Size(); ++k) {
        files.Load(rowAt(k), f);
        if (!finder.Find(f, bytes) || bytes.unread.empty()) continue;
        rows.push_back({rowAt(k), bytes.UnreadTotal()});
        for (const ByteRange& r : bytes.unread) ranges.push_back({r.offset + diskOffset, r.length});
    }
    if (format == "ddrescue-domain") {
        ranges = MergedByteRanges(std::move(ranges));
        const std::uint64_t end = map != nullptr ? map->End()
                                  : ranges.empty() ? 0
                                                   : ranges.back().offset + ranges.back().length;
        out.Append(DomainMapFileText(ranges, end, "Domain mapfile of brevinor-cli scan --affected: the unread bytes of deleted files"));
        return;
    }
    const bool json = format == "json";
    const bool csv = format == "csv";
    std::string text = json ? "[" : csv ? "record,location,name,size,unread_bytes,path\r\n" : "";
    if (!json && !csv) {
        std::size_t w[3] = {6, 8, 4};
        for (const Row& row : rows) {
            files.Load(row.index, f);
            w[0] = std::max(w[0], std::to_string(f.recordNumber).size());
            w[1] = std::max(w[1], FormatLocation(f.location).size());
            w[2] = std::max(w[2], std::to_string(f.size).size());
        }
        char line[160];
        std::snprintf(line, sizeof line, "%*s  %-*s  %*s  %12s  ", static_cast<int>(w[0]), "Record", static_cast<int>(w[1]),
                      "Location", static_cast<int>(w[2]), "Size", "Unread bytes");
        text += std::string(line) + "Path\n";
        for (const Row& row : rows) {
            files.Load(row.index, f);
            std::snprintf(line, sizeof line, "%*llu  %-*s  %*llu  %12llu  ", static_cast<int>(w[0]),
                          static_cast<unsigned long long>(f.recordNumber), static_cast<int>(w[1]),
                          FormatLocation(f.location).c_str(), static_cast<int>(w[2]),
                          static_cast<unsigned long long>(f.size), static_cast<unsigned long long>(row.unreadBytes));
            text += line + TerminalSafePath(f) + "\n";
        }
        text += std::to_string(rows.size()) + (rows.size() == 1 ? " deleted file" : " deleted files") +
                " with unread bytes\n";
        out.Append(text);
        return;
    }
    bool first = true;
    for (const Row& row : rows) {
        files.Load(row.index, f);
        if (json) {
            text += std::string(first ? "\n" : ",\n") + "{\"record\": " + std::to_string(f.recordNumber) +
                    ", \"location\": \"" + FormatLocation(f.location) + "\", \"name\": " + JsonString(f.name) +
                    ", \"size\": " + std::to_string(f.size) + ", \"unread_bytes\": " + std::to_string(row.unreadBytes) +
                    ", \"path\": " + JsonString(f.folder) + "}";
        } else {
            text += std::to_string(f.recordNumber) + "," + FormatLocation(f.location) + ",";
            AppendCsvField(text, f.name);
            text += "," + std::to_string(f.size) + "," + std::to_string(row.unreadBytes) + ",";
            AppendCsvField(text, f.folder);
            text += "\r\n";
        }
        first = false;
    }
    if (json) text += first ? "]\n" : "\n]\n";
    out.Append(text);
}

int RunScan(const ScanCliOptions& options, VolumeSource& source) {
    CliReporter reporter(options.verbose);
    const Format format = options.format == "csv"        ? Format::Csv
                          : options.format == "json"     ? Format::Json
                          : options.format == "bodyfile" ? Format::Bodyfile
                                                         : Format::Table;
    const bool streaming = format != Format::Table && options.sort.empty() && !options.affected && !options.timeline;
    // Progress on stderr, unless the rows stream to the same terminal meanwhile.
    if (!(streaming && IsTerminal(stdout))) reporter.ShowProgressOnTerminal("records");
    std::optional<OpenedVolume> opened = OpenForCommand(source, reporter);
    if (!opened) return kExitError;

    const FileMatcher matcher(options.filter.filter);
    const bool deep = !options.deep.empty();
    app::ListingRun run(*opened->volume, opened->geometry);
    Output out(stdout);
    // The columns depend on whether the volume has a journal or a bin: the writer is made
    // once the run knows, before any row.
    bool withSource = deep || !options.filter.filter.sources.empty() || options.snapshots;
    bool withDeleted = false;
    std::optional<RecordWriter> writer;
    // Rows kept for a table or a sort, compactly: a million rows must fit.
    FoundFileStore files;
    // With --timeline: the listed files' references (record << 16 | sequence).
    std::unordered_set<std::uint64_t> timelineFiles;

    app::ListingOptions listing;
    app::ListingHooks hooks;
    listing.recordWarnings = !options.noWarnings;
    listing.scan.listStreams = options.streams;
    // A deep scan may take hours: Ctrl-C stops it and lists what it found.
    std::optional<InterruptStop> interrupt;
    if (deep) {
        interrupt.emplace();
        hooks.stop = interrupt->Token();
    }
    hooks.onSourcesKnown = [&](bool deletionTimes) {
        withDeleted = deletionTimes;
        withSource = withSource || deletionTimes;
        writer.emplace(out, format, withSource, withDeleted);
    };
    hooks.onResetRows = [&] {
        if (streaming) writer->Begin();
    };
    const auto take = [&](const FoundFile& f) {
        if (!matcher.Matches(f)) return;
        if (options.timeline) {
            timelineFiles.insert(f.recordNumber << 16 | f.sequence);
            return;
        }
        if (streaming) {
            writer->Write(f);
        } else {
            files.Add(f);
        }
    };
    // One more row for each named stream: "file:stream" with that stream's size.
    FoundFile streamRow;
    hooks.onRow = [&](const FoundFile& f) { HandOnWithStreamRows(f, streamRow, take); };
    JournalDamageLines journalDamage(options.noWarnings);
    BinDamageLines binDamage(options.noWarnings);
    CarvedDamageLines carvedDamage(options.noWarnings);
    hooks.journalDamage = &journalDamage;
    // The journal's pass is measured in bytes, the walk after it in records.
    hooks.onJournalPass = [&](bool reading) {
        if (streaming && IsTerminal(stdout)) return;
        reporter.ClearProgress();
        reporter.ShowProgressOnTerminal(reading ? "" : "records");
    };
    hooks.binDamage = &binDamage;
    std::optional<DeepScanStateWriter> stateWriter;
    bool stateRefused = false;
    if (deep) {
        DeepScanOptions deepOptions;
        deepOptions.scope = options.deep == "all" ? DeepScope::WholeVolume : DeepScope::FreeSpace;
        deepOptions.listStreams = options.streams;
        if (options.deepReadBytes != 0) deepOptions.readBytes = options.deepReadBytes;
        listing.deep = deepOptions;
        listing.deepCallbacks.damage = &carvedDamage;
        hooks.beforeDeepScan = [&](const MftInfo& mft, DeepScanOptions& toRun, DeepScanCallbacks& toCall) {
            if (!(streaming && IsTerminal(stdout))) reporter.ShowProgressOnTerminal("");
            const DeepScanState identity = DeepScanIdentity(*opened, mft, source.map.get(), options.deep == "all");
            if (ConnectStateFile(options.state, identity, toRun, toCall, stateWriter)) return true;
            stateRefused = true;
            return false;
        };
        hooks.afterDeepScan = [&] { reporter.ClearProgress(); };
    }
    const app::ListingOutcome listed = run.Run(listing, hooks, reporter);
    reporter.ClearProgress();
    const app::ReportedScan& scan = listed.scan;
    if (!scan.mft) {
        PrintError(app::MftRecordErrorLine(scan.mft.error(), scan.trace));
        return kExitError;
    }
    if (stateRefused) return kExitError;
    std::vector<std::string> losses = app::ListingLossLines(listed);
    // A recycle bin record that cannot be read costs a name, not a file: said, not failed.
    int status = losses.size() > (listed.damagedBinFiles != 0 ? 1u : 0u) ? kExitIncomplete : kExitOk;
    if (listed.deep && *listed.deep && options.verbose) PrintError(DeepScanSummaryText(**listed.deep));
    // Last, the files the shadow copies hold and the volume lost.
    if (options.snapshots && !(interrupt && interrupt->Interrupted())) {
        if (!(streaming && IsTerminal(stdout))) reporter.ShowProgressOnTerminal("records");
        const Result<SnapshotScanOutcome> snapshots =
            ScanSnapshots(*opened->volume, options.volume, opened->geometry, reporter, hooks.onRow);
        reporter.ClearProgress();
        if (!snapshots) {
            // A volume without shadow copies lost nothing: said, but the status stays.
            const std::string reason = snapshots.error().Message();
            if (reason == kNoShadowCopiesText) {
                PrintError("snapshots: " + reason);
            } else {
                losses.push_back("snapshots: " + reason);
                status = kExitIncomplete;
            }
        } else if (!snapshots->losses.empty()) {
            losses.insert(losses.end(), snapshots->losses.begin(), snapshots->losses.end());
            status = kExitIncomplete;
        }
    }
    if (interrupt && interrupt->Interrupted()) {
        losses.push_back(kStoppedListingText);
        status = kExitInterrupted;
    }
    if (streaming) {
        writer->End();
        for (const std::string& line : losses) PrintError(line);
        return status;
    }
    if (options.timeline) {
        if (run.Journal() == nullptr) {
            PrintError("the volume has no change journal: no timeline to show");
            return kExitError;
        }
        WriteTimeline(out, *opened->volume, opened->geometry, *run.OwnMft(), *run.Journal(), timelineFiles,
                      run.LiveFolders());
        for (const std::string& line : losses) PrintError(line);
        return status;
    }

    const std::vector<std::uint32_t> order =
        options.sort.empty() ? std::vector<std::uint32_t>() : files.SortOrder(options.sort == "name" ? 1 : 0);
    const auto rowAt = [&](std::size_t k) -> std::size_t { return order.empty() ? k : order[k]; };
    if (options.affected) {
        // Without a map the files' bytes are read to find the unreadable ones.
        AffectedBytesFinder finder(*opened->volume, opened->geometry, scan.mft->map, options.mapFile.empty());
        WriteAffected(out, options.format, files, rowAt, finder, DiskOffsetOf(source), source.map.get());
    } else if (format == Format::Table) {
        WriteTable(out, files, files.Size(), rowAt, withSource, withDeleted);
    } else {
        writer->Begin();
        FoundFile f;
        for (std::size_t k = 0; k < files.Size(); ++k) {
            files.Load(rowAt(k), f);
            writer->Write(f);
        }
        writer->End();
    }
    for (const std::string& line : losses) PrintError(line);
    return status;
}

}  // namespace

void AddScanCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<ScanCliOptions>();
    CLI::App* scan = app.add_subcommand("scan", "List the deleted files of an NTFS volume or disk image");
    scan->add_option("VOLUME", options->volume, "Block device or NTFS disk image; IMAGE@N for partition N of a disk")->required();
    AddPartitionOption(*scan, options->partition);
    AddSnapshotOption(*scan, options->snapshot);
    AddMapOption(*scan, options->mapFile);
    AddReadTimeoutOption(*scan, options->readTimeout);
    scan->add_option("--format", options->format,
                     "Output format: table (default), csv, json or bodyfile (for mactime); with --affected also "
                     "ddrescue-domain (a map file for ddrescue --domain-mapfile)")
        ->check(CLI::IsMember({"table", "csv", "json", "bodyfile", "ddrescue-domain"}));
    scan->add_option("--sort", options->sort, "Order the files by location (as text) or by name")
        ->check(CLI::IsMember({"location", "name"}));
    AddFilterOptions(*scan, options->filter);
    scan->add_flag("--no-warnings", options->noWarnings, "Leave out the warnings for invalid MFT records");
    scan->add_flag("--streams", options->streams, "Add a row FILE:STREAM for each named data stream of a listed file");
    scan->add_flag("-v,--verbose", options->verbose, "Print the log lines on stderr");
    scan->add_flag("--timeline", options->timeline,
                   "Instead of the files, every change journal event of the listed files, in time order");
    scan->add_flag("--deep{free}", options->deep,
                   "Also list the file records found in the free space (--deep=all: in the whole volume); "
                   "adds a source column")
        ->check(CLI::IsMember({"free", "all"}));
    AddStateOptions(*scan, options->state);
    scan->add_option("--deep-read-size", options->deepReadBytes,
                     "Bytes per read of the deep scan (default 16 MiB, at least 64 KiB); a state is written between two")
        ->check(CLI::PositiveNumber);
    scan->add_flag("--snapshots", options->snapshots,
                   "Also list the files the volume's shadow copies hold and the volume no longer has (source "
                   "\"snapshot N\": recover them from VOLUME@vssN); adds a source column");
    scan->add_flag("--affected", options->affected,
                   "Only the files with data in unreadable areas (with --map, or on a failing device), with how many "
                   "of their bytes are unread");
    scan->callback([options, scan, &exitStatus] {
        FinishFilterOptions(*scan, options->filter);
        if (options->format == "ddrescue-domain") options->affected = true;
        // A resumed scan's scope is its state's; --state without --deep is refused after
        // the sources below may have asked for a deep scan.
        const bool resuming = scan->get_option("--resume")->count() != 0;
        if (resuming) {
            if (const int status = FinishStateOptions(*scan, options->state, options->deep); status != 0) {
                exitStatus = status;
                return;
            }
        }
        if (options->affected && options->format == "bodyfile") {
            PrintError("--affected lists no bodyfile: give --format table, csv, json or ddrescue-domain");
            exitStatus = kExitUsage;
            return;
        }
        // Rows of these sources come only from the deep scan.
        for (const RowSource s : options->filter.filter.sources) {
            if ((s == RowSource::Carved || s == RowSource::Index) && options->deep.empty()) options->deep = "free";
            if (s == RowSource::Snapshot) options->snapshots = true;
        }
        if (!resuming) {
            if (const int status = FinishStateOptions(*scan, options->state, options->deep); status != 0) {
                exitStatus = status;
                return;
            }
        }
        if (auto source = OpenVolumeArgument(options->volume, options->partition, options->mapFile, exitStatus, options->snapshot)) {
            options->volume = source->driveText;
            ApplyReadTimeout(*source, options->readTimeout);
            if (!StateFileOffVolume(options->state, *source)) {
                exitStatus = kExitError;
                return;
            }
            exitStatus = RunScan(*options, *source);
        }
    });
}

}  // namespace brevinor::cli
