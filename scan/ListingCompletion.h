// What the scan adds to each listed file besides what its own record says: the folder it
// was in, and its condition.
//
// During the pass the scan notes every record it reads (the folders are kept in a
// PathTable) and hands over each listed file with its record. The condition is assessed
// right then, while the record is at hand. The folder path is known as soon as every
// record it passes through has been read: most files come after their folders and are
// handed on at once. A file whose folder lies in a later record waits, and so does every
// file after it, so that files are handed on in record order; waiting files are kept
// compactly (fixed fields, names in blocks) and handed on as soon as their folders are
// known, the rest when the pass ends (Finish).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Bytes.h"
#include "common/Error.h"
#include "platform/Volume.h"
#include "scan/Condition.h"
#include "scan/FoundFile.h"
#include "scan/PathTable.h"
#include "volume/BootSector.h"
#include "volume/ClusterBitmap.h"
#include "volume/MftMap.h"
#include "volume/MftRecordReader.h"

namespace brevinor {

class ListingCompletion {
public:
    using OnFound = std::function<void(const FoundFile&)>;

    // Reads the system records below the first scanned one (the root folder is among them).
    // The cluster bitmap is opened when the first non-resident file needs it; one that
    // cannot be opened is handed once to damage (without a record number), and the
    // condition of every non-resident file is then unknown. volume, map and damage must
    // outlive this; damage may be null and onFound empty.
    ListingCompletion(VolumeReader& volume, const MftMap& map, const VolumeGeometry& geometry,
                      std::uint64_t firstScannedRecord, DamageSink* damage, OnFound onFound);

    // Every fixed-up record the pass reads, in ascending order.
    void NoteRecord(std::uint64_t recordNumber, ByteView record);

    // A listed file and its fixed-up record (noted just before). gathered, when given, are
    // the file's attributes from every record found for it: its condition is read from them.
    void Keep(const FoundFile& found, ByteView record, const std::vector<Attribute>* gathered = nullptr);

    // After the pass: links the folders and hands on every file still waiting.
    void Finish();

    // The folders noted so far (all of them after Finish).
    const PathTable& Folders() const { return folders_; }

    // After Finish: the folders noted, moved out.
    PathTable TakeFolders() { return std::move(folders_); }

private:
    // The bitmap, opened on first need; null when it cannot be.
    ClusterBitmap* Bitmap();
    // Hands on the waiting files from the first, as long as their folders are known.
    void HandOnReady();
    // Hands on f with the folder of parent, when that is known (always after Finish).
    bool HandOn(FoundFile& f, std::uint64_t parentRaw);

    // One waiting file in 64 bytes: the record number fits 32 bits (the record count
    // does), the location is looked up again when the file is handed on, the parent
    // reference is kept raw. Left uninitialized until written, so a block is touched only
    // as it fills.
    struct Waiting {
        std::uint64_t size;
        std::uint64_t creationTime;
        std::uint64_t changeTime;
        std::uint64_t mftChangeTime;
        std::uint64_t accessTime;
        std::uint64_t parentRaw;
        std::uint32_t recordNumber;
        std::uint32_t nameBlock;
        std::uint32_t nameOffset;
        std::uint16_t nameBytes;
        FileCondition condition;
    };
    static_assert(sizeof(Waiting) <= 64);
    // Waiting files and their names go into blocks that are never moved: growing never
    // copies them, and a block is freed once every file in it has been handed on.
    static constexpr std::size_t kWaitingPerBlock = 4096;
    static constexpr std::size_t kNameBlockBytes = 1 << 20;

    VolumeReader& volume_;
    const MftMap& map_;
    MftRecordReader records_;
    std::uint32_t clusterSize_;
    DamageSink* damage_;
    OnFound onFound_;
    std::optional<ClusterBitmap> bitmap_;
    bool bitmapTried_ = false;
    PathTable folders_;
    bool finished_ = false;
    std::uint64_t lastNoted_ = 0;
    std::uint64_t firstWaitsFor_ = 0;  // the record the first waiting file's folder needs

    std::deque<std::unique_ptr<Waiting[]>> waiting_;
    std::size_t waitingBegin_ = 0;  // index of the first waiting file in the first block
    std::size_t waitingEnd_ = 0;    // one past the last, counted from the first block's start
    std::deque<std::string> names_;
    std::uint32_t firstNameBlock_ = 0;  // the number of the first block in names_
    // Named streams of waiting files (asked for with ScanOptions::listStreams), by record.
    std::unordered_map<std::uint32_t, std::vector<FoundFile::NamedStream>> waitingStreams_;

    StreamClusters stream_;  // reused for every file
    FoundFile handed_;       // reused for every file handed on from waiting
    std::optional<std::uint64_t> lastParent_;  // the folder in handed_.folder
};

}  // namespace brevinor
