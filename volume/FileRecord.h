// A fixed-up MFT file record: its header checked once, then read through named fields,
// and the walk over its attributes.
#pragma once

#include <cstdint>
#include <optional>

#include "common/Bytes.h"
#include "volume/Attribute.h"
#include "common/Error.h"
#include "volume/FileReference.h"
#include "volume/RecordLayout.h"

namespace brevinor {

class FileRecord {
public:
    // A view of bytes that were fixed up, or nothing (with the reason in error) when they
    // lack the "FILE" signature, are shorter than the header, or name a first attribute
    // inside the header or past the record's end. The bytes must outlive the view.
    static std::optional<FileRecord> From(ByteView bytes, Error* error = nullptr,
                                          std::uint64_t recordNumber = Error::kUnknown);

    ByteView Bytes() const { return bytes_; }
    std::uint16_t Flags() const { return ReadU16(bytes_, layout::kRecordFlags); }
    bool InUse() const { return (Flags() & 0x0001) != 0; }
    bool IsDirectory() const { return (Flags() & 0x0002) != 0; }
    // Neither in use nor a directory: a deleted file (the whole flags value is 0).
    bool IsDeletedFile() const { return Flags() == 0; }
    std::uint16_t SequenceNumber() const { return ReadU16(bytes_, layout::kRecordSequenceNumber); }
    // The base record this extension record belongs to; record 0 in a base record.
    FileReference BaseRecord() const { return FileReference::FromRaw(ReadU64(bytes_, layout::kRecordBaseReference)); }
    bool IsBaseRecord() const { return BaseRecord().record == 0; }

    AttributeWalk Attributes() const { return AttributeWalk(bytes_, ReadU16(bytes_, layout::kRecordFirstAttributeOffset)); }

private:
    explicit FileRecord(ByteView bytes) : bytes_(bytes) {}
    ByteView bytes_;
};

}  // namespace brevinor
