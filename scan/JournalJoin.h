// The listing's rows joined to what the change journal saw deleted (scan/JournalTrail.h):
// each row passes through Add and goes on with its deletion time; a row whose folder path
// stopped at a folder the journal saw deleted, or whose folders may have been renamed
// since its deletion, waits for the live folders to rebuild the path as it was then; last, AddJournalRows adds the deletions no row matched.
#pragma once

#include <functional>
#include <vector>

#include "scan/FoundFile.h"
#include "scan/JournalTrail.h"
#include "scan/PathTable.h"

namespace brevinor {

class JournalJoin {
public:
    using OnRow = std::function<void(const FoundFile&)>;
    JournalJoin(JournalTrail& trail, OnRow onRow) : trail_(trail), onRow_(std::move(onRow)) {}

    void Add(const FoundFile& row);
    // The live folders, once the MFT walk has ended (may be null): the rows held back go on.
    void SetLiveFolders(const PathTable* folders);
    // The rows still held back (a walk that was stopped gives no live folders), then one
    // journal row for each deletion no row matched.
    void AddJournalRows();

private:
    JournalTrail& trail_;
    OnRow onRow_;
    const PathTable* folders_ = nullptr;
    bool foldersKnown_ = false;
    std::vector<FoundFile> waiting_;
    FoundFile row_;  // reused: one copy per row, no allocation once its strings have grown
};

}  // namespace brevinor
