// The recycle bins' files under the names they had before they were deleted.
//
// Windows moves a deleted file to $Recycle.Bin\<SID>\$R<id><ext> and writes the original
// path, size and deletion time to $I<id><ext> beside it (volume/RecycleBinInfo.h); Windows
// XP moved it to RECYCLER\<SID>\Dc<n><ext> and kept the same in the one INFO2 file there.
// The join reads the live bins' $I and INFO2 files when it is made, and the $I files the
// scan lists as deleted as their rows come by (from the live MFT, or carved by a deep scan). Rows in a bin folder wait until Finish:
// then each $R or Dc file (and each file under a $R folder) is given its original name
// and folder, and the bin's deletion time when nothing else gave one, and the files still
// in the bins are listed too, marked live (those under a $R folder still there as well). A $I file that cannot be read as one is counted
// and its $R file keeps its own name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Error.h"
#include "platform/Volume.h"
#include "scan/FoundFile.h"
#include "volume/BootSector.h"
#include "volume/IndexRecord.h"
#include "volume/MftOwnRecord.h"
#include "volume/MftRecordReader.h"
#include "volume/RecycleBinInfo.h"

namespace brevinor {

struct RecycleBinOutcome {
    std::size_t infoFiles = 0;         // $I files and INFO2 entries read
    std::size_t damagedInfoFiles = 0;  // $I files and INFO2 entries that could not be read as such
    std::size_t liveRows = 0;          // files still in a bin, listed
    std::size_t renamedRows = 0;       // deleted rows given their original name
};

class RecycleBinJoin {
public:
    using OnRow = std::function<void(const FoundFile&)>;
    // Reads the live bins of the volume whose MFT's own record is mft. damage (may be null)
    // is told each $I or INFO2 file that is not one.
    RecycleBinJoin(VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo& mft, DamageSink* damage,
                   OnRow onRow);

    // Whether the volume has a recycle bin folder ($Recycle.Bin or RECYCLER in its root).
    bool HasBin() const { return hasBin_; }

    void Add(const FoundFile& row);
    // The rows that waited, named as they were, then the files still in the bins.
    void Finish();

    const RecycleBinOutcome& Outcome() const { return outcome_; }

private:
    struct LiveFile {
        IndexEntry entry;
        std::string folder;  // the bin folder's path: "\$Recycle.Bin\S-1-5-..."
    };
    void ReadBin(const IndexEntry& bin, bool xp);
    // The files under a $R folder still in the bin, path being the folder's own.
    void AddLiveFolder(const IndexEntry& folder, const std::string& path, std::size_t depth);
    void NoteInfo(const std::string& folder, const std::string& name, ByteView bytes, std::uint64_t record);
    // The bin's record for a file named name in the bin folder folder; null when none.
    const RecycledFileInfo* InfoFor(const std::string& folder, const std::string& name) const;
    bool Rename(FoundFile& row) const;
    // The data of the $I file whose record the deep scan carved at location.
    std::optional<TDynamicCharArray> ReadCarvedInfo(std::uint64_t location) const;

    VolumeReader& volume_;
    VolumeGeometry geometry_;
    MftRecordReader records_;
    const MftInfo& mft_;
    DamageSink* damage_;
    OnRow onRow_;
    bool hasBin_ = false;
    std::unordered_map<std::string, RecycledFileInfo> infos_;  // by lower-case "folder\id"
    std::vector<FoundFile> waiting_;
    std::vector<LiveFile> live_;
    RecycleBinOutcome outcome_;
};

}  // namespace brevinor
