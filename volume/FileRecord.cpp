#include "volume/FileRecord.h"

#include <cstring>
#include <string>

namespace brevinor {

std::optional<FileRecord> FileRecord::From(ByteView bytes, Error* error, std::uint64_t recordNumber) {
    using namespace layout;
    const auto fail = [&](std::size_t offset, const char* what, std::string expected, std::string found) {
        if (error != nullptr) *error = Error{what, offset, std::move(expected), std::move(found), recordNumber};
        return std::nullopt;
    };
    if (!FieldFits(bytes, kRecordSignature, 4) || std::memcmp(bytes.data(), "FILE", 4) != 0) {
        return fail(kRecordSignature, "signature", "FILE", "other bytes");
    }
    if (bytes.size() < kRecordHeaderSize) {
        return fail(0, "record size", "at least " + std::to_string(kRecordHeaderSize), std::to_string(bytes.size()));
    }
    const std::size_t first = ReadU16(bytes, kRecordFirstAttributeOffset);
    if (first < kRecordHeaderSize || first >= bytes.size()) {
        return fail(kRecordFirstAttributeOffset, "first attribute offset",
                    std::to_string(kRecordHeaderSize) + " to " + std::to_string(bytes.size() - 1), std::to_string(first));
    }
    return FileRecord(bytes);
}

}  // namespace brevinor
