// The shadow copies (Volume Shadow Copy stores) of an NTFS volume: Windows keeps earlier
// states of a volume as copy-on-write stores inside it. Each is read as a volume of its
// own, a VolumeReader over the reader of the volume underneath (a partition of a disk, a
// container), through libvshadow.
//
// libvshadow is optional, as the container libraries are: it is loaded when the first
// volume's snapshots are asked for, and a build or a system without it says so
// (ShadowCopiesSupported, and the error of OpenShadowCopies).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Error.h"
#include "platform/Volume.h"

namespace brevinor {

struct ShadowCopy {
    unsigned number = 0;            // 1 to N, in the order the volume keeps them (oldest first)
    std::uint64_t creationTime = 0; // raw NTFS time stamp
    std::uint64_t volumeSize = 0;   // the volume's size when the snapshot was taken
    std::string identifier;         // the store's GUID, "600f0b69-5bdf-11e3-9d6c-005056c00008"
};

// The shadow copies of one volume, opened once; readers over them share it.
class ShadowCopies {
public:
    virtual ~ShadowCopies() = default;
    virtual const std::vector<ShadowCopy>& List() const = 0;
    // A reader of snapshot number (1 to List().size()), or the error saying why not. The
    // reader keeps this object (and so the volume underneath) alive.
    virtual Result<std::unique_ptr<VolumeReader>> Open(unsigned number) = 0;
};

// Opens the shadow copy catalog of volume. A volume with none is an error ("this volume
// has no shadow copies"), as is a build or system without libvshadow.
Result<std::shared_ptr<ShadowCopies>> OpenShadowCopies(std::shared_ptr<VolumeReader> volume);

// Whether this build reads shadow copies (libvshadow was found when it was built).
bool ShadowCopiesSupported();

// "this volume has no shadow copies"
inline constexpr const char* kNoShadowCopiesText = "this volume has no shadow copies";

// "snapshot 3 does not exist: this volume has 2 shadow copies (1 to 2)"
inline std::string NoSuchSnapshotText(unsigned number, std::size_t count) {
    const std::string n = std::to_string(count);
    return "snapshot " + std::to_string(number) + " does not exist: this volume has " +
           (count == 1 ? "1 shadow copy (1)" : n + " shadow copies (1 to " + n + ")");
}

}  // namespace brevinor
