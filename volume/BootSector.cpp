/*
 * Reads the NTFS boot sector's fields at their fixed offsets and turns them into a checked
 * geometry. DeriveGeometry checks sector size, then cluster size, then file record size, then the
 * MFT's position, since each later value is built from the earlier ones; the first failure comes
 * back as a plain error naming the bad value.
 */
#include "volume/BootSector.h"

#include <cstring>
#include <limits>

#include "common/CheckedMath.h"

namespace brevinor {
namespace {
// Byte offsets of the fields inside the boot sector.
constexpr std::size_t kBytesPerSector = 11;
constexpr std::size_t kSectorsPerCluster = 13;
constexpr std::size_t kTotalSectors = 40;
constexpr std::size_t kMftCluster = 48;
constexpr std::size_t kRecordSizeCode = 64;
constexpr std::size_t kSerialNumber = 72;

bool IsPowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }
}  // namespace

BootSectorFields ReadBootSectorFields(ByteView b) {
    BootSectorFields f;
    f.serialNumber = ReadU64(b, kSerialNumber);
    f.totalSectors = ReadU64(b, kTotalSectors);
    f.mftCluster = ReadU64(b, kMftCluster);
    f.recordSizeCode = ReadU32(b, kRecordSizeCode);
    f.bytesPerSector = ReadU16(b, kBytesPerSector);
    f.sectorsPerClusterCode = ReadU8(b, kSectorsPerCluster);
    return f;
}

std::uint32_t DecodeSectorsPerCluster(std::uint8_t code) {
    // Codes up to 0x80 are the count itself; above that, 256 - code is a power of two, so 0xF4
    // gives 2^12 = 4096 sectors. A shift of 32 or more yields 0, which DeriveGeometry rejects.
    if (code <= 0x80) return code;
    const unsigned shift = 256U - code;
    return shift < 32 ? (1U << shift) : 0;
}

std::optional<std::uint32_t> DecodeFileRecordSize(std::uint32_t code, std::uint32_t bytesPerCluster) {
    // Codes below 128 count clusters: code 1 with 4096-byte clusters is 4096 bytes, and code 0
    // gives size 0, rejected. Codes 128 to 255 are a shift, so 0xF6 gives 2^10 = 1024 bytes; wider
    // codes or shifts of 32 and up give nothing.
    if (code < 128) {
        const std::uint64_t size = static_cast<std::uint64_t>(code) * bytesPerCluster;
        if (size == 0 || size > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        return static_cast<std::uint32_t>(size);
    }
    if (code > 0xFF) return std::nullopt;
    const unsigned shift = 256U - code;
    if (shift >= 32) return std::nullopt;
    return 1U << shift;
}

std::uint64_t VolumeSizeBytes(const BootSectorFields& f) { return f.totalSectors * f.bytesPerSector; }

Result<VolumeGeometry> DeriveGeometry(ByteView bootSector) {
    const BootSectorFields f = ReadBootSectorFields(bootSector);
    if (!IsPowerOfTwo(f.bytesPerSector) || f.bytesPerSector < 256 || f.bytesPerSector > 4096) {
        return Error::Plain("Unsupported NTFS geometry : " + std::to_string(f.bytesPerSector) + " bytes per sector");
    }
    const std::uint32_t sectorsPerCluster = DecodeSectorsPerCluster(f.sectorsPerClusterCode);
    const std::uint64_t bytesPerCluster = static_cast<std::uint64_t>(sectorsPerCluster) * f.bytesPerSector;
    if (sectorsPerCluster == 0 || bytesPerCluster > kMaxClusterSize) {
        return Error::Plain("Unsupported NTFS geometry : " + std::to_string(bytesPerCluster) + " bytes per cluster");
    }
    const auto recordSize = DecodeFileRecordSize(f.recordSizeCode, static_cast<std::uint32_t>(bytesPerCluster));
    if (!recordSize || *recordSize < kMinFileRecordSize || *recordSize > kMaxFileRecordSize) {
        return Error::Plain("Unsupported NTFS geometry : file record size code " + std::to_string(f.recordSizeCode));
    }
    // The MFT's byte offset must fit a signed 64-bit value; dividing instead of multiplying keeps
    // the test itself from overflowing.
    if (f.mftCluster > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / bytesPerCluster) {
        return Error::Plain("Unsupported NTFS geometry : MFT cluster " + std::to_string(f.mftCluster) + " lies beyond any volume");
    }
    VolumeGeometry geometry;
    geometry.BytesPerSector = f.bytesPerSector;
    geometry.SectorsPerCluster = sectorsPerCluster;
    geometry.BytesPerCluster = static_cast<std::uint32_t>(bytesPerCluster);
    geometry.BytesPerFileRecord = *recordSize;
    geometry.MftByteOffset = static_cast<std::int64_t>(f.mftCluster * bytesPerCluster);
    std::uint64_t volumeBytes = 0;
    // A total that overflows 64 bits leaves VolumeBytes at 0 rather than a wrapped value.
    geometry.VolumeBytes = CheckedMul<std::uint64_t>(f.totalSectors, f.bytesPerSector, volumeBytes) ? volumeBytes : 0;
    return geometry;
}

}  // namespace brevinor
