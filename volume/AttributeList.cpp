/*
 * Steps through an attribute list value entry by entry, each entry advancing the position by its
 * own length field. The first bad entry stops the walk for good and leaves its offset and reason
 * in damage_.
 */
#include "volume/AttributeList.h"

#include <string>

#include "volume/RecordLayout.h"

namespace brevinor {

std::optional<AttributeListEntry> AttributeListWalk::Next() {
    using namespace layout;
    if (done_ || position_ >= value_.size()) return std::nullopt;
    const auto stop = [&](const char* what, std::string expected, std::string found) {
        done_ = true;
        damage_ = Error{what, position_, std::move(expected), std::move(found)};
        return std::nullopt;
    };
    const std::size_t left = value_.size() - position_;
    const std::uint32_t type = ReadU32(value_, position_ + kListEntryType);
    // A zero or end-marker type needs only its 4 bytes to end the walk cleanly, even where a whole
    // entry would not fit.
    if (left >= 4 && (type == 0 || type == kTypeEnd)) {
        done_ = true;
        return std::nullopt;
    }
    const std::size_t length = ReadU16(value_, position_ + kListEntryLength);
    // Example: with 40 bytes left, a length of 48 stops with expected "26 to 40" and found "48".
    if (left < kListEntryMinSize || length < kListEntryMinSize || length > left) {
        return stop("attribute list entry length", "26 to " + std::to_string(left), std::to_string(length));
    }
    const ByteView entry = value_.subspan(position_, length);
    AttributeListEntry out;
    out.type = type;
    out.startingVcn = ReadU64(entry, kListEntryStartingVcn);
    out.segment = FileReference::FromRaw(ReadU64(entry, kListEntrySegment));
    out.id = ReadU16(entry, kListEntryId);
    const std::size_t nameUnits = ReadU8(entry, kListEntryNameLength);
    const std::size_t nameOffset = ReadU8(entry, kListEntryNameOffset);
    if (nameUnits != 0) {
        // The name offset is in bytes from the entry's start, the length in UTF-16 units, and the
        // whole name must lie inside the entry.
        if (!FieldFits(entry, nameOffset, 2 * nameUnits)) {
            return stop("attribute list entry name", "inside the entry",
                        "bytes " + std::to_string(nameOffset) + " to " + std::to_string(nameOffset + 2 * nameUnits));
        }
        out.nameUtf16 = entry.subspan(nameOffset, 2 * nameUnits);
    }
    position_ += length;
    return out;
}

}  // namespace brevinor
