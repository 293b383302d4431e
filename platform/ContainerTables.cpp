#include "platform/ContainerTables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/CheckedMath.h"

namespace brevinor {
namespace {

std::uint64_t ReadBigEndian(ByteView bytes, std::size_t offset, std::size_t width) {
    if (!FieldFits(bytes, offset, width)) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | bytes[offset + i];
    return value;
}

// count bytes at offset of file, or empty when they cannot all be read.
TDynamicCharArray ReadExactly(VolumeReader& file, std::uint64_t offset, std::size_t count) {
    TDynamicCharArray bytes(count);
    if (ReadVolumeAt(file, offset, bytes) != count) bytes.clear();
    return bytes;
}

std::string PastTheEnd(const std::string& table, std::uint64_t entry, std::uint64_t offset, std::uint64_t fileSize) {
    return table + " entry " + std::to_string(entry) + " points past the end of the file (offset " +
           std::to_string(offset) + ", file size " + std::to_string(fileSize) + ")";
}

// Calls check(index, entry bytes) for count entries of width bytes from offset, read a
// piece at a time; stops at the first problem it returns. A table that does not fit in
// the file is a problem of its own.
std::string CheckEntries(VolumeReader& file, const std::string& table, std::uint64_t offset, std::uint64_t count,
                         std::size_t width, const std::function<std::string(std::uint64_t, ByteView)>& check) {
    std::uint64_t bytes = 0;
    std::uint64_t end = 0;
    if (!CheckedMul<std::uint64_t>(count, width, bytes) || !CheckedAdd(offset, bytes, end) || end > file.Size()) {
        return "the " + table + " at offset " + std::to_string(offset) + " (" + std::to_string(count) +
               " entries) reaches past the end of the file (file size " + std::to_string(file.Size()) + ")";
    }
    constexpr std::uint64_t kEntriesPerPiece = 8192;
    for (std::uint64_t first = 0; first < count; first += kEntriesPerPiece) {
        const std::uint64_t n = std::min(kEntriesPerPiece, count - first);
        const TDynamicCharArray piece = ReadExactly(file, offset + first * width, static_cast<std::size_t>(n * width));
        if (piece.empty()) return "the " + table + " at offset " + std::to_string(offset) + " cannot be read";
        for (std::uint64_t i = 0; i < n; ++i) {
            std::string problem = check(first + i, ByteView(piece).subspan(static_cast<std::size_t>(i * width), width));
            if (!problem.empty()) return problem;
        }
    }
    return {};
}

// QCOW2 (versions 2 and 3): big-endian header; each L1 entry holds an L2 table's offset in
// bits 9 to 55, 0 when that part of the disk has none.
std::string QcowProblem(VolumeReader& file) {
    const TDynamicCharArray header = ReadExactly(file, 0, 48);
    if (header.empty()) return {};
    const std::uint64_t version = ReadBigEndian(header, 4, 4);
    const std::uint64_t clusterBits = ReadBigEndian(header, 20, 4);
    const std::uint64_t diskSize = ReadBigEndian(header, 24, 8);
    const std::uint64_t l1Entries = ReadBigEndian(header, 36, 4);
    const std::uint64_t l1Offset = ReadBigEndian(header, 40, 8);
    if ((version != 2 && version != 3) || clusterBits < 9 || clusterBits > 21) return {};
    // Entries past those the disk's size needs are never read.
    const std::uint64_t bytesPerL2 = (std::uint64_t{1} << clusterBits) * ((std::uint64_t{1} << clusterBits) / 8);
    const std::uint64_t needed = diskSize / bytesPerL2 + (diskSize % bytesPerL2 != 0);
    const std::uint64_t fileSize = file.Size();
    return CheckEntries(file, "L1 table", l1Offset, std::min(l1Entries, needed), 8,
                        [&](std::uint64_t index, ByteView entry) -> std::string {
                            const std::uint64_t l2 = ReadBigEndian(entry, 0, 8) & 0x00fffffffffffe00ULL;
                            return l2 >= fileSize ? PastTheEnd("L1 table", index, l2, fileSize) : std::string();
                        });
}

// VHD (dynamic and differencing): a big-endian footer in the last 512 bytes points to the
// dynamic header, which gives the block allocation table; each entry is the sector where
// a block starts, all ones for a block not stored.
std::string VhdProblem(VolumeReader& file) {
    const std::uint64_t fileSize = file.Size();
    if (fileSize < 512) return {};
    const TDynamicCharArray footer = ReadExactly(file, fileSize - 512, 512);
    if (footer.empty()) return {};
    const std::uint64_t headerOffset = ReadBigEndian(footer, 16, 8);
    const std::uint64_t diskSize = ReadBigEndian(footer, 48, 8);
    if (headerOffset == ~std::uint64_t{0}) return {};  // a fixed disk: no table
    const TDynamicCharArray header = ReadExactly(file, headerOffset, 40);
    if (header.empty() || std::string_view(reinterpret_cast<const char*>(header.data()), 8) != "cxsparse") return {};
    const std::uint64_t tableOffset = ReadBigEndian(header, 16, 8);
    const std::uint64_t tableEntries = ReadBigEndian(header, 28, 4);
    const std::uint64_t blockSize = ReadBigEndian(header, 32, 4);
    if (blockSize == 0) return {};
    const std::uint64_t needed = diskSize / blockSize + (diskSize % blockSize != 0);
    // The footer's copy at the end is not a block.
    const std::uint64_t dataEnd = fileSize - 512;
    return CheckEntries(file, "block table", tableOffset, std::min(tableEntries, needed), 4,
                        [&](std::uint64_t index, ByteView entry) -> std::string {
                            const std::uint64_t sector = ReadBigEndian(entry, 0, 4);
                            if (sector == 0xffffffffULL || sector * 512 < dataEnd) return {};
                            return PastTheEnd("block table", index, sector * 512, fileSize);
                        });
}

// GUIDs as the VHDX file stores them (the first three groups little-endian).
using Guid = std::array<std::uint8_t, 16>;
constexpr Guid kBatRegion = {0x66, 0x77, 0xc2, 0x2d, 0x23, 0xf6, 0x00, 0x42,
                             0x9d, 0x64, 0x11, 0x5e, 0x9b, 0xfd, 0x4a, 0x08};
constexpr Guid kMetadataRegion = {0x06, 0xa2, 0x7c, 0x8b, 0x90, 0x47, 0x9a, 0x4b,
                                  0xb8, 0xfe, 0x57, 0x5f, 0x05, 0x0f, 0x88, 0x6e};
constexpr Guid kFileParameters = {0x37, 0x67, 0xa1, 0xca, 0x36, 0xfa, 0x43, 0x4d,
                                  0xb3, 0xb6, 0x33, 0xf0, 0xaa, 0x44, 0xe7, 0x6b};
constexpr Guid kVirtualDiskSize = {0x24, 0x42, 0xa5, 0x2f, 0x1b, 0xcd, 0x76, 0x48,
                                   0xb2, 0x11, 0x5d, 0xbe, 0xd8, 0x3b, 0xf4, 0xb8};
constexpr Guid kLogicalSectorSize = {0x1d, 0xbf, 0x41, 0x81, 0x6f, 0xa9, 0x09, 0x47,
                                     0xba, 0x47, 0xf2, 0x33, 0xa8, 0xfa, 0xab, 0x5f};

bool IsGuid(ByteView bytes, std::size_t offset, const Guid& guid) {
    return FieldFits(bytes, offset, guid.size()) && std::equal(guid.begin(), guid.end(), bytes.begin() + offset);
}

struct Region {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// VHDX: the region table (at 192 KiB) locates the metadata and the block allocation
// table; the metadata gives the block size, the disk size and the logical sector size,
// from which follow how many entries are in use and which of them are sector bitmaps.
// Entries are little-endian: the state in bits 0-2 (6 and 7: stored), the offset in MiB
// from bit 20.
std::string VhdxProblem(VolumeReader& file) {
    constexpr std::uint64_t kRegionTable = 192 << 10;
    const TDynamicCharArray regions = ReadExactly(file, kRegionTable, 64 << 10);
    if (regions.empty() || std::string_view(reinterpret_cast<const char*>(regions.data()), 4) != "regi") return {};
    Region bat;
    Region metadata;
    const std::uint32_t count = std::min<std::uint32_t>(ReadU32(regions, 8), 2047);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 16 + std::size_t{i} * 32;
        Region* region = IsGuid(regions, at, kBatRegion) ? &bat : IsGuid(regions, at, kMetadataRegion) ? &metadata : nullptr;
        if (region != nullptr) *region = {ReadU64(regions, at + 16), ReadU32(regions, at + 24)};
    }
    if (bat.length == 0 || metadata.length == 0) return {};
    const TDynamicCharArray table = ReadExactly(file, metadata.offset, 64 << 10);
    if (table.empty() || std::string_view(reinterpret_cast<const char*>(table.data()), 8) != "metadata") return {};
    std::uint64_t blockSize = 0;
    std::uint64_t diskSize = 0;
    std::uint64_t sectorSize = 0;
    const std::uint16_t items = std::min<std::uint16_t>(ReadU16(table, 10), 2047);
    for (std::uint16_t i = 0; i < items; ++i) {
        const std::size_t at = 32 + std::size_t{i} * 32;
        // Each item's value lies at its offset from the region's start, after the table.
        const TDynamicCharArray value = ReadExactly(file, metadata.offset + ReadU32(table, at + 16), 8);
        if (IsGuid(table, at, kFileParameters)) blockSize = ReadU32(value, 0);
        if (IsGuid(table, at, kVirtualDiskSize)) diskSize = ReadU64(value, 0);
        if (IsGuid(table, at, kLogicalSectorSize)) sectorSize = ReadU32(value, 0);
    }
    // The format allows blocks of 1 to 256 MiB and sectors of 512 or 4096 bytes.
    if (blockSize < (1u << 20) || blockSize > (256u << 20) || (sectorSize != 512 && sectorSize != 4096)) return {};
    const std::uint64_t chunkRatio = (std::uint64_t{1} << 23) * sectorSize / blockSize;
    const std::uint64_t blocks = diskSize / blockSize + (diskSize % blockSize != 0);
    const std::uint64_t entries = blocks == 0 ? 0 : blocks + (blocks - 1) / chunkRatio;
    const std::uint64_t fileSize = file.Size();
    return CheckEntries(file, "block table", bat.offset, std::min(entries, bat.length / 8), 8,
                        [&](std::uint64_t index, ByteView entry) -> std::string {
                            const std::uint64_t value = ReadU64(entry, 0);
                            const std::uint64_t state = value & 7;
                            const std::uint64_t offset = (value >> 20) << 20;
                            if ((state != 6 && state != 7) || offset < fileSize) return {};
                            return PastTheEnd("block table", index, offset, fileSize);
                        });
}

}  // namespace

std::string BlockTableProblem(VolumeReader& file, ImageFormat format) {
    switch (format) {
        case ImageFormat::Qcow: return QcowProblem(file);
        case ImageFormat::Vhd: return VhdProblem(file);
        case ImageFormat::Vhdx: return VhdxProblem(file);
        default: return {};
    }
}

}  // namespace brevinor
