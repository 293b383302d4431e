/*
 * Reads an NTFS volume's own name from the $VOLUME_NAME attribute of MFT record 3, and fills it
 * into file system identities. ReadNtfsVolumeName goes through the boot sector, the geometry, the
 * record's offset, the record read with its fixup and then an attribute walk. It gives an empty
 * text at any failing step. IdentifyFileSystem and ReadPartitionLabels call it only where
 * labelRead is still false.
 */
#include "volume/VolumeName.h"

#include <algorithm>
#include <memory>

#include "common/CheckedMath.h"
#include "common/TextFormat.h"
#include "platform/OffsetVolume.h"
#include "platform/VolumeSelection.h"
#include "volume/BootSector.h"
#include "volume/FileRecord.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

// $Volume's record number, and the attribute type of its name. Records 0 to 15 lie at the
// MFT's start, before anything could fragment it.
constexpr std::uint64_t kVolumeRecord = 3;
constexpr std::uint32_t kVolumeNameType = 0x60;

// The disk's reader lent to a partition's window for one read of its name.
class BorrowedVolume final : public VolumeReader {
public:
    // Holds only a reference, so the window can own this wrapper while the disk stays with the
    // caller. The disk must outlive the window, which here ends with the loop body.
    explicit BorrowedVolume(VolumeReader& disk) : disk_(disk) {}
    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override { return disk_.ReadAt(offset, buffer); }
    std::uint64_t Size() const override { return disk_.Size(); }

private:
    VolumeReader& disk_;
};

}  // namespace

std::string ReadNtfsVolumeName(VolumeReader& volume) {
    TDynamicCharArray boot(kBootSectorSize);
    if (ReadVolumeAt(volume, 0, boot) != boot.size() || !IsNtfsBootSector(boot)) return {};
    const Result<VolumeGeometry> derived = DeriveGeometry(boot);
    if (!derived) return {};
    const VolumeGeometry& geometry = *derived;
    std::uint64_t recordStart = 0, offset = 0;
    // Example: with 1024-byte records and the MFT at byte 3221225472, record 3 starts at
    // 3221228544. An overflow in either step gives an empty name.
    if (!CheckedMul<std::uint64_t>(kVolumeRecord, geometry.BytesPerFileRecord, recordStart) ||
        !CheckedAdd<std::uint64_t>(static_cast<std::uint64_t>(geometry.MftByteOffset), recordStart, offset)) {
        return {};
    }
    TDynamicCharArray record(geometry.BytesPerFileRecord);
    if (ReadVolumeAt(volume, offset, record) != record.size() || !ApplyUpdateSequence(record).ok()) return {};
    const std::optional<FileRecord> view = FileRecord::From(record);
    if (!view) return {};
    AttributeWalk walk = view->Attributes();
    while (const std::optional<Attribute> attribute = walk.Next()) {
        // Only a resident value is read, and the first such attribute of type 0x60 gives the name.
        if (attribute->Type() == kVolumeNameType && attribute->NonResidentFlag() == 0) {
            return Utf16LeToUtf8(attribute->ResidentValue());
        }
    }
    return {};
}

FileSystemId IdentifyFileSystem(VolumeReader& volume) {
    FileSystemId id = ProbeFileSystem(volume);
    if (!id.labelRead && IsNtfs(id)) {
        id.label = ReadNtfsVolumeName(volume);
        id.labelRead = true;
    }
    return id;
}

void ReadPartitionLabels(VolumeReader& disk, PartitionTable& table) {
    for (Partition& p : table.partitions) {
        if (p.fileSystem.labelRead || !IsNtfs(p.fileSystem) || p.offset >= disk.Size()) continue;
        // Clamps a partition that runs past the disk's end: a 20 GB partition at 90 GB on a 100 GB
        // disk is read as 10 GB.
        const std::uint64_t inside = std::min(p.size, disk.Size() - p.offset);
        if (std::unique_ptr<OffsetVolume> window = OffsetVolume::Make(std::make_unique<BorrowedVolume>(disk), p.offset, inside)) {
            p.fileSystem.label = ReadNtfsVolumeName(*window);
        }
        // Set even when no window could be made, so the skip at the loop's top passes this
        // partition on any later call.
        p.fileSystem.labelRead = true;
    }
}

std::string GetVolumeLabel(std::string_view driveText) {
    OpenVolumeResult open = OpenVolume(driveText);
    if (!open.volume) return {};
    return IdentifyFileSystem(*open.volume).label;
}

}  // namespace brevinor
