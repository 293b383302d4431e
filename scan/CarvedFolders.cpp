#include "scan/CarvedFolders.h"

#include <optional>
#include <vector>

#include "common/FolderPathText.h"
#include "common/TextFormat.h"
#include "volume/FileName.h"
#include "volume/FileRecord.h"

namespace brevinor {
namespace {

// A chain longer than this is a loop among damaged records.
constexpr std::size_t kMaxDepth = 4096;

}  // namespace

void CarvedFolders::Note(std::uint64_t recordNumber, ByteView fixedUpRecord) {
    const std::optional<FileRecord> record = FileRecord::From(fixedUpRecord);
    if (!record || !record->IsDirectory() || !record->IsBaseRecord()) return;
    const std::uint64_t key = Key(recordNumber, record->SequenceNumber());
    if (folders_.contains(key)) return;
    AttributeWalk walk = record->Attributes();
    while (const std::optional<Attribute> a = walk.Next()) {
        if (a->Type() != layout::kTypeFileName || !FileName::IsWin32OrPosix(*a)) continue;
        const std::optional<FileName> name = FileName::From(*a);
        if (!name) continue;
        Folder folder;
        folder.parentRaw = (static_cast<std::uint64_t>(name->Parent().sequence) << 48) | name->Parent().record;
        folder.nameOffset = static_cast<std::uint32_t>(names_.size());
        AppendUtf16LeAsUtf8(names_, name->NameUtf16());
        folder.nameBytes = static_cast<std::uint16_t>(names_.size() - folder.nameOffset);
        folder.inUse = record->InUse();
        folders_.emplace(key, folder);
        return;
    }
}

const CarvedFolders::Folder* CarvedFolders::Find(FileReference reference) const {
    if (const auto it = folders_.find(Key(reference.record, reference.sequence)); it != folders_.end()) return &it->second;
    // A folder deleted since the reference was made: freeing its record raised the number.
    const auto next = folders_.find(Key(reference.record, static_cast<std::uint16_t>(reference.sequence + 1)));
    if (next != folders_.end() && !next->second.inUse) return &next->second;
    return nullptr;
}

bool CarvedFolders::AppendFolderPath(FileReference parent, const PathTable* live, bool fileInUse, std::string& out) const {
    std::vector<const Folder*> chain;
    std::string base;
    bool complete = false;
    FileReference at = parent;
    while (chain.size() < kMaxDepth) {
        if (at.record == PathTable::kRootRecord) {
            complete = true;
            break;
        }
        if (const Folder* folder = Find(at)) {
            chain.push_back(folder);
            at = FileReference::FromRaw(folder->parentRaw);
            continue;
        }
        if (live != nullptr && !fileInUse) {
            std::string livePath;
            if (live->AppendFolderPath(at, livePath)) {
                base = livePath == std::string(1, kFolderSeparator) ? "" : livePath;
                complete = true;
                break;
            }
        }
        base = kUnknownFolderMarker;
        break;
    }
    if (!complete && base.empty()) base = kUnknownFolderMarker;  // a loop
    std::string path = base;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += kFolderSeparator;
        path.append(names_, (*it)->nameOffset, (*it)->nameBytes);
    }
    if (path.empty()) path += kFolderSeparator;  // the root itself
    out += path;
    return complete;
}

}  // namespace brevinor
