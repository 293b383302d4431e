// The folders of a volume as the scan meets them, and the folder path of each listed file.
//
// The scan notes every record it reads; the table keeps the directories among them (in
// use or deleted): record number, sequence number, whether in use, the parent reference
// of its $FILE_NAME and its name, in one name arena. Files are not kept, so the table
// grows with the folders, not with the MFT. Once every record is noted, Finish checks each
// folder's link to its parent once; then FolderPath walks from a file's parent reference
// up to the root (record 5).
//
// While records are still being noted, AppendFolderPathEarly gives the same path already
// when every record it passes through has been noted, so a scan can hand most files on at
// once and keep only those whose folders lie in later records.
//
// A parent reference is followed only when the record it names is a directory whose
// sequence number matches the reference, or has moved on by exactly one and the directory
// is itself deleted (freeing a record raises its sequence number). A reference to a
// record that is no directory now, was reused, could not be read, or closes a loop ends
// the path: the folders below that point are shown after the marker "?", so a path is
// never completed with a wrong folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "common/FolderPathText.h"
#include "volume/FileReference.h"

namespace brevinor {

class PathTable {
public:
    static constexpr std::uint64_t kRootRecord = 5;

    // Notes one fixed-up record. Records must be noted in ascending order of their
    // numbers, each at most once; a record that is not a directory's base record, or
    // that has no $FILE_NAME, is passed over.
    void Note(std::uint64_t recordNumber, ByteView fixedUpRecord);

    // Checks every folder's parent link once, after the last Note.
    void Finish();

    // Before Finish, when every record up to lastNoted has been noted: what
    // AppendFolderPath will give, appended to out, with whether it reaches the root. Nothing
    // (out unchanged) when the walk needs a record above lastNoted (waitFor is then the
    // first such record) or runs longer than kMaxEarlyDepth folders, as a loop does
    // (waitFor is then UINT64_MAX: the path waits for Finish).
    static constexpr std::size_t kMaxEarlyDepth = 16384;
    std::optional<bool> AppendFolderPathEarly(FileReference parent, std::uint64_t lastNoted, std::string& out,
                                              std::uint64_t& waitFor) const;

    // The folder path of a file whose $FILE_NAME names parent, appended to out:
    // "\" for the root, "\Documents\Projects", or "?\Projects" ("?" alone when the parent
    // itself cannot be trusted). Returns true when the path reaches the root.
    bool AppendFolderPath(FileReference parent, std::string& out) const;

    std::size_t FolderCount() const { return folders_.size(); }

    // One step of the walk AppendFolderPath takes: the name and parent reference of the
    // folder reference is followed to; nothing for the root or a reference not followed.
    struct FolderLink {
        FileReference parent;
        std::string_view name;
    };
    std::optional<FolderLink> LinkOf(FileReference reference) const;

private:
    static constexpr std::uint32_t kParentIsRoot = 0xFFFFFFFFu;
    static constexpr std::uint32_t kParentUnknown = 0xFFFFFFFEu;

    struct Folder {
        std::uint64_t record = 0;
        FileReference parent;
        std::uint32_t nameOffset = 0;  // in names_, UTF-8
        std::uint32_t nameBytes = 0;
        std::uint32_t up = kParentUnknown;  // after Finish: the parent's index, or one of the two above
        std::uint16_t sequence = 0;
        bool inUse = false;
    };

    // The index of the folder that reference may be followed to, or kParentIsRoot, or
    // kParentUnknown.
    std::uint32_t Follow(FileReference reference) const;

    std::vector<Folder> folders_;  // ascending record numbers
    std::string names_;
    bool rootSeen_ = false;
    std::uint16_t rootSequence_ = 0;
};

}  // namespace brevinor
