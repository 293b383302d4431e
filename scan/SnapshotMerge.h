// The files the volume's shadow copies hold and the volume itself lost: each snapshot's
// files (live or deleted in it) are walked as a scan walks the volume's, and a file is
// listed when the volume has no live file of the same record (number and sequence) or the
// same path. The same file in several snapshots is listed once per distinct content,
// newest snapshot first; its content is told by its size and its last data and record
// change times, which any write to the file moves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/Reporter.h"
#include "platform/Volume.h"
#include "scan/FoundFile.h"
#include "scan/MftScanner.h"

namespace brevinor {

// The live files of a volume, by reference and by path.
class LiveFileSet {
public:
    void Add(const FoundFile& file);
    bool Has(const FoundFile& file) const;

private:
    std::unordered_set<std::uint64_t> references_;
    std::unordered_set<std::string> paths_;
};

// Snapshot rows, offered newest snapshot first: whether each is to be listed.
class SnapshotMerge {
public:
    explicit SnapshotMerge(const LiveFileSet& live) : live_(live) {}
    bool Take(const FoundFile& row);

private:
    const LiveFileSet& live_;
    std::unordered_set<std::uint64_t> listed_;  // hashes of (reference or path, content)
};

// "\Documents\a.txt": the file's folder and name, the key its path is compared by.
std::string FilePathKey(const FoundFile& file);

struct SnapshotScanOutcome {
    std::size_t snapshots = 0;     // shadow copies walked
    std::size_t rowsListed = 0;
    std::vector<std::string> losses;  // what could not be read, one line each
};

// Lists, through onRow, the files the shadow copies of volume hold that it lost (see
// above), newest snapshot first, each as a snapshot row. driveText is how the volume was
// named: a mounted volume's copies are the system's (platform/SystemShadowCopies.h). The
// error says why the volume's shadow copies cannot be read at all (none, or no libvshadow).
Result<SnapshotScanOutcome> ScanSnapshots(VolumeReader& volume, const std::string& driveText,
                                          const VolumeGeometry& geometry, Reporter& progress,
                                          const std::function<void(const FoundFile&)>& onRow);

// Whether the file record at location on volume is marked in use (its header's flags).
bool RecordInUse(VolumeReader& volume, std::uint64_t location);

// Walks the MFT of volume (a volume or one of its snapshots) and hands every file on with
// live set when its record is in use. The error says why the MFT cannot be read.
Result<ScanOutcome> ScanEveryFile(VolumeReader& volume, const VolumeGeometry& geometry, Reporter& progress,
                                  const std::function<void(FoundFile&)>& onFile);

}  // namespace brevinor
