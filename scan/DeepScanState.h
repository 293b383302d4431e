// Where a deep scan stands, so that one stopped (killed, the machine gone down) can go on
// from there: the volume and the scan it belongs to, the next cluster to read, what was
// counted so far, and every record and index block taken until then, by its offset (they
// are read again on resume, so the scan ends with the list an uninterrupted one gives).
//
// It is kept as text: a heading line with the format's number, the program's version, one
// line per field, then one line per area skipped over bad sectors and not yet read again
// ("S OFFSET LENGTH"), one per thing taken ("F OFFSET" a record, "I OFFSET" a folder
// index block), and "end" last, so a file cut short is told from a whole one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.h"
#include "platform/Volume.h"

namespace brevinor {

struct DeepScanState {
    // What the scan is of: a state is only taken up by the same program, volume and scan.
    std::string programVersion;
    std::uint64_t volumeSerial = 0;
    std::uint64_t volumeBytes = 0;
    std::uint32_t clusterSize = 0;
    std::uint64_t mftRecords = 0;
    // The map file the volume was read through (a fingerprint of what it marks unread);
    // 0 when none was.
    std::uint64_t mapFingerprint = 0;
    bool wholeVolume = false;        // --deep=all rather than the free space
    std::uint64_t requestClusters = 0;

    // How far it got.
    std::uint64_t nextCluster = 0;   // the first cluster of the next request to read
    std::uint64_t bytesRead = 0;
    std::uint64_t unreadableBytes = 0;
    std::uint64_t bitmapUnreadableBytes = 0;
    std::vector<ByteRange> skipped;  // free bytes skipped over bad areas, to be read again
    struct Taken {
        char kind;                   // 'F' a FILE record, 'I' a folder index block
        std::uint64_t offset;        // on the volume
        friend bool operator==(const Taken&, const Taken&) = default;
    };
    std::vector<Taken> taken;
};

std::string DeepScanStateText(const DeepScanState& state);

// The state a text holds; name is how errors call the file.
Result<DeepScanState> ParseDeepScanState(std::string_view text, const std::string& name);

// Whether saved is a state of the scan now about to run (same program version, volume and
// scan); the error says what differs: "scan.state: a deep scan of another volume (serial
// 1A2B3C4D, 8388608 bytes), not of this one (serial ..., ... bytes)".
Result<void> CheckStateIsOfThisScan(const DeepScanState& saved, const DeepScanState& now, const std::string& name);

}  // namespace brevinor
