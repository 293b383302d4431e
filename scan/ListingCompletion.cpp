/*
 * Completes each listed file with its folder path and condition, and hands files on in record
 * order. The constructor notes the records below the scan's first one. NoteRecord notes each later
 * record and retries the queue once the record the first waiting file needs has arrived. Keep
 * assesses the condition at once, then hands the file on through handed_ when nothing waits and
 * its path resolves; otherwise it appends the file to the block queue. HandOnReady drains that
 * queue from the front until it meets a path that is still unknown, and Finish links the folders
 * and drains the rest.
 */
#include "scan/ListingCompletion.h"

namespace brevinor {

ListingCompletion::ListingCompletion(VolumeReader& volume, const MftMap& map, const VolumeGeometry& geometry,
                                     std::uint64_t firstScannedRecord, DamageSink* damage, OnFound onFound)
    : volume_(volume),
      map_(map),
      records_(volume, map, geometry.BytesPerFileRecord),
      clusterSize_(geometry.BytesPerCluster),
      damage_(damage),
      onFound_(std::move(onFound)) {
    TDynamicCharArray buffer;
    // A record that cannot be read is skipped, so a folder in it stays unknown to folders_.
    for (std::uint64_t n = 0; n < firstScannedRecord; ++n) {
        if (records_.Read(n, buffer)) folders_.Note(n, buffer);
    }
    // lastNoted_ tells AppendFolderPathEarly how far records have been read; with no record below
    // the first scanned one it stays 0.
    lastNoted_ = firstScannedRecord == 0 ? 0 : firstScannedRecord - 1;
}

ClusterBitmap* ListingCompletion::Bitmap() {
    if (!bitmapTried_) {
        // Set before opening, so a bitmap that fails is reported to damage once, not once for
        // every non-resident file.
        bitmapTried_ = true;
        Result<ClusterBitmap> opened = ClusterBitmap::Open(volume_, records_, clusterSize_);
        if (opened) {
            bitmap_ = std::move(opened).value();
        } else if (damage_ != nullptr) {
            damage_->Damage(Error::Plain(opened.error().Message()));
        }
    }
    return bitmap_ ? &*bitmap_ : nullptr;
}

void ListingCompletion::NoteRecord(std::uint64_t recordNumber, ByteView record) {
    folders_.Note(recordNumber, record);
    lastNoted_ = recordNumber;
    // Retries only when files wait and the record the first of them needs has now been noted;
    // before that the queue cannot move.
    if (waitingEnd_ != waitingBegin_ && recordNumber >= firstWaitsFor_) HandOnReady();
}

bool ListingCompletion::HandOn(FoundFile& f, std::uint64_t parentRaw) {
    // The path is built once for each run of files with the same parent: f is always handed_, so a
    // file with the previous file's parent keeps the folder and folderComplete already in it.
    if (parentRaw != lastParent_) {
        std::string folder;
        std::optional<bool> complete;
        if (finished_) {
            complete = folders_.AppendFolderPath(FileReference::FromRaw(parentRaw), folder);
        } else {
            // Before Finish a path resolves only through records up to lastNoted_; when it cannot,
            // nothing comes back, and NoteRecord later compares each new record with
            // firstWaitsFor_.
            complete = folders_.AppendFolderPathEarly(FileReference::FromRaw(parentRaw), lastNoted_, folder, firstWaitsFor_);
        }
        // An unknown path leaves f's folder and lastParent_ untouched, so the caller queues the
        // file or keeps it waiting.
        if (!complete) return false;
        f.folder = std::move(folder);
        f.folderComplete = *complete;
        lastParent_ = parentRaw;
    }
    if (onFound_) onFound_(f);
    return true;
}

void ListingCompletion::Keep(const FoundFile& found, ByteView record, const std::vector<Attribute>* gathered) {
    if (gathered != nullptr) {
        StreamClustersOf(*gathered, clusterSize_, stream_);
    } else {
        ReadStreamClusters(record, found.recordNumber, &records_, volume_, clusterSize_, stream_);
    }
    const FileCondition condition =
        AssessCondition(stream_, stream_.kind == StreamClusters::Kind::NonResident ? Bitmap() : nullptr, clusterSize_,
                        &volume_);
    // The raw form puts the sequence in the top 16 bits and the record number below them: record 5
    // with sequence 3 gives 3<<48 | 5.
    const std::uint64_t parentRaw = (std::uint64_t{found.parent.sequence} << 48) | found.parent.record;
    // A file goes straight on only when nothing waits; otherwise it queues behind the waiting
    // files even when its folder is known, which keeps record order.
    if (waitingEnd_ == waitingBegin_) {
        handed_.recordNumber = found.recordNumber;
        handed_.location = found.location;
        handed_.name = found.name;
        handed_.size = found.size;
        handed_.creationTime = found.creationTime;
        handed_.changeTime = found.changeTime;
        handed_.mftChangeTime = found.mftChangeTime;
        handed_.accessTime = found.accessTime;
        handed_.parent = found.parent;
        handed_.condition = condition;
        handed_.streams = found.streams;
        handed_.sequence = found.sequence;
        handed_.nameless = found.nameless;
        // When its path is not known yet, the file falls through and becomes the first waiting
        // one.
        if (HandOn(handed_, parentRaw)) return;
    }

    // waitingEnd_ counts from the first block's start, so a multiple of 4096 means no block has
    // room: at 4096 a second block is added and the file takes its slot 0.
    if (waitingEnd_ % kWaitingPerBlock == 0) waiting_.push_back(std::unique_ptr<Waiting[]>(new Waiting[kWaitingPerBlock]));
    Waiting& w = waiting_.back()[waitingEnd_ % kWaitingPerBlock];
    ++waitingEnd_;
    w.size = found.size;
    w.creationTime = found.creationTime;
    w.changeTime = found.changeTime;
    w.mftChangeTime = found.mftChangeTime;
    w.accessTime = found.accessTime;
    w.parentRaw = parentRaw;
    // The scan walks at most RecordCount (a 32-bit count) records.
    w.recordNumber = static_cast<std::uint32_t>(found.recordNumber);
    // A name is at most 255 UTF-16 units, 765 bytes of UTF-8: far below a block.
    if (names_.empty() || names_.back().size() + found.name.size() > kNameBlockBytes) {
        names_.emplace_back().reserve(kNameBlockBytes);
    }
    // nameBlock is absolute (firstNameBlock_ plus the index in names_), so it stays valid while
    // HandOnReady drops blocks from the front.
    w.nameBlock = firstNameBlock_ + static_cast<std::uint32_t>(names_.size() - 1);
    w.nameOffset = static_cast<std::uint32_t>(names_.back().size());
    w.nameBytes = static_cast<std::uint16_t>(found.name.size());
    names_.back() += found.name;
    w.condition = condition;
    // Named streams live in a map by record number, outside the 64-byte slot.
    if (!found.streams.empty()) waitingStreams_.emplace(w.recordNumber, found.streams);
}

void ListingCompletion::HandOnReady() {
    while (waitingBegin_ != waitingEnd_) {
        const Waiting& w = waiting_.front()[waitingBegin_ % kWaitingPerBlock];
        FoundFile& f = handed_;
        f.recordNumber = w.recordNumber;
        // The location is not kept while a file waits; a record the map cannot place gets 0.
        f.location = map_.RecordLocation(w.recordNumber, records_.RecordSize()).value_or(0);
        f.name.assign(names_[w.nameBlock - firstNameBlock_], w.nameOffset, w.nameBytes);
        f.size = w.size;
        f.creationTime = w.creationTime;
        f.changeTime = w.changeTime;
        f.mftChangeTime = w.mftChangeTime;
        f.accessTime = w.accessTime;
        f.parent = FileReference::FromRaw(w.parentRaw);
        f.condition = w.condition;
        // Neither is kept while a file waits (no list downstream needs them for such a file:
        // nameless files are kept only after the pass, so they never wait).
        f.sequence = 0;
        f.nameless = false;
        f.streams.clear();
        if (const auto streams = waitingStreams_.find(w.recordNumber); streams != waitingStreams_.end()) {
            f.streams = std::move(streams->second);
            waitingStreams_.erase(streams);
        }
        const std::uint32_t nameBlock = w.nameBlock;
        // A file whose folder is still unknown stays first in the queue, and every file behind it
        // waits with it.
        if (!HandOn(f, w.parentRaw)) return;
        // Free what every handed-on file has left behind.
        if (++waitingBegin_ == kWaitingPerBlock) {
            waiting_.pop_front();
            waitingBegin_ = 0;
            waitingEnd_ -= kWaitingPerBlock;
        }
        // Names are appended in order, so the name blocks before the one of the file just handed
        // on hold no waiting name and can be freed.
        while (nameBlock > firstNameBlock_) {
            names_.pop_front();
            ++firstNameBlock_;
        }
    }
    // Nothing waits: start again from the first block.
    waiting_.clear();
    waitingBegin_ = waitingEnd_ = 0;
    names_.clear();
    firstNameBlock_ = 0;
}

void ListingCompletion::Finish() {
    folders_.Finish();
    finished_ = true;
    // The cached path may have been built before the folders were linked, so it is dropped and the
    // next file's path is built with AppendFolderPath.
    lastParent_.reset();
    // After Finish every path resolves, so this empties the queue.
    HandOnReady();
}

}  // namespace brevinor
