// The shadow copies Windows itself keeps of a mounted volume: each is a device of its own
// (\\?\GLOBALROOT\Device\HarddiskVolumeShadowCopyN) that reads as the volume did when it
// was taken. A drive letter's shadow copies are read through those devices, numbered and
// listed as the stores libvshadow finds inside a volume are (platform/VshadowVolume.h), so
// that "C:@vss2", --snapshot 2 and scan --snapshots mean the same on a live volume as on an
// image. Any other volume (an image file, a partition of a disk) keeps the libvshadow path.
//
// The system's calls sit behind ShadowDeviceSource (platform/SystemShadowDevices_win32.cpp);
// what is done with their answers (which copies belong to the volume, their order and
// numbers) is here, the same on every system.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.h"
#include "platform/Volume.h"
#include "platform/VshadowVolume.h"

namespace brevinor {

// One shadow copy device as the system lists it.
struct ShadowDevice {
    std::string device;          // "\\?\GLOBALROOT\Device\HarddiskVolumeShadowCopy3"
    std::string originalVolume;  // the volume it copies: "\\?\Volume{...}\"
    std::uint64_t creationTime = 0;  // raw NTFS time stamp
    std::string identifier;      // the copy's GUID, as the system writes it ("{...}")
};

// The system's shadow copy devices and the volumes they belong to.
class ShadowDeviceSource {
public:
    virtual ~ShadowDeviceSource() = default;
    // The system's name of the mounted volume driveText names ("C:" -> "\\?\Volume{...}\"),
    // or nothing when driveText names no mounted volume (an image file, a partition).
    virtual std::optional<std::string> MountedVolumeId(const std::string& driveText) = 0;
    // Every shadow copy the system keeps, of every volume; none on a system without them.
    virtual Result<std::vector<ShadowDevice>> List() = 0;
    virtual Result<std::unique_ptr<VolumeReader>> Open(const std::string& device) = 0;
};

// This system's source; null on a system that keeps no shadow copy devices.
std::shared_ptr<ShadowDeviceSource> SystemShadowDeviceSource();

// The shadow copies of the mounted volume volumeId, oldest first, numbered from 1. A volume
// with none is the error kNoShadowCopiesText, as for libvshadow.
Result<std::shared_ptr<ShadowCopies>> SystemShadowCopies(const std::string& volumeId,
                                                         std::shared_ptr<ShadowDeviceSource> source);

// The shadow copies of the volume driveText names and volume reads: the system's devices
// for a mounted volume where source has them, the stores inside the volume otherwise.
Result<std::shared_ptr<ShadowCopies>> OpenShadowCopiesOf(const std::string& driveText,
                                                         std::shared_ptr<VolumeReader> volume,
                                                         std::shared_ptr<ShadowDeviceSource> source);
Result<std::shared_ptr<ShadowCopies>> OpenShadowCopiesOf(const std::string& driveText,
                                                         std::shared_ptr<VolumeReader> volume);

// A WMI date and time ("20231107093015.123456+060": local time and its offset from UTC in
// minutes) as a raw NTFS time stamp; nothing when the text is not one.
std::optional<std::uint64_t> CimDateTimeToFileTime(std::string_view text);

}  // namespace brevinor
