/*
 * Lists the files that a volume's shadow copies still hold but the volume itself no longer has as
 * live files. ScanSnapshots first walks the volume with ScanEveryFile and puts each file whose
 * record is in use into a LiveFileSet. It then opens each shadow copy in the reverse order of the
 * list and walks it the same way. Each row goes through SnapshotMerge::Take, which drops files the
 * volume still has and repeats of content already listed. Copies that cannot be opened, read or
 * walked add a line to the outcome's losses, and the walk goes on to the next copy.
 */
#include "scan/SnapshotMerge.h"

#include "platform/SystemShadowCopies.h"
#include "platform/VshadowVolume.h"
#include "volume/MftOwnRecord.h"
#include "volume/VolumeOpening.h"
#include "volume/RecordLayout.h"

namespace brevinor {
namespace {

// Packs the record number above a 16-bit sequence: record 5 with sequence 3 gives 0x50003.
std::uint64_t Reference(const FoundFile& file) { return file.recordNumber << 16 | file.sequence; }

// Hashes combined as boost's hash_combine does.
std::uint64_t Combine(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (std::hash<std::uint64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Neither name nor location is mixed in, so the same content at a new path gives the same key;
// Take adds the path or the reference itself.
std::uint64_t ContentKey(const FoundFile& file) {
    return Combine(Combine(file.size, file.changeTime), file.mftChangeTime);
}

}  // namespace

// Read again from the volume: the walk hands files on without their record's flags.
bool RecordInUse(VolumeReader& volume, std::uint64_t location) {
    // Only the bytes up to the end of the two-byte flags field are read; the buffer starts zeroed.
    std::uint8_t header[layout::kRecordFlags + 2] = {};
    // A short read, such as one past the end of the volume, counts as a record not in use.
    if (ReadVolumeAt(volume, location, MutableByteView(header, sizeof header)) != sizeof header) return false;
    // Bit 0 of the record's flags is the in-use bit.
    return (ReadU16(ByteView(header, sizeof header), layout::kRecordFlags) & 0x0001) != 0;
}

// A separator is added only when the folder lacks one: folder "\Docs" and name "a.txt" give
// "\Docs\a.txt", and folder "\" gives "\a.txt". An empty folder also gives "\a.txt".
std::string FilePathKey(const FoundFile& file) {
    std::string path = file.folder;
    if (path.empty() || path.back() != '\\') path += '\\';
    return path + file.name;
}

void LiveFileSet::Add(const FoundFile& file) {
    references_.insert(Reference(file));
    paths_.insert(FilePathKey(file));
}

bool LiveFileSet::Has(const FoundFile& file) const {
    // A match on either key is enough, so a file that was renamed, or whose record was reused,
    // still counts as live.
    return references_.contains(Reference(file)) || paths_.contains(FilePathKey(file));
}

bool SnapshotMerge::Take(const FoundFile& row) {
    if (live_.Has(row)) return false;
    // A file deleted in this snapshot whose clusters other files took since is listed, but
    // does not stand for its content: an older snapshot may still hold it whole (deleting
    // a file changes neither its size nor its times).
    const Condition state = row.condition.state;
    // Returns true without recording any hash, so the same file from an older snapshot is still
    // listed when it reaches Take.
    if (!row.live && (state == Condition::Overwritten || state == Condition::PartlyOverwritten)) return true;
    const std::uint64_t content = ContentKey(row);
    // The leading 1 and 2 keep the reference hashes and the path hashes apart, although both go
    // into the one set.
    const std::uint64_t byReference = Combine(Combine(1, Reference(row)), content);
    const std::uint64_t byPath = Combine(Combine(2, std::hash<std::string>{}(FilePathKey(row))), content);
    // Both hashes are inserted even when the row is dropped. A later row that shares only its
    // path, or only its reference, with equal content is therefore dropped as well.
    const bool seen = listed_.contains(byReference) || listed_.contains(byPath);
    listed_.insert(byReference);
    listed_.insert(byPath);
    return !seen;
}

Result<ScanOutcome> ScanEveryFile(VolumeReader& volume, const VolumeGeometry& geometry, Reporter& progress,
                                  const std::function<void(FoundFile&)>& onFile) {
    // The walk runs on a copy, because ApplyTo changes the geometry and the caller's must stay as
    // it was.
    VolumeGeometry walked = geometry;
    Result<MftInfo> mft = ReadMftOwnRecord(volume, walked);
    if (!mft) return mft.error();
    mft->ApplyTo(walked);
    ScanOptions options;
    options.everyFile = true;
    ScanCallbacks callbacks;
    // Each file found costs one more read of its record header to set live, because the scan
    // passes no flags.
    callbacks.onFound = [&](const FoundFile& found) {
        FoundFile file = found;
        file.live = RecordInUse(volume, file.location);
        onFile(file);
    };
    return ScanForDeletedFiles(volume, walked, *mft, progress, options, callbacks);
}

Result<SnapshotScanOutcome> ScanSnapshots(VolumeReader& volume, const std::string& driveText,
                                          const VolumeGeometry& geometry, Reporter& progress,
                                          const std::function<void(const FoundFile&)>& onRow) {
    // The copies read through the volume's reader, which the caller keeps open meanwhile.
    Result<std::shared_ptr<ShadowCopies>> copies =
        OpenShadowCopiesOf(driveText, std::shared_ptr<VolumeReader>(&volume, [](VolumeReader*) {}));
    if (!copies) return copies.error();
    SnapshotScanOutcome outcome;
    LiveFileSet live;
    // The whole volume is walked before any snapshot, so that the live set is complete before Take
    // is first asked.
    const Result<ScanOutcome> walked = ScanEveryFile(volume, geometry, progress, [&](FoundFile& f) {
        if (f.live) live.Add(f);
    });
    if (!walked) return walked.error();
    if (walked->unreadableRecords != 0) outcome.losses.push_back("volume: " + UnreadableRecordsText(walked->unreadableRecords));
    // The merge keeps a reference to live, which outlives it because both are locals of this
    // function.
    SnapshotMerge merge(live);
    const std::vector<ShadowCopy>& list = (*copies)->List();
    for (auto copy = list.rbegin(); copy != list.rend(); ++copy) {
        const std::string where = "snapshot " + std::to_string(copy->number) + ": ";
        Result<std::unique_ptr<VolumeReader>> reader = (*copies)->Open(copy->number);
        if (!reader) {
            outcome.losses.push_back(where + reader.error().Message());
            continue;
        }
        // The geometry reading takes ownership of the copy's reader; the snapshot's volume lives
        // in opened for the rest of the loop pass.
        OpenOutcome opened = ReadVolumeGeometry(std::move(reader).value(), "");
        if (!opened.opened) {
            outcome.losses.push_back(where + opened.failure->message);
            continue;
        }
        VolumeReader& snapshot = *opened.opened->volume;
        const Result<ScanOutcome> files = ScanEveryFile(snapshot, opened.opened->geometry, progress, [&](FoundFile& f) {
            if (!merge.Take(f)) return;
            f.source = RowSource::Snapshot;
            // The copy's number is narrowed to 16 bits.
            f.snapshot = static_cast<std::uint16_t>(copy->number);
            f.snapshotTime = copy->creationTime;
            // A file in use in the snapshot is kept there as it was: its clusters are its own.
            if (f.live) f.condition = FileCondition{Condition::Intact, 0};
            ++outcome.rowsListed;
            onRow(f);
        });
        // Counted once the copy was opened and its geometry read, even when its walk then fails.
        ++outcome.snapshots;
        if (!files) {
            outcome.losses.push_back(where + files.error().Message());
        } else if (files->unreadableRecords != 0) {
            outcome.losses.push_back(where + UnreadableRecordsText(files->unreadableRecords));
        }
    }
    return outcome;
}

}  // namespace brevinor
