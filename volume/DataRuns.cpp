/*
 * Decodes an NTFS run list into runs of absolute clusters, then lays the runs end to end as byte
 * extents of the stream. Any overflow or malformed run is refused.
 */
#include "volume/DataRuns.h"

#include "common/CheckedMath.h"

namespace brevinor {

Result<std::vector<DataRun>> DecodeDataRuns(ByteView runList) {
    std::vector<DataRun> out;
    std::int64_t lcn = 0;
    std::size_t p = 0;
    while (p < runList.size()) {
        const std::uint8_t header = runList[p];
        // A zero header ends the list. A list that runs out without one returns the runs read so
        // far.
        if (header == 0) return out;
        const std::size_t lengthSize = header & 0x0F;
        // Example: header 0x21 has a 1-byte length and a 2-byte offset, so the run takes 4 bytes.
        const std::size_t offsetSize = header >> 4;
        if (lengthSize > 8 || offsetSize > 8) {
            return Error::Plain("invalid run header at byte " + std::to_string(p));
        }
        if (!FieldFits(runList, p + 1, lengthSize + offsetSize)) {
            return Error::Plain("run at byte " + std::to_string(p) + " crosses the end of the run list");
        }
        const std::uint64_t length = ReadUnsignedLE(runList, p + 1, lengthSize);
        const std::uint64_t u = ReadUnsignedLE(runList, p + 1 + lengthSize, offsetSize);
        std::int64_t delta = 0;
        // Offsets are sign-extended except in the first run, which is read as unsigned. With 1
        // byte, 0xFE becomes 0xFE - 0x100 = -2. An 8-byte offset is already two's complement.
        if (p != 0 && offsetSize > 0 && offsetSize < 8 && (u >> (8 * offsetSize - 1)) != 0) {
            delta = static_cast<std::int64_t>(u - (std::uint64_t{1} << (8 * offsetSize)));  // two's complement of F bytes
        } else {
            delta = static_cast<std::int64_t>(u);
        }
        DataRun run;
        run.clusterCount = length;
        // A zero offset, including one of no bytes, marks a sparse run, which does not move lcn.
        run.sparse = u == 0;
        if (!run.sparse) {
            if (!CheckedAdd(lcn, delta, lcn) || lcn < 0) {
                return Error::Plain("run at byte " + std::to_string(p) + " points outside the volume");
            }
            run.firstCluster = lcn;
        }
        out.push_back(run);
        p += 1 + lengthSize + offsetSize;
    }
    return out;
}

std::optional<std::vector<Extent>> RunsToExtents(const std::vector<DataRun>& runs, std::uint64_t firstVcn,
                                                 std::uint32_t bytesPerCluster) {
    const std::uint64_t cluster = bytesPerCluster;
    std::vector<Extent> extents;
    extents.reserve(runs.size());
    std::uint64_t position = 0;
    // Extents start at firstVcn's byte offset, so a run list that does not begin at VCN 0 lands at
    // the right place in the stream.
    if (!CheckedMul(firstVcn, cluster, position)) return std::nullopt;
    for (const DataRun& run : runs) {
        Extent e;
        e.streamOffset = position;
        e.sparse = run.sparse;
        if (!CheckedMul(run.clusterCount, cluster, e.length)) return std::nullopt;
        if (!run.sparse && !CheckedMul(static_cast<std::uint64_t>(run.firstCluster), cluster, e.volumeOffset)) {
            return std::nullopt;
        }
        if (!CheckedAdd(position, e.length, position)) return std::nullopt;
        if (e.length != 0) extents.push_back(e);
    }
    return extents;
}

}  // namespace brevinor
