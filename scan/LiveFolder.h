// A live folder's entries and a small file's data, read through the MFT: how the scan
// finds $Extend\$UsnJrnl and the recycle bins' own files.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/Bytes.h"
#include "platform/Volume.h"
#include "volume/BootSector.h"
#include "volume/IndexRecord.h"
#include "volume/MftRecordReader.h"

namespace brevinor {

// The live entries of folder record recordNumber ($INDEX_ROOT and the blocks of its
// $INDEX_ALLOCATION; DOS-only names left out), or nothing when the record is no folder in
// use or cannot be read. An index larger than maxIndexBytes is read only that far.
std::optional<std::vector<IndexEntry>> ReadLiveFolderEntries(VolumeReader& volume, const VolumeGeometry& geometry,
                                                             const MftRecordReader& records, std::uint64_t recordNumber,
                                                             std::uint64_t maxIndexBytes = std::uint64_t{16} << 20);

// The unnamed data of record recordNumber (in use or not), when it is at most maxBytes
// long, not compressed or encrypted, and its clusters can be read; nothing otherwise.
std::optional<TDynamicCharArray> ReadSmallFileData(VolumeReader& volume, const VolumeGeometry& geometry,
                                                   const MftRecordReader& records, std::uint64_t recordNumber,
                                                   std::size_t maxBytes);
// The same from a record's fixed-up bytes (one carved from outside the live MFT).
std::optional<TDynamicCharArray> ReadSmallFileData(VolumeReader& volume, const VolumeGeometry& geometry,
                                                   ByteView fixedUpRecord, std::size_t maxBytes);

}  // namespace brevinor
