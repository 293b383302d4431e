// Rebuilding the contents of a non-resident $DATA attribute from its run list.
//
// The runs are decoded on bytes alone (DecodeDataRuns), checked against the size limit,
// and then read from the volume straight into one output buffer of the real size: sparse
// runs and whatever lies beyond the stored runs read as zeros, runs beyond the real size
// are not read at all.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "common/Bytes.h"
#include "common/Reporter.h"
#include "platform/Volume.h"

namespace brevinor {

// The largest file the recovery rebuilds in memory: a signed 32-bit byte count.
inline constexpr std::uint64_t kMaxRecoveredBytes = 2147483647;

// Why a run list could not be turned into data. The recovery reports every exception
// that leaves ProcessDataRuns the same way, so what() is for logs and tests only.
class DataRunsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The result of reading the runs. unreadBytes counts bytes of stored runs that the volume
// did not deliver (a run past the volume's end or a failed read); they are zeros in data.
// describedBytes is what the runs add up to: less than the real size when the rest of the
// file is described elsewhere (another record's extent of the attribute) or the list is
// damaged; those bytes are zeros in data too.
struct ProcessedData {
    TDynamicCharArray data;
    std::uint64_t unreadBytes = 0;
    std::uint64_t describedBytes = 0;
};

// Reads the runs of runList from volume into a buffer of realSize bytes. Only the first
// initializedSize bytes are read: NTFS reads the bytes between the initialized size and
// the real size as zeros, whatever stale bytes their clusters still hold.
//
// Throws DataRunsError, before anything large is allocated, when the run list is empty
// or malformed (a field crossing its end, a field size above 8 bytes, a cluster number
// outside the signed 64-bit range), when realSize is above kMaxRecoveredBytes, or when a
// run's byte count or the runs' running total goes above kMaxRecoveredBytes. std::bad_alloc
// may leave it as well. A list that ends with its bytes, without a 0 header, ends there.
//
// Bytes that cannot be read are zero-filled and counted. On success the one line logged is
// "Data Runs processed : Data Recovered".
ProcessedData ProcessDataRuns(VolumeReader& volume, ByteView runList, std::uint32_t bytesPerCluster,
                              std::uint64_t realSize, Reporter& reporter,
                              std::uint64_t initializedSize = UINT64_MAX);

}  // namespace brevinor
