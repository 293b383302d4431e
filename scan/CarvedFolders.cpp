#include "scan/CarvedFolders.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "common/FolderPathText.h"
#include "common/TextFormat.h"
#include "volume/FileName.h"
#include "volume/FileRecord.h"
#include "volume/RecordLayout.h"

namespace brevinor {
namespace {

// A chain longer than this is a loop among damaged records.
constexpr std::size_t kMaxDepth = 4096;

// Whether a folder is in the chain already: the path closes a loop there (damage, or
// entries of two ages), and ends with the folders before it.
template <typename Chain, typename Folder>
bool Seen(const Chain& chain, const Folder* folder) {
    return std::find(chain.begin(), chain.end(), folder) != chain.end();
}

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
        folder.nameBytes = static_cast<std::uint16_t>(std::min<std::size_t>(names_.size() - folder.nameOffset, UINT16_MAX));
        folder.inUse = record->InUse();
        folders_.emplace(key, folder);
        return;
    }
}

std::uint32_t CarvedFolders::AddName(const std::string& name) {
    const auto offset = static_cast<std::uint32_t>(names_.size());
    names_ += name;
    return offset;
}

void CarvedFolders::NoteIndexEntry(const IndexEntry& entry, EntryOrigin origin) {
    auto& indexed = origin == EntryOrigin::FreeSpace ? indexed_ : liveIndexed_;
    if (!entry.IsFolder() || !entry.referenceKnown || entry.name.empty()) return;
    // A folder never holds itself: such an entry is damage (the root's "." is the root,
    // always known).
    if (entry.file.record == entry.parent.record) return;
    IndexedFolder candidate;
    candidate.mftChangeTime = entry.mftChangeTime;
    candidate.inSlack = entry.inSlack;
    candidate.dosName = entry.nameSpace == layout::kNamespaceDos;
    const std::uint64_t key = Key(entry.file.record, entry.file.sequence);
    if (const auto kept = indexed.find(key); kept != indexed.end()) {
        const IndexedFolder& k = kept->second;
        // The ranking: a live entry of its block, a long name, the later change.
        const auto rank = [](const IndexedFolder& f) { return std::make_tuple(!f.inSlack, !f.dosName, f.mftChangeTime); };
        if (rank(candidate) <= rank(k)) return;
    }
    candidate.folder.parentRaw = (static_cast<std::uint64_t>(entry.parent.sequence) << 48) | entry.parent.record;
    candidate.folder.nameOffset = AddName(entry.name);
    candidate.folder.nameBytes = static_cast<std::uint16_t>(std::min<std::size_t>(entry.name.size(), UINT16_MAX));
    indexed[key] = candidate;
}

const CarvedFolders::Folder* CarvedFolders::FindIndexed(const std::unordered_map<std::uint64_t, IndexedFolder>& in,
                                                        FileReference reference) {
    const auto it = in.find(Key(reference.record, reference.sequence));
    return it == in.end() ? nullptr : &it->second.folder;
}

const CarvedFolders::Folder* CarvedFolders::Find(FileReference reference) const {
    if (const auto it = folders_.find(Key(reference.record, reference.sequence)); it != folders_.end()) return &it->second;
    // A folder deleted since the reference was made: freeing its record raised the number.
    const auto next = folders_.find(Key(reference.record, static_cast<std::uint16_t>(reference.sequence + 1)));
    if (next != folders_.end() && !next->second.inUse) return &next->second;
    return nullptr;
}

bool CarvedFolders::AppendFolderPath(FileReference parent, const PathTable* live, bool fromFormerMft, std::string& out) const {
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
            if (Seen(chain, folder)) break;
            chain.push_back(folder);
            at = FileReference::FromRaw(folder->parentRaw);
            continue;
        }
        if (live != nullptr && !fromFormerMft) {
            std::string livePath;
            if (live->AppendFolderPath(at, livePath)) {
                base = livePath == std::string(1, kFolderSeparator) ? "" : livePath;
                complete = true;
                break;
            }
        }
        const Folder* folder = FindIndexed(indexed_, at);
        if (folder == nullptr && !fromFormerMft) folder = FindIndexed(liveIndexed_, at);
        if (folder != nullptr) {
            if (Seen(chain, folder)) break;
            chain.push_back(folder);
            at = FileReference::FromRaw(folder->parentRaw);
            continue;
        }
        break;
    }
    // Not followed to the root: a reference nothing names, a loop, or too deep.
    std::string path = complete ? base : std::string(kUnknownFolderMarker);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += kFolderSeparator;
        path.append(names_, (*it)->nameOffset, (*it)->nameBytes);
    }
    if (path.empty()) path += kFolderSeparator;  // the root itself
    out += path;
    return complete;
}

}  // namespace brevinor
