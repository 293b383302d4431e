#include "scan/PathTable.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "common/TextFormat.h"
#include "volume/FileName.h"
#include "volume/FileRecord.h"

namespace brevinor {
namespace {

// The sequence number a record gets when it is freed: one up, never 0.
std::uint16_t NextSequence(std::uint16_t sequence) {
    const auto next = static_cast<std::uint16_t>(sequence + 1);
    return next == 0 ? 1 : next;
}

// The name a folder is shown under: its first POSIX or Win32 name, else its DOS name.
std::optional<FileName> FolderName(const FileRecord& record) {
    std::optional<FileName> fallback;
    AttributeWalk walk = record.Attributes();
    while (const auto a = walk.Next()) {
        if (a->Type() != layout::kTypeFileName) continue;
        const auto name = FileName::From(*a);
        if (!name) continue;
        if (FileName::IsWin32OrPosix(*a)) return name;
        if (!fallback) fallback = name;
    }
    return fallback;
}

}  // namespace

void PathTable::Note(std::uint64_t recordNumber, ByteView fixedUpRecord) {
    const auto record = FileRecord::From(fixedUpRecord);
    if (!record || !record->IsDirectory() || !record->IsBaseRecord()) return;
    if (recordNumber == kRootRecord) {
        rootSeen_ = true;
        rootSequence_ = record->SequenceNumber();
        return;
    }
    if (!folders_.empty() && folders_.back().record >= recordNumber) return;  // out of order: passed over
    const auto name = FolderName(*record);
    if (!name) return;
    const std::size_t offset = names_.size();
    AppendUtf16LeAsUtf8(names_, name->NameUtf16());
    if (names_.size() > std::numeric_limits<std::uint32_t>::max() ||
        folders_.size() >= kParentUnknown) {  // past what the compact fields hold: left unknown
        names_.resize(offset);
        return;
    }
    Folder folder;
    folder.record = recordNumber;
    folder.parent = name->Parent();
    folder.nameOffset = static_cast<std::uint32_t>(offset);
    folder.nameBytes = static_cast<std::uint32_t>(names_.size() - offset);
    folder.sequence = record->SequenceNumber();
    folder.inUse = record->InUse();
    folders_.push_back(folder);
}

std::uint32_t PathTable::Follow(FileReference reference) const {
    if (reference.record == kRootRecord) {
        return !rootSeen_ || reference.sequence == rootSequence_ ? kParentIsRoot : kParentUnknown;
    }
    const auto it = std::lower_bound(folders_.begin(), folders_.end(), reference.record,
                                     [](const Folder& f, std::uint64_t record) { return f.record < record; });
    if (it == folders_.end() || it->record != reference.record) return kParentUnknown;
    const bool matches = it->sequence == reference.sequence ||
                         (!it->inUse && it->sequence == NextSequence(reference.sequence));
    return matches ? static_cast<std::uint32_t>(it - folders_.begin()) : kParentUnknown;
}

std::optional<PathTable::FolderLink> PathTable::LinkOf(FileReference reference) const {
    const std::uint32_t index = Follow(reference);
    if (index == kParentIsRoot || index == kParentUnknown) return std::nullopt;
    const Folder& f = folders_[index];
    return FolderLink{f.parent, std::string_view(names_).substr(f.nameOffset, f.nameBytes)};
}

void PathTable::Finish() {
    for (Folder& f : folders_) f.up = Follow(f.parent);
    // The links now form chains that end at the root or at an unknown parent, or run into
    // a loop. Each loop is cut where a walk first comes back to a folder it passed, so
    // every later walk ends.
    enum : std::uint8_t { kNew = 0, kOnWalk = 1, kDone = 2 };
    std::vector<std::uint8_t> state(folders_.size(), kNew);
    std::vector<std::uint32_t> walk;
    for (std::uint32_t start = 0; start < folders_.size(); ++start) {
        if (state[start] != kNew) continue;
        walk.clear();
        std::uint32_t at = start;
        while (at < folders_.size() && state[at] == kNew) {
            state[at] = kOnWalk;
            walk.push_back(at);
            at = folders_[at].up;
        }
        if (at < folders_.size() && state[at] == kOnWalk) folders_[walk.back()].up = kParentUnknown;
        for (const std::uint32_t i : walk) state[i] = kDone;
    }
}

std::optional<bool> PathTable::AppendFolderPathEarly(FileReference parent, std::uint64_t lastNoted, std::string& out,
                                                     std::uint64_t& waitFor) const {
    // Measure the walk first: it may have to wait, and then out stays as it was.
    std::size_t length = 0;
    std::size_t steps = 0;
    bool complete = false;
    for (FileReference at = parent;;) {
        if (at.record > lastNoted && at.record != kRootRecord) {
            waitFor = at.record;
            return std::nullopt;
        }
        const std::uint32_t index = Follow(at);
        if (index == kParentIsRoot || index == kParentUnknown) {
            complete = index == kParentIsRoot;
            break;
        }
        if (++steps > kMaxEarlyDepth) {
            waitFor = UINT64_MAX;
            return std::nullopt;
        }
        length += 1 + folders_[index].nameBytes;
        at = folders_[index].parent;
    }
    if (steps == 0) {
        out += complete ? std::string_view(&kFolderSeparator, 1) : kUnknownFolderMarker;
        return complete;
    }
    const std::size_t start = out.size();
    const std::size_t prefix = complete ? 0 : kUnknownFolderMarker.size();
    out.resize(start + prefix + length);
    if (!complete) std::memcpy(out.data() + start, kUnknownFolderMarker.data(), prefix);
    std::size_t end = out.size();
    FileReference at = parent;
    for (std::size_t step = 0; step < steps; ++step) {
        const Folder& f = folders_[Follow(at)];
        end -= f.nameBytes;
        std::memcpy(out.data() + end, names_.data() + f.nameOffset, f.nameBytes);
        out[--end] = kFolderSeparator;
        at = f.parent;
    }
    return complete;
}

bool PathTable::AppendFolderPath(FileReference parent, std::string& out) const {
    const std::uint32_t first = Follow(parent);
    if (first == kParentIsRoot) {
        out += kFolderSeparator;
        return true;
    }
    if (first == kParentUnknown) {
        out += kUnknownFolderMarker;
        return false;
    }
    // Measure the walk, then write the names from the end backwards: no buffer per file.
    // The step bound only matters when Finish was not called (a loop not cut yet).
    std::size_t length = 0;
    std::size_t steps = 0;
    std::uint32_t at = first;
    for (; at < folders_.size() && steps <= folders_.size(); at = folders_[at].up, ++steps) {
        length += 1 + folders_[at].nameBytes;
    }
    const bool complete = at == kParentIsRoot;
    const std::size_t start = out.size();
    const std::size_t prefix = complete ? 0 : kUnknownFolderMarker.size();
    out.resize(start + prefix + length);
    if (!complete) std::memcpy(out.data() + start, kUnknownFolderMarker.data(), prefix);
    std::size_t end = out.size();
    at = first;
    for (std::size_t step = 0; step < steps; ++step, at = folders_[at].up) {
        const Folder& f = folders_[at];
        end -= f.nameBytes;
        std::memcpy(out.data() + end, names_.data() + f.nameOffset, f.nameBytes);
        out[--end] = kFolderSeparator;
    }
    return complete;
}

}  // namespace brevinor
