// The NTFS boot sector and the volume geometry derived from it.
#pragma once

#include <cstdint>
#include <optional>

#include "common/Bytes.h"
#include "common/Error.h"
#include "common/NtfsSignature.h"

namespace brevinor {

inline constexpr std::size_t kBootSectorSize = 512;

// Smallest and largest file record sizes accepted; outside them no NTFS volume exists and
// a damaged boot sector must not lead to a zero divisor or a huge allocation.
inline constexpr std::uint32_t kMinFileRecordSize = 256;
inline constexpr std::uint32_t kMaxFileRecordSize = 65536;
// Largest cluster accepted: NTFS allows up to 2 MiB.
inline constexpr std::uint32_t kMaxClusterSize = 2 * 1024 * 1024;

// The geometry of the scanned volume. Cluster and record sizes are 32-bit so that
// volumes with 64 KiB to 2 MiB clusters are read exactly.
struct VolumeGeometry {
    std::uint32_t BytesPerFileRecord = 0;
    std::uint32_t BytesPerCluster = 0;
    std::uint16_t BytesPerSector = 0;
    std::uint32_t SectorsPerCluster = 0;
    std::int64_t MftByteOffset = 0;
    std::int64_t MftSizeClusters = 0;
    std::int32_t RecordCount = 0;
    // The volume's size by its boot sector (total sectors x sector size); 0 when unknown.
    std::uint64_t VolumeBytes = 0;
};

// The boot sector fields the program shows or uses.
struct BootSectorFields {
    std::uint64_t serialNumber = 0;
    std::uint64_t totalSectors = 0;
    std::uint64_t mftCluster = 0;
    std::uint32_t recordSizeCode = 0;
    std::uint16_t bytesPerSector = 0;
    std::uint8_t sectorsPerClusterCode = 0;
};

BootSectorFields ReadBootSectorFields(ByteView bootSector);

// The sectors-per-cluster byte: a count up to 0x80, above it an exponent (0xF4 = 2^12).
std::uint32_t DecodeSectorsPerCluster(std::uint8_t code);

// Record size from the clusters-per-file-record code: below 128 a cluster count, else
// 2^(256 - code) for codes 0xE1..0xFF. Nothing for a code no NTFS volume has.
std::optional<std::uint32_t> DecodeFileRecordSize(std::uint32_t code, std::uint32_t bytesPerCluster);

// The volume size in bytes: total sectors x bytes per sector (wraps like the 64-bit product).
std::uint64_t VolumeSizeBytes(const BootSectorFields& fields);

// The geometry an NTFS boot sector gives: its first five fields and the volume's size (the
// MFT's size and record count stay 0). A geometry no NTFS volume has (zero or odd sector
// size, zero or oversized cluster, record size out of range, MFT offset beyond 63 bits)
// is an error saying which ("Unsupported NTFS geometry : ...").
Result<VolumeGeometry> DeriveGeometry(ByteView bootSector);

}  // namespace brevinor
