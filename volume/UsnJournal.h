// The change journal's records: the bytes of $Extend\$UsnJrnl's $J stream, walked record
// by record.
//
// Each record starts on an 8-byte boundary with its length (u32) and its major version
// (u16 at 4). Versions 2 and 3 carry the file's and its parent's references (64-bit in
// version 2, 128-bit in version 3, whose low 64 bits are the NTFS reference), the
// record's USN, a time, the reasons, the attributes and the name; version 4 (range
// tracking) names no file and is stepped over. Windows never lets a record cross a
// 4 KiB page: the rest of a page too short for the next record is zeros, and the walk
// goes on at the next page. A record whose length or fields do not fit is damage: the
// rest of its page is passed over, counted, and the walk goes on at the next page.
//
// Nothing here reads outside the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/Bytes.h"
#include "common/Error.h"
#include "volume/FileReference.h"

namespace brevinor {

namespace usn {
inline constexpr std::size_t kPageSize = 4096;
// Reasons (the bits of a record's reason field) the scan reads.
inline constexpr std::uint32_t kReasonFileCreate = 0x00000100;
inline constexpr std::uint32_t kReasonFileDelete = 0x00000200;
inline constexpr std::uint32_t kReasonRenameOldName = 0x00001000;
inline constexpr std::uint32_t kReasonRenameNewName = 0x00002000;
inline constexpr std::uint32_t kReasonClose = 0x80000000;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
}  // namespace usn

// One journal record that names a file (version 2 or 3).
struct UsnRecord {
    std::uint16_t majorVersion = 0;
    FileReference file;
    FileReference parent;
    std::int64_t usn = 0;
    std::uint64_t time = 0;  // raw NTFS time stamp
    std::uint32_t reasons = 0;
    std::uint32_t attributes = 0;
    std::string name;              // UTF-8
    std::uint64_t streamOffset = 0;  // where the record starts in the $J stream

    bool IsFolder() const { return (attributes & usn::kAttributeDirectory) != 0; }
    // The record Windows writes when the last handle of a deleted file closes.
    bool IsDeletion() const { return (reasons & usn::kReasonFileDelete) != 0 && (reasons & usn::kReasonClose) != 0; }
    // The record of a folder's name before a rename (its new name comes in the next one).
    bool IsFolderRenameOldName() const {
        return IsFolder() && (reasons & usn::kReasonRenameOldName) != 0 && (reasons & usn::kReasonRenameNewName) == 0;
    }
};

// Walks the records of a stretch of the $J stream that starts on an 8-byte boundary
// (streamOffset: its position in the stream, for the pages, the records' offsets and the
// damage's).
class UsnRecordWalk {
public:
    UsnRecordWalk(ByteView bytes, std::uint64_t streamOffset) : bytes_(bytes), base_(streamOffset) {}

    // The next record that names a file; nothing at the end of the bytes. Damage met on
    // the way is given to damage (may be null) and the walk goes on at the next page.
    std::optional<UsnRecord> Next(DamageSink* damage);

    std::uint64_t DamagedPages() const { return damagedPages_; }

    // Leave the name empty in every record that is not a deletion or a folder's old name: a
    // pass that keeps only those spends most of its time converting names otherwise.
    void NameDeletionsOnly() { deletionNamesOnly_ = true; }

private:
    std::size_t NextPage(std::size_t at) const;
    void SkipDamagedPage(DamageSink* damage, std::size_t at, std::string what, std::string found);

    ByteView bytes_;
    std::uint64_t base_;
    std::size_t position_ = 0;
    std::uint64_t damagedPages_ = 0;
    bool deletionNamesOnly_ = false;
};

// The reasons' names joined by "|", as Windows' headers spell them without their
// USN_REASON_ prefix ("FILE_CREATE|CLOSE"); an unknown bit as its hex value.
std::string UsnReasonsText(std::uint32_t reasons);

// The record that starts at the first byte of bytes, when those bytes pass as a whole
// version 2 or 3 record (a journal row's location, read back).
std::optional<UsnRecord> ParseUsnRecordAtStart(ByteView bytes);

// The damage of a record that does not fit: what the walk's errors say.
inline constexpr const char* kUsnDamageMessage = "change journal record";

}  // namespace brevinor
