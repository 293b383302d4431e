// The MFT's batches, read ahead of the scan: records read through the MFT's own extents
// into a page-aligned buffer, each with the state of its bytes; read on the scan's thread
// while the MFT comes from memory, on a second thread (overlapping the parse) once reads
// come from the device.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/Bytes.h"
#include "platform/SkipAheadReader.h"
#include "platform/Volume.h"
#include "volume/MftMap.h"

namespace brevinor {

// Why the bytes of a record in a batch cannot be used.
enum class RecordBytes : std::uint8_t { Readable = 0, Unmapped, ReadFailed };

// Reads the records [first, first + count) of the MFT into buffer through the MFT's
// extents, in MFT order, so a record that straddles two extents comes out whole. Each
// record's entry in state says whether all its bytes were read.
class BatchReader {
public:
    BatchReader(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize)
        : map_(map), recordSize_(recordSize), reader_(volume) {}

    void Load(std::uint64_t first, std::size_t count, MutableByteView buffer, std::vector<RecordBytes>& state);

private:
    // Marks every record that has a byte in [from, to).
    void Mark(std::vector<RecordBytes>& state, std::uint64_t from, std::uint64_t to, RecordBytes why) const;
    bool VolumeOffsetOf(const MftExtent& extent, std::uint64_t mftPos, std::uint64_t& out) const;
    void ReadPiece(const MftExtent& extent, std::uint64_t from, std::uint64_t to, MutableByteView buffer,
                   std::vector<RecordBytes>& state);

    const MftMap& map_;
    std::uint32_t recordSize_;
    SkipAheadReader reader_;
    std::uint64_t begin_ = 0;
};

// The batch buffer, starting on a page boundary (the kernel copies into an aligned
// buffer several times faster than into one that is not), with its records' states. The
// buffer is left uninitialized, so pages a scan never reads into are never touched; only
// bytes that a read filled are parsed (state says which).
struct BatchSlot {
    BatchSlot(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize, std::size_t size);

    void Load(std::int64_t firstRecord, std::size_t recordCount);

    BatchReader reader;
    std::uint32_t recordSize;
    std::unique_ptr<std::uint8_t[]> storage;
    MutableByteView whole;
    MutableByteView buffer;
    std::vector<RecordBytes> state;
    std::int64_t first = 0;  // the record number of the batch's first record
    std::size_t count = 0;
};

// Hands out the MFT's batches in order. Each batch is read when it is asked for while the
// reads are quick (the MFT is in the page cache: a second thread would only add CPU time),
// in pieces of at most kWarmPieceBytes.
// Once most reads have come from the device, and when the volume may be read from two
// threads at once, a worker thread reads the next batch into a second slot while the scan
// parses the current one, so the disk is kept busy while records are parsed. Either way
// every batch is read whole, with its records' states, before it is handed out.
class BatchFeed {
public:
    BatchFeed(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize, std::size_t batchSize,
              std::int64_t first, std::int64_t end, std::int64_t perBatch);
    ~BatchFeed();
    BatchFeed(const BatchFeed&) = delete;
    BatchFeed& operator=(const BatchFeed&) = delete;

    // The next batch, or null after the last. The batch handed out before is given back.
    BatchSlot* Next();

private:
    void LoadInto(BatchSlot& slot, std::int64_t most);
    // Fills the two slots in turn, from slot first on, each as soon as the scan has given
    // it back.
    void Work(int first);

    VolumeReader& volume_;
    const MftMap& map_;
    std::uint32_t recordSize_;
    std::size_t batchSize_;
    std::unique_ptr<BatchSlot> slots_[2];
    int reads_ = 0;
    int slowReads_ = 0;
    std::int64_t next_;  // the first record of the next batch to read (the reading thread's)
    std::int64_t end_;
    std::int64_t perBatch_;
    std::int64_t perWarmPiece_;  // records per read while reads are quick
    std::thread worker_;
    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    bool ready_[2] = {false, false};  // read, not yet handed out
    bool busy_[2] = {false, false};   // handed out, not yet given back
    int handedOut_ = -1;
    bool finished_ = false;  // the worker has read the last batch, or failed
    bool stopping_ = false;
    std::exception_ptr failure_;
};

}  // namespace brevinor
