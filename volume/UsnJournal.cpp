/*
 * Walks the $J stream's records one at a time and turns those of versions 2 and 3 into UsnRecord
 * values. UsnRecordWalk keeps its place in position_. Next loops until it has a record to return,
 * stepping over zeros, version 4 records and damaged pages. NextPage measures pages from base_, so
 * a stretch read mid-stream keeps the stream's own 4 KiB pages. ParseUsnRecordAtStart reuses the
 * walk on a single record, and UsnReasonsText turns a reason field into text.
 */
#include "volume/UsnJournal.h"

#include "common/TextFormat.h"
#include "common/FieldError.h"

namespace brevinor {
namespace {

// Field offsets of the two versions that name a file.
struct Layout {
    std::size_t file, parent, referenceBytes, usn, time, reasons, attributes, nameLength, nameOffset, fixedSize;
};
constexpr Layout kVersion2{8, 16, 8, 24, 32, 40, 52, 56, 58, 60};
// Version 3's 16-byte references push every field after the parent reference 16 bytes further than
// in version 2, fixedSize included.
constexpr Layout kVersion3{8, 24, 16, 40, 48, 56, 68, 72, 74, 76};
// Version 4: a header of 64 bytes, then 16-byte extents; no name, no time.
constexpr std::size_t kVersion4FixedSize = 64;


}  // namespace

// The first byte of the page after the one at holds (pages count from the stream's start).
std::size_t UsnRecordWalk::NextPage(std::size_t at) const {
    // Example: with base_ 4000 and at 100 the stream offset is 4100, 4 bytes into its page, so the
    // result is 4192, which is stream offset 8192. An at on a page start gives the next page, not
    // itself.
    return at + (usn::kPageSize - (base_ + at) % usn::kPageSize);
}

void UsnRecordWalk::SkipDamagedPage(DamageSink* damage, std::size_t at, std::string what, std::string found) {
    ++damagedPages_;
    if (damage) damage->Damage(FieldError(base_ + at, std::string(kUsnDamageMessage) + ": " + what, "", std::move(found)));
    // Jumping to the next page means a page gives at most one damage report.
    position_ = NextPage(at);
}

std::optional<UsnRecord> UsnRecordWalk::Next(DamageSink* damage) {
    // Eight bytes are needed to read both the length and the version; a shorter tail ends the
    // walk.
    while (position_ + 8 <= bytes_.size()) {
        const std::size_t at = position_;
        const std::uint32_t length = ReadU32(bytes_, at);
        if (length == 0) {
            // Zeros to the page's end, or a sparse stretch.
            position_ = NextPage(at);
            continue;
        }
        const std::size_t pageLeft = NextPage(at) - at;
        // The length must be a whole number of 8-byte units, and it must end within its page and
        // within the bytes held.
        if (length % 8 != 0 || length < 8 || length > pageLeft || length > bytes_.size() - at) {
            SkipDamagedPage(damage, at, "length", std::to_string(length));
            continue;
        }
        const ByteView record = bytes_.subspan(at, length);
        const std::uint16_t version = ReadU16(record, 4);
        if (version == 4) {
            if (length < kVersion4FixedSize) {
                SkipDamagedPage(damage, at, "length", std::to_string(length));
                continue;
            }
            position_ = at + length;
            continue;
        }
        if (version != 2 && version != 3) {
            SkipDamagedPage(damage, at, "version", std::to_string(version));
            continue;
        }
        const Layout& l = version == 2 ? kVersion2 : kVersion3;
        // The name fields are read only when the record reaches past them, so a short record is
        // rejected below without reading beyond its end.
        const std::uint16_t nameLength = length >= l.fixedSize ? ReadU16(record, l.nameLength) : 0;
        const std::uint16_t nameOffset = length >= l.fixedSize ? ReadU16(record, l.nameOffset) : 0;
        // The name must start after the fixed fields, be whole UTF-16 units and end inside the
        // record.
        if (length < l.fixedSize || nameOffset < l.fixedSize || nameLength % 2 != 0 ||
            std::size_t{nameOffset} + nameLength > length) {
            SkipDamagedPage(damage, at, "name", std::to_string(nameOffset) + "+" + std::to_string(nameLength));
            continue;
        }
        UsnRecord out;
        out.majorVersion = version;
        // A version 3 reference is 128 bits; on NTFS its low 64 bits are the file reference.
        out.file = FileReference::FromRaw(ReadU64(record, l.file));
        out.parent = FileReference::FromRaw(ReadU64(record, l.parent));
        out.usn = ReadI64(record, l.usn);
        out.time = ReadU64(record, l.time);
        out.reasons = ReadU32(record, l.reasons);
        out.attributes = ReadU32(record, l.attributes);
        // Tested only after reasons and attributes are set, since IsDeletion and
        // IsFolderRenameOldName read them; a name skipped here stays empty.
        if (!deletionNamesOnly_ || out.IsDeletion() || out.IsFolderRenameOldName()) out.name = Utf16LeToUtf8(record.subspan(nameOffset, nameLength));
        out.streamOffset = base_ + at;
        position_ = at + length;
        return out;
    }
    return std::nullopt;
}

std::optional<UsnRecord> ParseUsnRecordAtStart(ByteView bytes) {
    if (bytes.size() < 8) return std::nullopt;
    const std::uint32_t length = ReadU32(bytes, 0);
    // Rejects a length past the bytes or over a page, since such a record could never pass as a
    // whole one.
    if (length == 0 || length > bytes.size() || length > usn::kPageSize) return std::nullopt;
    UsnRecordWalk walk(bytes.first(length), 0);
    std::optional<UsnRecord> record = walk.Next(nullptr);
    // The walk covers only this record's length. So a version 4 record, or damage, at the start
    // gives nothing here rather than a record further on.
    if (!record || record->streamOffset != 0 || walk.DamagedPages() != 0) return std::nullopt;
    return record;
}

std::string UsnReasonsText(std::uint32_t reasons) {
    static constexpr struct {
        std::uint32_t bit;
        const char* name;
    } kNames[] = {
        {0x00000001, "DATA_OVERWRITE"},       {0x00000002, "DATA_EXTEND"},
        {0x00000004, "DATA_TRUNCATION"},      {0x00000010, "NAMED_DATA_OVERWRITE"},
        {0x00000020, "NAMED_DATA_EXTEND"},    {0x00000040, "NAMED_DATA_TRUNCATION"},
        {0x00000100, "FILE_CREATE"},          {0x00000200, "FILE_DELETE"},
        {0x00000400, "EA_CHANGE"},            {0x00000800, "SECURITY_CHANGE"},
        {0x00001000, "RENAME_OLD_NAME"},      {0x00002000, "RENAME_NEW_NAME"},
        {0x00004000, "INDEXABLE_CHANGE"},     {0x00008000, "BASIC_INFO_CHANGE"},
        {0x00010000, "HARD_LINK_CHANGE"},     {0x00020000, "COMPRESSION_CHANGE"},
        {0x00040000, "ENCRYPTION_CHANGE"},    {0x00080000, "OBJECT_ID_CHANGE"},
        {0x00100000, "REPARSE_POINT_CHANGE"}, {0x00200000, "STREAM_CHANGE"},
        {0x00400000, "TRANSACTED_CHANGE"},    {0x00800000, "INTEGRITY_CHANGE"},
        {0x80000000, "CLOSE"},
    };
    std::string out;
    std::uint32_t known = 0;
    for (const auto& n : kNames) {
        // Every table bit joins known whether or not it is set, so only bits outside the table
        // reach the hex part.
        known |= n.bit;
        if ((reasons & n.bit) == 0) continue;
        if (!out.empty()) out += '|';
        out += n.name;
    }
    if ((reasons & ~known) != 0) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string hex = "0x";
        // Unknown bits print as eight hex digits after the names: 0x80000008 gives
        // "CLOSE|0x00000008", and 0 gives an empty text.
        for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(reasons & ~known) >> shift & 0xF];
        if (!out.empty()) out += '|';
        out += hex;
    }
    return out;
}

}  // namespace brevinor
