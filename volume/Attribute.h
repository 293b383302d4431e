// One attribute of an MFT file record, and the one walk over a record's attributes.
//
// The walk starts at a record's first attribute and steps by each attribute's length. It
// ends at the end marker (0xFFFFFFFF), or at damage: a header that does not fit in the
// record, a length below the common header's 16 bytes, or a length that would not move
// forward. Since every step moves at least 16 bytes, a walk takes at most record size / 16
// steps, and a damaged list can never cycle. An attribute whose length runs past the
// record's end is cut to what the record holds; the views below check their own fields
// against that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/Bytes.h"
#include "common/Error.h"
#include "volume/RecordLayout.h"

namespace brevinor {

// The common header of one attribute, over its bytes (as many as its length field says,
// cut at the record's end).
class Attribute {
public:
    Attribute(ByteView bytes, std::size_t offsetInRecord) : bytes_(bytes), offset_(offsetInRecord) {}

    ByteView Bytes() const { return bytes_; }
    std::size_t OffsetInRecord() const { return offset_; }
    std::uint32_t Type() const { return ReadU32(bytes_, layout::kAttrType); }
    std::uint32_t LengthField() const { return ReadU32(bytes_, layout::kAttrLength); }
    std::uint8_t NonResidentFlag() const { return ReadU8(bytes_, layout::kAttrNonResident); }
    std::uint16_t Flags() const { return ReadU16(bytes_, layout::kAttrFlags); }
    std::uint16_t Id() const { return ReadU16(bytes_, layout::kAttrId); }
    bool IsCompressed() const { return (Flags() & layout::kAttrFlagCompressed) != 0; }
    bool IsEncrypted() const { return (Flags() & layout::kAttrFlagEncrypted) != 0; }
    bool IsSparse() const { return (Flags() & layout::kAttrFlagSparse) != 0; }

    // The attribute's name as UTF-16LE, cut to the attribute; empty when unnamed.
    ByteView NameUtf16() const;
    bool IsNamed() const { return ReadU8(bytes_, layout::kAttrNameLength) != 0; }

    // A resident attribute's value: from the value offset, as long as the value length
    // says, cut to the attribute. ResidentValueFits tells whether it had to be cut.
    ByteView ResidentValue() const;
    bool ResidentValueFits() const;

private:
    ByteView bytes_;
    std::size_t offset_;
};

// Walks the attributes of a record's bytes from start.
class AttributeWalk {
public:
    AttributeWalk(ByteView record, std::size_t start) : record_(record), position_(start) {}

    // The next attribute, or nothing at the end marker or at damage (then Damage() says
    // what and where). After nothing, every later call gives nothing. Inline, since every
    // attribute of every scanned record comes through here; damage is handled out of line.
    std::optional<Attribute> Next() {
        using namespace layout;
        if (done_) return std::nullopt;
        const std::size_t at = position_;
        if (!FieldFits(record_, at, 8)) return StopShort();
        if (ReadU32(record_, at + kAttrType) == kTypeEnd) {
            done_ = true;
            return std::nullopt;
        }
        const std::uint32_t length = ReadU32(record_, at + kAttrLength);
        if (length < kAttrCommonHeaderSize) return StopAtLength(length);
        // The next position; past the record's end the next call stops with damage unless
        // the record ended exactly there.
        const std::size_t left = record_.size() - at;
        position_ = length > left ? record_.size() : at + length;
        return Attribute(record_.subspan(at, length < left ? length : left), at);
    }
    const std::optional<Error>& Damage() const { return damage_; }

private:
    // Fewer than 8 bytes left at the position: the end marker, or damage.
    std::optional<Attribute> StopShort();
    // A length below the common header's.
    std::optional<Attribute> StopAtLength(std::uint32_t length);
    void Stop(const char* what, std::string expected, std::string found);

    ByteView record_;
    std::size_t position_;
    bool done_ = false;
    std::optional<Error> damage_;
};

// Where a record's walk starts: its first-attribute offset when it begins with "FILE",
// else 0 (bytes that hold attributes only).
std::size_t FirstAttributeOffset(ByteView record);

// The first attribute of the wanted type, as a view into the record, found with the walk
// above; empty when there is none. With skipDosNames and type 0x30, file names of the DOS
// namespace (and namespaces above 3) are passed over.
ByteView FindAttribute(ByteView record, std::uint32_t typeCode, bool skipDosNames);

// The same attribute as a copy of its bytes.
TDynamicCharArray FindAttributeByType(ByteView record, std::uint32_t typeCode, bool skipDosNames);

}  // namespace brevinor
