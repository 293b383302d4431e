#include "platform/PartitionTableReader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>

#include "common/CheckedMath.h"
#include "common/FieldError.h"
#include "common/NtfsSignature.h"
#include "common/TextFormat.h"

namespace brevinor {
namespace {

constexpr unsigned kSectorSizes[] = {512, 4096};
constexpr std::size_t kMbrEntries = 446;
constexpr std::size_t kMbrEntrySize = 16;
constexpr std::uint8_t kProtectiveType = 0xEE;
constexpr unsigned kFirstLogical = 5;
// libblkid gives up on a chain after this many boot records in a row that hold no data
// partition; the same quiet end keeps both readers alike.
constexpr unsigned kMaxEmptyLinks = 100;
// Far more logical partitions than any tool makes: a longer chain is damage (or a trap),
// and following it further would read the disk a sector at a time.
constexpr unsigned kMaxLinks = 4096;
constexpr std::size_t kGptHeaderMinSize = 92;
constexpr std::size_t kGptEntrySize = 128;

struct MbrEntry {
    std::uint8_t boot = 0;
    std::uint8_t type = 0;
    std::uint64_t start = 0;  // sectors
    std::uint64_t size = 0;   // sectors
};

MbrEntry EntryAt(ByteView sector, unsigned index) {
    const std::size_t at = kMbrEntries + index * kMbrEntrySize;
    return {ReadU8(sector, at), ReadU8(sector, at + 4), ReadU32(sector, at + 8), ReadU32(sector, at + 12)};
}

bool HasBootMark(ByteView sector) { return ReadU8(sector, 510) == 0x55 && ReadU8(sector, 511) == 0xAA; }

bool IsExtended(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

bool HasAt(ByteView bytes, std::size_t offset, const char* text) {
    const std::size_t length = std::strlen(text);
    return FieldFits(bytes, offset, length) && std::memcmp(bytes.data() + offset, text, length) == 0;
}

bool IsPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// A FAT boot sector also ends in 0x55AA; its parameter block tells it from an MBR, whose
// bytes there are boot code or zeros.
bool IsFatBootSector(ByteView sector) {
    const bool marked = HasAt(sector, 0x52, "MSWIN") || HasAt(sector, 0x52, "FAT32   ") ||
                        HasAt(sector, 0x36, "MSDOS") || HasAt(sector, 0x36, "FAT16   ") ||
                        HasAt(sector, 0x36, "FAT12   ") || HasAt(sector, 0x36, "FAT     ") ||
                        ReadU8(sector, 0) == 0xEB || ReadU8(sector, 0) == 0xE9;
    if (!marked) return false;
    const std::uint8_t media = ReadU8(sector, 21);
    const std::uint16_t bytesPerSector = ReadU16(sector, 11);
    return ReadU8(sector, 16) != 0 && ReadU16(sector, 14) != 0 && (media >= 0xF8 || media == 0xF0) &&
           IsPowerOfTwo(ReadU8(sector, 13)) && IsPowerOfTwo(bytesPerSector) && bytesPerSector >= 512 &&
           bytesPerSector <= 4096;
}

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// An error at a byte of the disk, with what was expected and found when there is one.
Error At(std::uint64_t offset, std::string what, std::string expected = {}, std::string found = {}) {
    return FieldError(offset, std::move(what), std::move(expected), std::move(found));
}

// The table as read so far: partitions are numbered as they are met, and an entry that is
// skipped still uses up its number, as libblkid numbers them.
class Numbering {
public:
    Numbering(PartitionTable& table, std::uint64_t diskSize) : table_(table), diskSize_(diskSize) {}

    void Skip() { ++next_; }
    void SetNext(unsigned number) { next_ = number; }

    Partition& Add(std::uint64_t offset, std::uint64_t size, std::string type) {
        Partition p;
        p.number = next_++;
        p.offset = offset;
        p.size = size;
        p.type = std::move(type);
        std::uint64_t end = 0;
        p.pastEnd = !CheckedAdd(offset, size, end) || end > diskSize_;
        table_.partitions.push_back(std::move(p));
        return table_.partitions.back();
    }

private:
    PartitionTable& table_;
    std::uint64_t diskSize_;
    unsigned next_ = 1;
};

std::string MbrType(std::uint8_t type) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", type);
    return code;
}

// The logical partitions in the chain of extended boot records that starts at the
// extended partition's first sector. Offsets in an extended boot record count from the
// boot record for its data partition, and from the extended partition's start for the
// link to the next one.
Result<void> ReadLogicalPartitions(VolumeReader& disk, unsigned sectorSize, std::uint64_t extendedStart,
                                   std::uint64_t extendedSize, Numbering& numbering) {
    std::set<std::uint64_t> visited;
    std::uint64_t current = extendedStart;  // sectors
    std::uint64_t currentSize = extendedSize;
    unsigned emptyLinks = 0;
    TDynamicCharArray sector(sectorSize);
    for (unsigned links = 0;; ++links) {
        std::uint64_t byteOffset = 0;
        if (!CheckedMul<std::uint64_t>(current, sectorSize, byteOffset)) return {};
        if (!visited.insert(current).second) {
            return At(byteOffset, "the extended partition's chain of boot records loops back to this one");
        }
        if (links == kMaxLinks) {
            return At(byteOffset, "the extended partition's chain of boot records is too long", "at most " +
                      std::to_string(kMaxLinks) + " logical partitions", "more");
        }
        if (++emptyLinks > kMaxEmptyLinks) return {};
        // A boot record that cannot be read, or without its mark, ends the chain.
        if (ReadVolumeAt(disk, byteOffset, sector) != sector.size() || !HasBootMark(sector)) return {};
        for (unsigned i = 0; i < 4; ++i) {
            const MbrEntry e = EntryAt(sector, i);
            if (e.size == 0 || IsExtended(e.type)) continue;
            const std::uint64_t start = current + e.start;
            // The third and fourth entries are taken only when they lie inside the extended
            // partition (some tools leave junk there).
            if (i >= 2 && (e.start + e.size > currentSize || start < extendedStart ||
                           start + e.size > extendedStart + extendedSize)) {
                continue;
            }
            numbering.Add(start * sectorSize, e.size * sectorSize, MbrType(e.type));
            emptyLinks = 0;
        }
        // The first extended entry links to the next boot record; none ends the chain.
        std::optional<MbrEntry> link;
        for (unsigned i = 0; i < 4 && !link; ++i) {
            const MbrEntry e = EntryAt(sector, i);
            if (e.size != 0 && IsExtended(e.type)) link = e;
        }
        if (!link) return {};
        current = extendedStart + link->start;
        currentSize = link->size;
    }
}

// The MBR in sector 0 (already read), or none.
Result<std::optional<PartitionTable>> ReadMbr(VolumeReader& disk, ByteView first, unsigned sectorSize) {
    if (!HasBootMark(first) || HasAt(first, 0, "\xC9\xC2\xD4\xC1") || IsFatBootSector(first) ||
        HasAt(first, 3, "EXFAT   ")) {
        return std::optional<PartitionTable>();
    }
    for (unsigned i = 0; i < 4; ++i) {
        const MbrEntry e = EntryAt(first, i);
        if ((e.boot != 0 && e.boot != 0x80) || e.type == kProtectiveType) return std::optional<PartitionTable>();
    }
    PartitionTable table;
    table.scheme = "dos";
    table.sectorSize = sectorSize;
    Numbering numbering(table, disk.Size());
    for (unsigned i = 0; i < 4; ++i) {
        const MbrEntry e = EntryAt(first, i);
        if (e.size == 0) {
            numbering.Skip();
            continue;
        }
        numbering.Add(e.start * sectorSize, e.size * sectorSize, MbrType(e.type)).extended = IsExtended(e.type);
    }
    numbering.SetNext(kFirstLogical);
    for (unsigned i = 0; i < 4; ++i) {
        const MbrEntry e = EntryAt(first, i);
        if (e.size == 0 || !IsExtended(e.type)) continue;
        Result<void> logical = ReadLogicalPartitions(disk, sectorSize, e.start, e.size, numbering);
        if (!logical) return logical.error();
    }
    return std::optional<PartitionTable>(std::move(table));
}

struct GptHeader {
    std::uint64_t firstUsable = 0;
    std::uint64_t lastUsable = 0;
    std::uint64_t entriesLba = 0;
    std::uint32_t entryCount = 0;
    TDynamicCharArray entries;
};

// The GPT header at sector lba and its entry array: the header when every check passes,
// none when the sector holds no GPT header, or what is wrong with the one it holds.
Result<std::optional<GptHeader>> ReadGptHeader(VolumeReader& disk, unsigned sectorSize, std::uint64_t lba,
                                               std::uint64_t lastLba) {
    const std::uint64_t offset = lba * sectorSize;
    TDynamicCharArray sector(sectorSize);
    if (ReadVolumeAt(disk, offset, sector) != sector.size() || !HasAt(sector, 0, "EFI PART")) {
        return std::optional<GptHeader>();
    }
    const std::uint32_t headerSize = ReadU32(sector, 12);
    if (headerSize < kGptHeaderMinSize || headerSize > sectorSize) {
        return At(offset + 12, "GPT header size", "92 to " + std::to_string(sectorSize), std::to_string(headerSize));
    }
    const std::uint32_t storedCrc = ReadU32(sector, 16);
    TDynamicCharArray header(sector.begin(), sector.begin() + headerSize);
    std::memset(header.data() + 16, 0, 4);
    if (const std::uint32_t crc = Crc32(header); crc != storedCrc) {
        return At(offset + 16, "GPT header checksum", Hex(crc), Hex(storedCrc));
    }
    if (ReadU64(sector, 24) != lba) {
        return At(offset + 24, "GPT header's own sector", std::to_string(lba), std::to_string(ReadU64(sector, 24)));
    }
    GptHeader gpt;
    gpt.firstUsable = ReadU64(sector, 40);
    gpt.lastUsable = ReadU64(sector, 48);
    if (gpt.lastUsable < gpt.firstUsable || gpt.lastUsable > lastLba || (gpt.firstUsable < lba && lba < gpt.lastUsable)) {
        return At(offset + 40, "GPT usable sectors", "a range inside the disk, outside the header",
                  std::to_string(gpt.firstUsable) + " to " + std::to_string(gpt.lastUsable));
    }
    gpt.entriesLba = ReadU64(sector, 72);
    gpt.entryCount = ReadU32(sector, 80);
    const std::uint32_t entrySize = ReadU32(sector, 84);
    const std::uint64_t arrayBytes = std::uint64_t{gpt.entryCount} * entrySize;
    if (entrySize != kGptEntrySize || arrayBytes == 0 || arrayBytes >= UINT32_MAX) {
        return At(offset + 80, "GPT entry array", "1 or more entries of 128 bytes",
                  std::to_string(gpt.entryCount) + " of " + std::to_string(entrySize));
    }
    std::uint64_t arrayOffset = 0;
    std::uint64_t arrayEnd = 0;
    if (!CheckedMul<std::uint64_t>(gpt.entriesLba, sectorSize, arrayOffset) ||
        !CheckedAdd(arrayOffset, arrayBytes, arrayEnd) || arrayEnd > disk.Size()) {
        return At(offset + 72, "GPT entry array", "inside the disk", "at sector " + std::to_string(gpt.entriesLba));
    }
    gpt.entries.resize(static_cast<std::size_t>(arrayBytes));
    if (ReadVolumeAt(disk, arrayOffset, gpt.entries) != gpt.entries.size()) {
        return At(arrayOffset, "GPT entry array cannot be read");
    }
    if (const std::uint32_t crc = Crc32(gpt.entries); crc != ReadU32(sector, 88)) {
        return At(arrayOffset, "GPT entry array checksum", Hex(crc), Hex(ReadU32(sector, 88)));
    }
    return std::optional<GptHeader>(std::move(gpt));
}

// "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7": the first three groups are stored little-endian.
std::string GuidText(ByteView guid) {
    static constexpr int kOrder[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
    std::string text;
    for (const int i : kOrder) {
        if (i < 0) {
            text += '-';
            continue;
        }
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", ReadU8(guid, static_cast<std::size_t>(i)));
        text += pair;
    }
    return text;
}

// The GPT's name field: UTF-16LE up to its first NUL.
std::string GptName(ByteView field) {
    std::size_t units = 0;
    while (units * 2 + 1 < field.size() && ReadU16(field, units * 2) != 0) ++units;
    return Utf16LeToUtf8(field.first(units * 2));
}

// The GPT behind a protective MBR, or none; the primary header first, then the backup.
Result<std::optional<PartitionTable>> ReadGpt(VolumeReader& disk, ByteView first, unsigned sectorSize) {
    if (!HasBootMark(first)) return std::optional<PartitionTable>();
    bool protective = false;
    for (unsigned i = 0; i < 4; ++i) protective = protective || EntryAt(first, i).type == kProtectiveType;
    const std::uint64_t sectors = disk.Size() / sectorSize;
    if (!protective || sectors < 2) return std::optional<PartitionTable>();
    const std::uint64_t lastLba = sectors - 1;
    Result<std::optional<GptHeader>> header = ReadGptHeader(disk, sectorSize, 1, lastLba);
    if (!header || !*header) {
        Result<std::optional<GptHeader>> backup = ReadGptHeader(disk, sectorSize, lastLba, lastLba);
        // When both fail, the primary's fault is the one to tell.
        if (backup && *backup) {
            header = std::move(backup);
        } else if (header && !backup) {
            header = std::move(backup);
        }
    }
    if (!header) return header.error();
    if (!*header) return std::optional<PartitionTable>();
    const GptHeader& gpt = **header;
    PartitionTable table;
    table.scheme = "gpt";
    table.sectorSize = sectorSize;
    Numbering numbering(table, disk.Size());
    for (std::uint32_t i = 0; i < gpt.entryCount; ++i) {
        const ByteView entry = ByteView(gpt.entries).subspan(std::size_t{i} * kGptEntrySize, kGptEntrySize);
        const ByteView type = entry.first(16);
        const std::uint64_t start = ReadU64(entry, 32);
        const std::uint64_t end = ReadU64(entry, 40);
        const bool unused = std::all_of(type.begin(), type.end(), [](std::uint8_t b) { return b == 0; });
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        if (unused || start < gpt.firstUsable || end > gpt.lastUsable || end < start ||
            !CheckedMul<std::uint64_t>(start, sectorSize, offset) ||
            !CheckedMul<std::uint64_t>(end - start + 1, sectorSize, size)) {
            numbering.Skip();
            continue;
        }
        numbering.Add(offset, size, GuidText(type)).name = GptName(entry.subspan(56, 72));
    }
    return std::optional<PartitionTable>(std::move(table));
}

}  // namespace

std::uint32_t Crc32(ByteView bytes) {
    static const std::array<std::uint32_t, 256> kTable = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return table;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

Result<std::optional<PartitionTable>> ReadPartitionEntries(VolumeReader& disk) {
    TDynamicCharArray first(512);
    if (ReadVolumeAt(disk, 0, first) != first.size()) return std::optional<PartitionTable>();
    // A lone NTFS volume's boot sector also ends in 0x55AA: it is a volume, not a table.
    if (IsNtfsBootSector(first) && HasBootMark(first)) return std::optional<PartitionTable>();
    // An MBR does not depend on the sector size (libblkid takes it at the first size
    // tried); a GPT header is looked for at sector 1 of each size.
    Result<std::optional<PartitionTable>> mbr = ReadMbr(disk, first, kSectorSizes[0]);
    if (!mbr || *mbr) return mbr;
    std::optional<Error> damage;
    for (const unsigned sectorSize : kSectorSizes) {
        Result<std::optional<PartitionTable>> gpt = ReadGpt(disk, first, sectorSize);
        if (!gpt) {
            if (!damage) damage = gpt.error();
            continue;
        }
        if (*gpt) return gpt;
    }
    if (damage) return *damage;
    return std::optional<PartitionTable>();
}

}  // namespace brevinor
