#include "app/ListingRun.h"

#include <utility>

#include "scan/JournalJoin.h"
#include "scan/MergedList.h"
#include "scan/RecycleBinScan.h"

namespace brevinor::app {
namespace {

// "change journal: {n} damaged pages passed over; deletions recorded there are not known"
std::string DamagedJournalPagesText(std::uint64_t pages) {
    return "change journal: " + std::to_string(pages) + (pages == 1 ? " damaged page" : " damaged pages") +
           " passed over; deletions recorded there are not known";
}

// "recycle bin: {n} $I files or INFO2 entries could not be read; their files keep the
// names they have in the bin"
std::string DamagedBinRecordsText(std::size_t count) {
    return "recycle bin: " + std::to_string(count) + " $I " + (count == 1 ? "file or INFO2 entry" : "files or INFO2 entries") +
           " could not be read; their files keep the names they have in the bin";
}

}  // namespace

std::vector<std::string> ListingLossLines(const ListingOutcome& o) {
    std::vector<std::string> lines;
    if (o.journalError) lines.push_back("change journal: " + o.journalError->Message());
    if (o.journalDamagedPages != 0) lines.push_back(DamagedJournalPagesText(o.journalDamagedPages));
    if (o.journalUnreadableBytes != 0) {
        lines.push_back("change journal: " + std::to_string(o.journalUnreadableBytes) +
                        " bytes could not be read; deletions recorded there are not known");
    }
    if (o.scan.mft && o.scan.outcome.unreadableRecords != 0) lines.push_back(UnreadableRecordsText(o.scan.outcome.unreadableRecords));
    if (o.deep && !*o.deep) lines.push_back("deep scan: " + o.deep->error().Message());
    if (o.deep && *o.deep && (*o.deep)->unreadableBytes != 0) lines.push_back(UnreadableFreeSpaceText((*o.deep)->unreadableBytes));
    if (o.indexBlocksUnreadable != 0) lines.push_back(UnreadableIndexBlocksText(o.indexBlocksUnreadable));
    if (o.damagedBinFiles != 0) lines.push_back(DamagedBinRecordsText(o.damagedBinFiles));
    return lines;
}

std::string JournalStatusText(std::uint64_t doneBytes, std::uint64_t totalBytes) {
    constexpr std::uint64_t kMiB = 1 << 20;
    return "Change journal: " + std::to_string(doneBytes / kMiB) + " of " + std::to_string(totalBytes / kMiB) + " MiB read";
}

void ListingRun::ReadJournal(ListingOutcome& outcome, const ListingHooks& hooks, Reporter& progress) {
    if (hooks.onJournalPass) hooks.onJournalPass(true);
    const auto onProgress = [&](std::uint64_t done, std::uint64_t total) {
        progress.SetStatus(JournalStatusText(done, total));
        progress.SetProgress(done, total);
        progress.Pump();
    };
    Result<std::optional<JournalTrail>> read =
        JournalTrail::Read(volume_, geometry_, *ownMft_, hooks.journalDamage, hooks.stop, {}, onProgress);
    if (hooks.onJournalPass) hooks.onJournalPass(false);
    if (!read) {
        outcome.journalError = read.error();
        return;
    }
    if (!*read) return;
    journal_.emplace(std::move(**read));
    outcome.journalDamagedPages = journal_->Outcome().damagedPages;
    outcome.journalUnreadableBytes = journal_->Outcome().unreadableBytes;
}

ListingOutcome ListingRun::Run(ListingOptions options, const ListingHooks& hooks, WindowReporter& reporter) {
    ListingOutcome outcome;
    // The journal and the bins need the MFT's own record before the walk: the journal so
    // that rows get their deletion times as they stream out.
    if (Result<MftInfo> mft = ReadMftOwnRecord(volume_, geometry_)) {
        ownMft_.emplace(std::move(mft).value());
        ReadJournal(outcome, hooks, reporter);
    }
    // The recycle bins' rows are held to the end, then named as they were.
    std::optional<RecycleBinJoin> bin;
    if (ownMft_) {
        bin.emplace(volume_, geometry_, *ownMft_, hooks.binDamage, hooks.onRow);
        if (!bin->HasBin()) bin.reset();
    }
    if (hooks.onSourcesKnown) hooks.onSourcesKnown(journal_.has_value() || bin.has_value());
    const auto named = [&](const FoundFile& f) {
        if (bin) {
            bin->Add(f);
        } else {
            hooks.onRow(f);
        }
    };
    // With a journal every row gets what it knows on the way.
    std::optional<JournalJoin> joined;
    if (journal_) joined.emplace(*journal_, named);
    const auto listed = [&](const FoundFile& f) {
        if (joined) {
            joined->Add(f);
        } else {
            named(f);
        }
    };
    // With a deep scan every row goes through the merged list, which keeps a row from being
    // listed twice and names a file whose name is gone from its folder's index entry.
    const bool deep = options.deep.has_value();
    MergedList merged(listed);
    const auto toMerged = [&](const FoundFile& f) { merged.Add(f); };

    ScanCallbacks callbacks;
    callbacks.onResetRows = hooks.onResetRows;
    callbacks.stop = hooks.stop;
    std::optional<IndexSlackScan> folderIndexes;
    if (deep || joined) {
        callbacks.onFolders = [&](PathTable&& folders) {
            liveFolders_.emplace(std::move(folders));
            if (joined) joined->SetLiveFolders(&*liveFolders_);
        };
    }
    if (deep) {
        callbacks.onFound = toMerged;
        options.scan.folderIndexSlack = true;
        callbacks.onFolderIndexes = [&](IndexSlackScan&& indexes) { folderIndexes.emplace(std::move(indexes)); };
    } else {
        callbacks.onFound = listed;
        // Read right after the walk by the scanner itself, its rows handed to onFound.
        if (options.indexRows) options.scan.folderIndexSlack = true;
    }
    outcome.scan = ScanAndReport(volume_, geometry_, reporter, options.recordWarnings, options.scan, callbacks,
                                 hooks.onMftRead);
    if (!outcome.scan.mft) return outcome;

    if (deep && !outcome.scan.outcome.stopped) {
        DeepScanCallbacks deepCallbacks = std::move(options.deepCallbacks);
        if (hooks.beforeDeepScan && !hooks.beforeDeepScan(*outcome.scan.mft, *options.deep, deepCallbacks)) {
            outcome.refusedBeforeDeepScan = true;
            return outcome;
        }
        deepCallbacks.onFound = toMerged;
        deepCallbacks.stop = hooks.stop;
        if (folderIndexes) {
            // Index blocks in the free space name files too: read with the live folders' below.
            deepCallbacks.onIndexBlock = [&](ByteView block, std::uint64_t at) { folderIndexes->NoteFreeSpaceBlock(block, at); };
            deepCallbacks.liveIndexes = &*folderIndexes;
        }
        outcome.deep = DeepScan(volume_, geometry_, *outcome.scan.mft, LiveFolders(), reporter, *options.deep, deepCallbacks);
        if (hooks.afterDeepScan) hooks.afterDeepScan();
        // Last, the files only their folders' index entries still name.
        if (folderIndexes && liveFolders_) {
            const bool formerVolume = *outcome.deep && (*outcome.deep)->formerMftFiles != 0;
            outcome.indexBlocksUnreadable =
                folderIndexes->Finish(*liveFolders_, toMerged, hooks.stop, formerVolume).blocksUnreadable;
        }
    }
    // The files whose names are gone and no index entry named.
    merged.Finish();
    if (joined) {
        if (options.journalRows) {
            joined->AddJournalRows();
        } else {
            // Only the rows it held back for their folders go on.
            joined->SetLiveFolders(LiveFolders());
        }
    }
    if (bin) {
        bin->Finish();
        outcome.damagedBinFiles = bin->Outcome().damagedInfoFiles;
    }
    return outcome;
}

}  // namespace brevinor::app
