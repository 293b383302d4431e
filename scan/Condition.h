// Whether a deleted file can still come back whole: how many of its clusters another file
// has taken since, read from the cluster bitmap.
//
// Only clusters that hold the file's bytes count: sparse runs and clusters wholly past the
// initialized size read as zeros whatever they hold, so they cannot be overwritten. A file
// with resident data, or none of whose counted clusters is in use, is intact; one whose
// every counted cluster is in use is overwritten; anything between is partly overwritten,
// with the share rounded into 1..99 so that "partly" never reads as 0 % or 100 %. Clusters
// past the volume's end are counted as taken: nothing can be read from them.
//
// A file with counted bytes that the volume knows it cannot read (a disk image whose
// ddrescue map marks them unread) is unread on the image, whatever else the bitmap says,
// unless it is overwritten altogether: its share of unread bytes is rounded into 1..99 as
// well, and is 100 only when none of its bytes was read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "platform/ReadAround.h"
#include "platform/Volume.h"
#include "volume/Attribute.h"
#include "volume/ClusterBitmap.h"
#include "volume/ClusterUse.h"
#include "volume/DataRuns.h"
#include "volume/MftRecordReader.h"

namespace brevinor {

enum class Condition : std::uint8_t {
    Intact,
    PartlyOverwritten,
    Overwritten,
    Unknown,  // the bitmap, or the file's runs, could not be read
    Unread,   // some of its bytes were never read from the disk into the image
};

struct FileCondition {
    Condition state = Condition::Unknown;
    // The share the state is about: of the clusters taken (0 when intact or unknown, 100
    // when overwritten), or for an unread file of the bytes unread.
    std::uint8_t percent = 0;
    // The share of clusters taken; 0 for an unread file, whose share is of unread bytes.
    std::uint8_t OverwrittenPercent() const { return state == Condition::Unread ? 0 : percent; }
    friend bool operator==(const FileCondition&, const FileCondition&) = default;
};

// "Intact", "Partly overwritten (37 %)", "Overwritten", "Unknown", "Unread on the image: 12 %".
std::string ConditionText(FileCondition condition);
// The word a filter uses: "intact", "partial", "overwritten", "unknown", "unread".
std::string_view ConditionKeyword(Condition condition);
std::optional<Condition> ConditionFromKeyword(std::string_view keyword);
// Why a file in this condition cannot be trusted whole, in one line for logs and the
// command-line tool: "Partly overwritten (37 %): 37 % of its clusters now belong to other
// files"; empty when intact.
std::string ConditionShortcoming(FileCondition condition);

// The condition a tally of the clusters of a stream (volume/ClusterUse.h) comes to.
FileCondition ConditionOf(const ClusterTally& tally);

// Where the unnamed data stream of a deleted file lies, as its records say; for a file
// compressed by Windows' overlay filter, where its WofCompressedData stream lies (the
// unnamed stream then holds no clusters).
struct StreamClusters {
    enum class Kind : std::uint8_t { Resident, NonResident, Unreadable } kind = Kind::Unreadable;
    std::uint64_t size = 0;
    std::uint64_t initializedSize = 0;
    std::vector<Extent> extents;
};

// Reads the stream from the fixed-up base record (number recordNumber) and, when it has an
// attribute list, from its extension records through records (may be null: such a stream
// is then unreadable, as it is when an extension record was reused or a run list is
// damaged).
// The result goes into out, whose storage is reused.
void ReadStreamClusters(ByteView record, std::uint64_t recordNumber, const MftRecordReader* records,
                        VolumeReader& volume, std::uint32_t clusterSize, StreamClusters& out);

// The bytes of a non-resident stream that hold its data (clusters below its initialized
// size, sparse runs left out), and those of them the volume knows to be unreadable, as
// volume byte ranges in stream order.
struct StreamUnreadBytes {
    std::uint64_t counted = 0;
    std::vector<ByteRange> unread;
    std::uint64_t UnreadTotal() const;
};
void FindUnreadStreamBytes(const StreamClusters& stream, const VolumeReader& volume, std::uint32_t clusterSize,
                           StreamUnreadBytes& out);
// The same from attributes already gathered for the file (its own and its extension
// records', however they were found).
void StreamClustersOf(const std::vector<Attribute>& attributes, std::uint32_t clusterSize, StreamClusters& out);

// The condition of such a stream. bitmap is only asked for a non-resident stream; null
// then gives Unknown. volume (may be null) is asked which of its bytes are unread.
FileCondition AssessCondition(const StreamClusters& stream, ClusterBitmap* bitmap, std::uint32_t clusterSize,
                              const VolumeReader* volume = nullptr);

}  // namespace brevinor
