// MBR and GPT partition tables read from the disk's bytes with no library, for the builds
// that have no libblkid (Windows). It reads what libblkid reads, the way libblkid reads
// it, so both builds list a disk's partitions alike (same numbers, offsets, sizes, types
// and GPT names):
//  - MBR: sector 0 with 0x55AA; primary entries numbered 1 to 4 (an empty entry keeps
//    its number), the logical partitions of each extended partition (0x05, 0x0F, 0x85)
//    from 5 on, following the chain of extended boot records; a boot indicator other
//    than 0 or 0x80, a FAT boot sector or a protective entry (0xEE) means no MBR.
//  - GPT: a protective MBR, then the header at sector 1 (or the backup at the last
//    sector when the first fails its checks), its entry array checked by its CRC;
//    entries numbered from 1 in array order, unused ones and those outside the usable
//    area keeping their number.
// Sector sizes 512 and then 4096 are tried. File systems are not probed here.
//
// A damaged table is an error that says where and what: an extended chain that loops
// back on itself or never ends, a GPT whose headers or entry array fail their CRC. A
// partition that reaches past the end of the disk is listed with pastEnd set, as
// libblkid lists it; a link of the extended chain past the end ends the chain.
#pragma once

#include <optional>

#include "common/Error.h"
#include "platform/PartitionTable.h"
#include "platform/Volume.h"

namespace brevinor {

// The disk's table (none when the disk has no MBR or GPT), or what is wrong with it.
Result<std::optional<PartitionTable>> ReadPartitionEntries(VolumeReader& disk);

// The IEEE CRC-32 GPT headers and entry arrays are checked with.
std::uint32_t Crc32(ByteView bytes);

}  // namespace brevinor
