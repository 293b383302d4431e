// Every row a scan lists, from every source, in one chain: the change journal is read
// first (so rows get their deletion times as they come), then the live MFT is walked; with
// a deep scan the records carved from outside the live MFT and the files only folder
// indexes still name follow, all through the merged list (scan/MergedList.h); then the
// deletions only the journal knows, and last the recycle bins' files under the names they
// had. The command line's scan and recover and the window run this same chain, so a
// volume lists the same rows in each.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/ScanReport.h"
#include "app/WindowReporter.h"
#include "common/Error.h"
#include "scan/DeepScan.h"
#include "scan/FoundFile.h"
#include "scan/IndexSlackScan.h"
#include "scan/JournalTrail.h"
#include "scan/PathTable.h"
#include "volume/MftOwnRecord.h"

namespace brevinor::app {

struct ListingOptions {
    bool recordWarnings = true;
    ScanOptions scan;
    // Set for a deep scan: the carved records and the index entries join the list. Its
    // onFound, stop, onIndexBlock and liveIndexes are the chain's; the rest is the caller's
    // (state file, damage lines, read size, extension records).
    std::optional<DeepScanOptions> deep;
    DeepScanCallbacks deepCallbacks;
    // Without a deep scan: the files only folder indexes still name, listed right after the
    // walk.
    bool indexRows = false;
    // The deletions only the change journal knows, as rows of their own (metadata only).
    bool journalRows = true;
};

struct ListingHooks {
    std::function<void(const FoundFile&)> onRow;  // every row, once, as it is to be shown
    // Before the walk: whether rows may carry a deletion time (the volume has a change
    // journal or a recycle bin), for outputs whose columns depend on it.
    std::function<void(bool deletionTimes)> onSourcesKnown;
    std::function<void()> onResetRows;
    std::function<void(const MftInfo&)> onMftRead;
    // Around the change journal's pass (true before, false after), which reports its
    // progress in bytes where the walk reports records.
    std::function<void(bool reading)> onJournalPass;
    // Before the deep scan starts (once the walk ended unstopped), with its options and
    // callbacks to complete (a state file needs the MFT's size): false refuses it, and the
    // run ends there (ListingOutcome::refusedBeforeDeepScan).
    std::function<bool(const MftInfo&, DeepScanOptions&, DeepScanCallbacks&)> beforeDeepScan;
    std::function<void()> afterDeepScan;
    std::stop_token stop;
    DamageSink* journalDamage = nullptr;
    DamageSink* binDamage = nullptr;
};

// What the run met, as values: the texts are the caller's.
struct ListingOutcome {
    ReportedScan scan;  // the MFT's own record and the walk
    std::optional<Error> journalError;  // the journal exists but could not be read
    std::uint64_t journalDamagedPages = 0;
    std::uint64_t journalUnreadableBytes = 0;
    std::optional<Result<DeepScanOutcome>> deep;  // when a deep scan ran
    std::uint64_t indexBlocksUnreadable = 0;
    std::size_t damagedBinFiles = 0;
    bool refusedBeforeDeepScan = false;
};

// "Change journal: {done} of {total} MiB read": the status line while the journal is read.
std::string JournalStatusText(std::uint64_t doneBytes, std::uint64_t totalBytes);

// What a run could not read, one line each, in the order it met them: the journal's
// damage, the records that could not be read, the deep scan's losses, the index blocks,
// the recycle bin's records. Empty when nothing was lost.
std::vector<std::string> ListingLossLines(const ListingOutcome& outcome);

class ListingRun {
public:
    ListingRun(VolumeReader& volume, VolumeGeometry& geometry) : volume_(volume), geometry_(geometry) {}

    ListingOutcome Run(ListingOptions options, const ListingHooks& hooks, WindowReporter& reporter);

    // After Run: the journal (null when the volume has none or it could not be read), the
    // live folders (null when the walk stopped early or did not keep them) and the MFT's own
    // record (null when it could not be read).
    const JournalTrail* Journal() const { return journal_ ? &*journal_ : nullptr; }
    const PathTable* LiveFolders() const { return liveFolders_ ? &*liveFolders_ : nullptr; }
    const MftInfo* OwnMft() const { return ownMft_ ? &*ownMft_ : nullptr; }

private:
    void ReadJournal(ListingOutcome& outcome, const ListingHooks& hooks, Reporter& progress);

    VolumeReader& volume_;
    VolumeGeometry& geometry_;
    std::optional<MftInfo> ownMft_;
    std::optional<JournalTrail> journal_;
    std::optional<PathTable> liveFolders_;
};

}  // namespace brevinor::app
