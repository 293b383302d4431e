#include "scan/ListingCompletion.h"

namespace brevinor {

std::string BitmapUnreadableWarning(std::string_view reason) {
    return "Warning : The cluster bitmap cannot be read (" + std::string(reason) +
           "): the condition of every file is unknown";
}

ListingCompletion::ListingCompletion(VolumeReader& volume, const MftMap& map, const VolumeGeometry& geometry,
                                     std::uint64_t firstScannedRecord, Reporter& reporter)
    : volume_(volume),
      records_(volume, map, geometry.BytesPerFileRecord),
      clusterSize_(geometry.BytesPerCluster),
      reporter_(reporter) {
    TDynamicCharArray buffer;
    for (std::uint64_t n = 0; n < firstScannedRecord; ++n) {
        if (!records_.Read(n, buffer)) folders_.Note(n, buffer);
    }
}

ClusterBitmap* ListingCompletion::Bitmap() {
    if (!bitmapTried_) {
        bitmapTried_ = true;
        std::string error;
        bitmap_ = ClusterBitmap::Open(volume_, records_, clusterSize_, error);
        if (!bitmap_) reporter_.Log(BitmapUnreadableWarning(error), LogColour::Maroon);
    }
    return bitmap_ ? &*bitmap_ : nullptr;
}

void ListingCompletion::Keep(const FoundFile& found, ByteView record) {
    Kept k;
    k.recordNumber = found.recordNumber;
    k.location = found.location;
    k.size = found.size;
    k.creationTime = found.creationTime;
    k.changeTime = found.changeTime;
    k.mftChangeTime = found.mftChangeTime;
    k.accessTime = found.accessTime;
    k.parent = found.parent;
    k.nameOffset = names_.size();
    k.nameBytes = static_cast<std::uint32_t>(found.name.size());  // at most 255 UTF-16 units, 765 bytes
    names_ += found.name;
    const StreamClusters stream = ReadStreamClusters(record, found.recordNumber, &records_, volume_, clusterSize_);
    k.condition = AssessCondition(stream, stream.kind == StreamClusters::Kind::NonResident ? Bitmap() : nullptr,
                                  clusterSize_);
    kept_.push_back(k);
}

void ListingCompletion::Deliver(const std::function<void(const FoundFile&)>& onFound) {
    folders_.Finish();
    FoundFile f;
    // Files of one folder tend to follow each other: the last path is reused.
    FileReference lastParent{UINT64_MAX, 0};
    for (const Kept& k : kept_) {
        f.recordNumber = k.recordNumber;
        f.location = k.location;
        f.size = k.size;
        f.creationTime = k.creationTime;
        f.changeTime = k.changeTime;
        f.mftChangeTime = k.mftChangeTime;
        f.accessTime = k.accessTime;
        f.name.assign(names_, k.nameOffset, k.nameBytes);
        if (!(k.parent == lastParent)) {
            f.folder.clear();
            f.folderComplete = folders_.AppendFolderPath(k.parent, f.folder);
            lastParent = k.parent;
        }
        f.parent = k.parent;
        f.condition = k.condition;
        if (onFound) onFound(f);
    }
    kept_.clear();
    kept_.shrink_to_fit();
    names_.clear();
    names_.shrink_to_fit();
}

}  // namespace brevinor
