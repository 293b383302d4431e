/*
 * Passes each row on at once, annotated by the journal trail, or holds it until SetLiveFolders
 * when its folder path may need rebuilding from the live folders; AddJournalRows ends the listing.
 */
#include "scan/JournalJoin.h"

namespace brevinor {

void JournalJoin::Add(const FoundFile& row) {
    if (!foldersKnown_ && ((!row.folderComplete && trail_.KnowsFolder(row.parent)) || trail_.MayRenameFolderOf(row))) {
        waiting_.push_back(row);
        return;
    }
    row_ = row;
    trail_.Annotate(row_, folders_);
    onRow_(row_);
}

void JournalJoin::SetLiveFolders(const PathTable* folders) {
    folders_ = folders;
    foldersKnown_ = true;
    // Moved out, then cleared, because a moved-from vector is only left valid, not surely empty.
    std::vector<FoundFile> waiting = std::move(waiting_);
    waiting_.clear();
    for (FoundFile& row : waiting) {
        trail_.Annotate(row, folders_);
        onRow_(row);
    }
}

void JournalJoin::AddJournalRows() {
    if (!foldersKnown_) SetLiveFolders(nullptr);
    trail_.ForEachUnlisted(folders_, onRow_);
}

}  // namespace brevinor
