// Every attribute of one file: those of its base record and, through its $ATTRIBUTE_LIST,
// those that sit in extension records.
//
// An extension record is trusted only when it still belongs to the file: its base
// reference names the base record, and both sequence numbers agree with the list entry
// (or have moved on by one, as freeing a record does). An extension record that was
// reused by another file, or cannot be read, is left out and named in problems; the
// attributes it would have held are then missing, never taken from the other file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "platform/Volume.h"
#include "volume/Attribute.h"
#include "volume/MftRecordReader.h"

namespace brevinor {

struct FileAttributes {
    // The records the views point into: the base record first. Owned here, so the views
    // stay valid as long as this object lives (it may be moved).
    std::vector<std::unique_ptr<TDynamicCharArray>> records;
    std::vector<Attribute> attributes;
    bool hasAttributeList = false;
    std::vector<std::string> problems;  // extension records left out, and why
};

// The problem named when the file has an attribute list but no reader was given.
inline constexpr std::string_view kListRecordsNotRead = "the file's attribute list names records that were not read";

// Gathers the attributes of the file whose fixed-up base record is baseRecord (record
// baseNumber). reader may be null: the base record's own attributes are then all there is
// (and a list, if present, is named in problems). clusterSize is needed to read a
// non-resident attribute list.
FileAttributes GatherFileAttributes(ByteView baseRecord, std::uint64_t baseNumber, const MftRecordReader* reader,
                                    VolumeReader& volume, std::uint32_t clusterSize);

}  // namespace brevinor
