// What the scan adds to each listed file besides what its own record says: the folder it
// was in, and its condition.
//
// During the pass the scan notes every record it reads (the folders are kept in a
// PathTable) and hands over each listed file with its record: the condition is assessed
// right then, while the record is at hand, and the file is kept compactly (fixed fields,
// names in one arena). After the pass the folders are linked and every kept file is
// handed on, in the order kept, with its folder path.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "common/Reporter.h"
#include "platform/Volume.h"
#include "scan/Condition.h"
#include "scan/MftScanner.h"
#include "scan/PathTable.h"
#include "volume/BootSector.h"
#include "volume/ClusterBitmap.h"
#include "volume/MftMap.h"
#include "volume/MftRecordReader.h"

namespace brevinor {

// "Warning : The cluster bitmap cannot be read ({reason}): the condition of every file is unknown"
std::string BitmapUnreadableWarning(std::string_view reason);

class ListingCompletion {
public:
    // Reads the system records below the first scanned one (the root folder is among them).
    // The cluster bitmap is opened when the first non-resident file needs it; one that
    // cannot be opened is reported once as a warning, and the condition of every
    // non-resident file is then unknown. volume, map and reporter must outlive this.
    ListingCompletion(VolumeReader& volume, const MftMap& map, const VolumeGeometry& geometry,
                      std::uint64_t firstScannedRecord, Reporter& reporter);

    // Every fixed-up record the pass reads, in ascending order.
    void NoteRecord(std::uint64_t recordNumber, ByteView record) { folders_.Note(recordNumber, record); }

    // A listed file and its fixed-up record.
    void Keep(const FoundFile& found, ByteView record);

    // After the pass: links the folders and hands every kept file to onFound.
    void Deliver(const std::function<void(const FoundFile&)>& onFound);

private:
    // The bitmap, opened on first need; null when it cannot be.
    ClusterBitmap* Bitmap();

    struct Kept {
        std::uint64_t recordNumber = 0;
        std::uint64_t location = 0;
        std::uint64_t size = 0;
        std::uint64_t creationTime = 0;
        std::uint64_t changeTime = 0;
        std::uint64_t mftChangeTime = 0;
        std::uint64_t accessTime = 0;
        FileReference parent;
        std::size_t nameOffset = 0;
        std::uint32_t nameBytes = 0;
        FileCondition condition;
    };

    VolumeReader& volume_;
    MftRecordReader records_;
    std::uint32_t clusterSize_;
    Reporter& reporter_;
    std::optional<ClusterBitmap> bitmap_;
    bool bitmapTried_ = false;
    PathTable folders_;
    std::vector<Kept> kept_;
    std::string names_;
};

}  // namespace brevinor
