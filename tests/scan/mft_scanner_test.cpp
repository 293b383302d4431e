// The deleted-file scan on small hand-made volumes: which records are listed, the log
// lines and warnings, the record-count edge cases, a fragmented MFT, read failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/ScanWithLog.h"
#include "platform/Volume.h"
#include "common/TextFormat.h"
#include "scan/MftScanner.h"
#include "tests/support/FaultyVolume.h"
#include "tests/support/RecordBuilder.h"
#include "tests/support/RecordingReporter.h"
#include "volume/Attribute.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

using test::FileNameAttr;
using test::NonResidentDataAttr;
using test::RecordBuilder;
using test::ResidentDataAttr;
using test::StandardInformationAttr;

constexpr std::uint64_t kCreated = 116444736000000000ULL;  // 1970-01-01 00:00 UTC
constexpr std::uint64_t kChanged = 132000000000000000ULL;

// One stretch of the MFT as SyntheticVolume lays it out: its absolute first cluster on the volume
// and its length in clusters. A sparse run (-1) gets no offset bytes in EncodeRuns.
struct Run {
    std::int64_t firstCluster;  // -1: sparse
    std::uint64_t clusters;
};

// Run list bytes for runs of absolute first clusters.
TDynamicCharArray EncodeRuns(const std::vector<Run>& runs) {
    // Builds an NTFS run list. Each run is a header byte, then the length in as few little-endian
    // bytes as it needs, then the signed distance from the previous run's first cluster, and a 0
    // byte ends the list. For example, {{4, 8}} encodes as 11 08 04 00.
    TDynamicCharArray out;
    // Only non-sparse runs update previous, so a run after a sparse one still counts its distance
    // from the last real run.
    std::int64_t previous = 0;
    for (const Run& run : runs) {
        TDynamicCharArray length;
        // A clusters value of 0 would give no length bytes at all; every test run has at least one
        // cluster.
        for (std::uint64_t v = run.clusters; v != 0; v >>= 8) length.push_back(static_cast<std::uint8_t>(v));
        TDynamicCharArray offset;
        if (run.firstCluster >= 0) {
            // Worked example for the fragmented test: after {10, 33}, the run {300, 31} has delta
            // 290 and gives bytes 22 01; then {100, 32} has delta -200 and gives 38 FF.
            std::int64_t delta = run.firstCluster - previous;
            previous = run.firstCluster;
            // The do-while writes at least one byte even for a delta of 0. It stops once the rest
            // is pure sign extension of the last byte's top bit. Here 0x38 has its top bit clear
            // while -1 remains, so FF is added before it stops.
            do {
                offset.push_back(static_cast<std::uint8_t>(delta));
                delta >>= 8;
            } while (!((delta == 0 && (offset.back() & 0x80) == 0) || (delta == -1 && (offset.back() & 0x80) != 0)));
        }
        // The low nibble counts the length bytes and the high nibble the offset bytes, so a sparse
        // run has a high nibble of 0.
        out.push_back(static_cast<std::uint8_t>(length.size() | (offset.size() << 4)));
        out.insert(out.end(), length.begin(), length.end());
        out.insert(out.end(), offset.begin(), offset.end());
    }
    // The terminating 0 header byte.
    out.push_back(0);
    return out;
}

// A volume in memory whose MFT lies in the given runs; record 0 describes them.
class SyntheticVolume {
public:
    // Zero-fills clusterSize * clusters bytes and writes record 0 with a non-resident $DATA
    // spanning all the runs. Its last VCN is total - 1 + extraVcns, so a positive extraVcns makes
    // the attribute claim clusters that no run maps.
    SyntheticVolume(std::uint32_t clusterSize, std::size_t clusters, std::vector<Run> runs,
                    std::int64_t extraVcns = 0)
        : clusterSize_(clusterSize), runs_(std::move(runs)), bytes_(clusterSize * clusters, 0) {
        std::uint64_t total = 0;
        for (const Run& r : runs_) total += r.clusters;
        RecordBuilder mft;
        // Record 0 is marked in use so it reads as a live record, not a deleted one.
        mft.flags = 1;
        mft.Add(StandardInformationAttr(1, 2))
            .Add(NonResidentDataAttr(EncodeRuns(runs_), total * clusterSize, 0,
                                     static_cast<std::int64_t>(total) - 1 + extraVcns));
        Put(0, mft.Build());
    }

    // Only MftByteOffset, the first run's start, is given. The scan fills RecordCount and
    // MftSizeClusters itself, and the tests read them back from ScanResult::geometry.
    VolumeGeometry Geometry() const {
        VolumeGeometry g;
        g.BytesPerSector = 512;
        g.BytesPerCluster = clusterSize_;
        // With 512-byte clusters this is 1 sector per cluster.
        g.SectorsPerCluster = clusterSize_ / 512;
        g.BytesPerFileRecord = 1024;
        g.MftByteOffset = runs_.front().firstCluster * static_cast<std::int64_t>(clusterSize_);
        return g;
    }

    // Volume offset of MFT byte p.
    std::uint64_t VolumeOffset(std::uint64_t p) const {
        // Walks the runs and adds up their byte lengths until p falls inside one. For runs {10,
        // 33}, {300, 31} with 512-byte clusters, MFT byte 16384 (record 16) lies in the first
        // extent at 10 * 512 + 16384 = 42 * 512. The record's last byte, 17407, is past that
        // extent's 16896 bytes, so it lands in the second extent.
        std::uint64_t mftPos = 0;
        for (const Run& r : runs_) {
            const std::uint64_t length = r.clusters * clusterSize_;
            if (p < mftPos + length) return r.firstCluster * std::uint64_t{clusterSize_} + (p - mftPos);
            mftPos += length;
        }
        // ADD_FAILURE does not abort, so the test goes on with offset 0 and fails at the end.
        ADD_FAILURE() << "MFT byte " << p << " is not mapped";
        return 0;
    }
    // Assumes 1024-byte records, the same as Geometry sets.
    std::uint64_t Location(std::uint64_t n) const { return VolumeOffset(n * 1024); }

    // Writes a record byte by byte through the runs, so it may straddle two of them.
    void Put(std::uint64_t n, const TDynamicCharArray& record) {
        // bytes_.at throws if a mapped offset lies past the end of the volume, rather than writing
        // out of bounds.
        for (std::size_t i = 0; i < record.size(); ++i) bytes_.at(VolumeOffset(n * 1024 + i)) = record[i];
    }

    TDynamicCharArray& Bytes() { return bytes_; }

private:
    std::uint32_t clusterSize_;
    std::vector<Run> runs_;
    TDynamicCharArray bytes_;
};

// A record whose flags are left as RecordBuilder sets them, unlike inUse below, which sets 1. Only
// the size 5'000'000'000 gets a non-resident $DATA; every other size is stored resident as that
// many 'x' bytes.
TDynamicCharArray DeletedFile(const std::u16string& name, std::uint64_t size = 10) {
    RecordBuilder b;
    b.Add(StandardInformationAttr(kCreated, kChanged))
        .Add(FileNameAttr(name, 1))
        .Add(size == 5'000'000'000ULL ? NonResidentDataAttr({0x11, 0x01, 0x30, 0x00}, size)
                                      : ResidentDataAttr(TDynamicCharArray(size, 'x')));
    return b.Build();
}

// Everything one scan leaves behind: the logged outcome, the rows in the order they were handed
// on, how often the rows were reset, the reporter's log, and the geometry as the scan left it.
struct ScanResult {
    test::LoggedScan outcome;
    std::vector<FoundFile> found;
    int resets = 0;
    test::RecordingReporter reporter;
    VolumeGeometry geometry;
};

void RunScan(VolumeReader& volume, VolumeGeometry geometry, ScanResult& result, ScanOptions options = {},
             bool recordWarnings = true) {
    ScanCallbacks callbacks;
    // A reset must come before any row is handed on; the resets count is checked by the tests.
    callbacks.onResetRows = [&] {
        EXPECT_TRUE(result.found.empty());
        ++result.resets;
    };
    callbacks.onFound = [&](const FoundFile& f) { result.found.push_back(f); };
    result.geometry = geometry;
    // result.geometry is handed on so that RecordCount and MftSizeClusters, as filled in by the
    // scan, can be checked afterwards.
    result.outcome = test::ScanWithLog(volume, result.geometry, result.reporter, options, callbacks, recordWarnings);
}

std::vector<std::string> Names(const std::vector<FoundFile>& found) {
    std::vector<std::string> out;
    for (const auto& f : found) out.push_back(f.name);
    return out;
}

// The tests use LogColour::Maroon to pick out the warning lines.
std::vector<std::string> LinesIn(const test::RecordingReporter& r, LogColour colour) {
    std::vector<std::string> out;
    for (const auto& l : r.lines) {
        if (l.colour == colour) out.push_back(l.message);
    }
    return out;
}

TEST(MftScan, ListsDeletedFilesWithAllThreeAttributesAndNamelessOnesThatHoldData) {
    // 8 clusters of 4 KiB: records 0 to 31; records 16 to 31 are scanned.
    SyntheticVolume v(4096, 64, {{4, 8}});
    v.Put(16, DeletedFile(u"plain.txt", 0));
    RecordBuilder inUse;
    inUse.flags = 1;
    inUse.Add(StandardInformationAttr(1, 2)).Add(FileNameAttr(u"inuse.txt", 1)).Add(ResidentDataAttr({1}));
    // flags 1 marks the record in use, so it is not listed.
    v.Put(17, inUse.Build());
    RecordBuilder directory = inUse;
    // flags 2 without the in-use bit; the expected names show it is still not listed.
    directory.flags = 2;
    v.Put(18, directory.Build());
    RecordBuilder dosOnly;
    // The only name is in the DOS namespace (2), so the record is not listed.
    dosOnly.Add(StandardInformationAttr(1, 2)).Add(FileNameAttr(u"DOSONL~1.TXT", 2)).Add(ResidentDataAttr({1}));
    v.Put(19, dosOnly.Build());
    RecordBuilder dosThenLong;
    // With a DOS name and a Win32 name, the row takes the Win32 name "long name.txt".
    dosThenLong.Add(StandardInformationAttr(1, 2))
        .Add(FileNameAttr(u"LONGNA~1.TXT", 2))
        .Add(FileNameAttr(u"long name.txt", 1))
        .Add(ResidentDataAttr({1, 2, 3}));
    v.Put(20, dosThenLong.Build());
    RecordBuilder noInfo;
    // No standard information: not listed.
    noInfo.Add(FileNameAttr(u"noinfo.txt", 1)).Add(ResidentDataAttr({1}));
    v.Put(21, noInfo.Build());
    RecordBuilder noName;
    // No name, but it has data: listed as "(record 22)" after the other rows.
    noName.Add(StandardInformationAttr(1, 2)).Add(ResidentDataAttr({1}));
    v.Put(22, noName.Build());
    RecordBuilder noData;
    // No $DATA: not listed.
    noData.Add(StandardInformationAttr(1, 2)).Add(FileNameAttr(u"nodata.txt", 1));
    v.Put(23, noData.Build());
    v.Put(24, DeletedFile(u"big.bin", 5'000'000'000ULL));
    // An empty name is still listed, as "".
    v.Put(25, DeletedFile(u"", 3));
    v.Put(26, DeletedFile(u"line\r\nbreak", 4));
    RecordBuilder posix;
    // A POSIX-namespace (0) name with empty data is listed.
    posix.Add(StandardInformationAttr(1, 2)).Add(FileNameAttr(u"Posix", 0)).Add(ResidentDataAttr({}));
    v.Put(27, posix.Build());
    // 28 to 31 stay zero: never used, so the fixup refuses them.

    MemoryVolume volume(v.Bytes());
    ScanResult r;
    RunScan(volume, v.Geometry(), r);

    ASSERT_TRUE(r.outcome.pastMftRecord);
    // 7 rows, from records 16, 20, 24, 25, 26, 27 and 22.
    EXPECT_EQ(r.outcome.rowsListed, 7u);
    EXPECT_EQ(r.resets, 1);
    // A record with no name at all but data is listed by its number, after the walk.
    EXPECT_EQ(Names(r.found), (std::vector<std::string>{"plain.txt", "long name.txt", "big.bin", "", "line\r\nbreak",
                                                        "Posix", "(record 22)"}));
    EXPECT_EQ(r.found[0].recordNumber, 16u);
    // Record 16 is 16 KiB into an MFT that starts at cluster 4.
    EXPECT_EQ(r.found[0].location, 4u * 4096 + 16 * 1024);
    EXPECT_EQ(r.found[0].size, 0u);
    EXPECT_EQ(r.found[0].creationTime, kCreated);
    EXPECT_EQ(r.found[0].changeTime, kChanged);
    EXPECT_EQ(r.found[1].size, 3u);
    EXPECT_EQ(r.found[2].size, 5'000'000'000ULL);
    EXPECT_EQ(r.found[5].recordNumber, 27u);

    // The zeroed records 28 to 31 fail the fixup for lack of a FILE signature. Each gets its own
    // warning, which names the last record as 31.
    const std::string noFile = "Unable to Fixup the Update Sequence : Invalid Record Data : No FILE Identifier found";
    const std::vector<std::string> expected = {
        "MFT Data Read : 1024 Bytes",
        "MFT Data FixedUp",
        "MFT Size : 8 Clusters",
        "Number Of Records : 32",
        "Scanning for deleted files, please wait...",
        // big.bin is non-resident, and this volume has no cluster bitmap to tell its condition.
        "Warning : The cluster bitmap cannot be read (the cluster bitmap's record: record 6: " + noFile +
            "): the condition of every file is unknown",
        "Warning : File Record 28 out of 31 : " + noFile,
        "Warning : File Record 29 out of 31 : " + noFile,
        "Warning : File Record 30 out of 31 : " + noFile,
        "Warning : File Record 31 out of 31 : " + noFile,
        "All File Records Analyzed (32)",
    };
    EXPECT_EQ(r.reporter.Messages(), expected);
    EXPECT_EQ(LinesIn(r.reporter, LogColour::Maroon).size(), 5u);
    EXPECT_EQ(r.reporter.lines.back().colour, LogColour::Green);
    // A single status at record 16; the next one would only come at 512, as RecordCountEdgeCases
    // shows.
    EXPECT_EQ(r.reporter.statuses, std::vector<std::string>{"Analyzing File Record 16 out of 32"});
    EXPECT_EQ(r.reporter.pumps, 2);
    // 32 records is the MFT's 8 clusters times 4096 bytes divided by 1024 bytes per record.
    EXPECT_EQ(r.geometry.RecordCount, 32);
    EXPECT_EQ(r.geometry.MftSizeClusters, 8);
}

TEST(MftScan, WarningsSwitchedOffLeaveNoTrace) {
    // Records 16 to 31 are all zero here, so they would all warn if warnings were on.
    SyntheticVolume v(4096, 64, {{4, 8}});
    MemoryVolume volume(v.Bytes());
    ScanResult r;
    RunScan(volume, v.Geometry(), r, {}, false);
    EXPECT_TRUE(LinesIn(r.reporter, LogColour::Maroon).empty());
    EXPECT_EQ(r.reporter.Messages().back(), "All File Records Analyzed (32)");
}

TEST(MftScan, SectorMismatchWarnsButTheRecordIsStillListed) {
    SyntheticVolume v(4096, 64, {{4, 8}});
    TDynamicCharArray record = DeletedFile(u"torn.txt");
    // Byte 1022 sits in the last two bytes of the second 512-byte sector, which the update
    // sequence checks.
    record[1022] ^= 0xFF;  // the second block's end no longer matches the sequence number
    v.Put(16, record);
    // Records 17 to 31 are filled so that the torn sector gives the only warning.
    for (std::uint64_t n = 17; n < 32; ++n) v.Put(n, DeletedFile(u"f"));
    MemoryVolume volume(v.Bytes());
    ScanResult r;
    RunScan(volume, v.Geometry(), r);
    EXPECT_EQ(r.found.size(), 16u);
    EXPECT_EQ(r.found[0].name, "torn.txt");
    EXPECT_EQ(LinesIn(r.reporter, LogColour::Maroon),
              std::vector<std::string>{"Warning : Invalid Data Record : The sector #2 may be corrupted!"});
    // The sector warning also raises one Warning box, besides the log line.
    ASSERT_EQ(r.reporter.boxes.size(), 1u);
    EXPECT_EQ(r.reporter.boxes[0].kind, BoxKind::Warning);
}

TEST(MftScan, RecordCountEdgeCases) {
    struct Case {
        std::uint64_t mftClusters;
        std::int32_t recordCount;
        std::vector<std::string> statuses;
        int pumps;
    };
    // In every case, pumps is one more than the number of statuses.
    const std::vector<Case> cases = {
        // One cluster (VCNs 0 to 0): 4 records, none scanned.
        {1, 4, {"Analyzing File Record 16 out of 4"}, 2},
        // Exactly 16 records: none scanned.
        {4, 16, {"Analyzing File Record 16 out of 16"}, 2},
        // 1500 records: progress at 512 and 1024 only.
        {375,
         1500,
         {"Analyzing File Record 16 out of 1500", "Analyzing File Record 512 out of 1500",
          "Analyzing File Record 1024 out of 1500"},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordCount);
        // Four clusters before the MFT and four spare after it keep every record inside the
        // volume.
        SyntheticVolume v(4096, 8 + c.mftClusters, {{4, c.mftClusters}});
        // Only the last record is a deleted file. Records 16 to RecordCount - 2 stay zero, so 1500
        // records give 1500 - 17 = 1483 warnings.
        if (c.recordCount > 16) v.Put(static_cast<std::uint64_t>(c.recordCount) - 1, DeletedFile(u"last.txt"));
        MemoryVolume volume(v.Bytes());
        ScanResult r;
        RunScan(volume, v.Geometry(), r);
        EXPECT_EQ(r.geometry.RecordCount, c.recordCount);
        EXPECT_EQ(r.reporter.statuses, c.statuses);
        EXPECT_EQ(r.reporter.pumps, c.pumps);
        EXPECT_EQ(r.reporter.Messages().back(), "All File Records Analyzed (" + std::to_string(c.recordCount) + ")");
        EXPECT_EQ(r.found.size(), c.recordCount > 16 ? 1u : 0u);
        const auto warnings = LinesIn(r.reporter, LogColour::Maroon);
        if (c.recordCount > 16) {
            // Every never-used record warns; the last one names RecordCount - 1.
            EXPECT_EQ(warnings.size(), static_cast<std::size_t>(c.recordCount) - 17);
            // "out of" names the last record number, RecordCount - 1, not the count.
            EXPECT_EQ(warnings.front().rfind("Warning : File Record 16 out of 1499 : ", 0), 0u);
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

TEST(MftScan, AFragmentedMftIsReadThroughItsRunsAcrossBatches) {
    // 512-byte clusters, 1 KiB records: 33 clusters, then 31 clusters elsewhere, then 32
    // before the first. Record 16 straddles the first two extents.
    SyntheticVolume v(512, 512, {{10, 33}, {300, 31}, {100, 32}});
    // Names run from fileA upward, one character per record.
    for (std::uint64_t n = 16; n < 48; ++n) v.Put(n, DeletedFile(u"file" + std::u16string(1, u'A' + (n - 16))));
    // The bytes where a contiguous MFT would put record 20 hold an unrelated deleted file.
    const TDynamicCharArray decoy = DeletedFile(u"decoy");
    // Cluster 10 + 40 lies outside every MFT run. The decoy would only turn up if the scan read
    // the MFT as one contiguous block from MftByteOffset.
    std::memcpy(v.Bytes().data() + 10 * 512 + 20 * 1024, decoy.data(), decoy.size());

    // Batch sizes: 1 MiB reads the whole MFT at once, then three records per batch, then one
    // record per batch.
    for (const std::size_t batch : {std::size_t{1} << 20, std::size_t{3 * 1024}, std::size_t{1024}}) {
        SCOPED_TRACE(batch);
        MemoryVolume volume(v.Bytes());
        ScanResult r;
        ScanOptions options;
        options.batchBytes = batch;
        RunScan(volume, v.Geometry(), r, options);
        ASSERT_EQ(r.found.size(), 32u);
        EXPECT_TRUE(LinesIn(r.reporter, LogColour::Maroon).empty());
        for (std::size_t i = 0; i < r.found.size(); ++i) {
            const std::uint64_t n = 16 + i;
            EXPECT_EQ(r.found[i].recordNumber, n);
            EXPECT_EQ(r.found[i].location, v.Location(n));
            EXPECT_EQ(r.found[i].name, "file" + std::string(1, static_cast<char>('A' + i)));
        }
        // Record 16 starts in the first extent's last cluster, 42, and runs into the second
        // extent.
        EXPECT_EQ(r.found[0].location, 42u * 512);  // the last cluster of the first extent
        // Record 20 is MFT byte 20480. That is 3584 bytes, or 7 clusters, past the first extent's
        // 16896 bytes, so it lies in the second extent.
        EXPECT_EQ(r.found[4].location, 300u * 512 + 7 * 512);
        // Record 47 is MFT byte 48128. That is 15360 bytes, or 30 clusters, into the third extent,
        // which starts at MFT byte 32768.
        EXPECT_EQ(r.found[31].location, 100u * 512 + 30 * 512);
    }
}

TEST(MftScan, ATruncatedVolumeSkipsTheMissingRecordsWithAWarning) {
    SyntheticVolume v(4096, 64, {{4, 8}});
    for (std::uint64_t n = 16; n < 32; ++n) v.Put(n, DeletedFile(u"f" + std::u16string(1, u'a' + (n - 16))));
    // The volume ends in the middle of record 21.
    TDynamicCharArray bytes = v.Bytes();
    // Records 16 to 20 are still whole; the 11 records from 21 to 31 cannot be read.
    bytes.resize(v.Location(21) + 700);
    MemoryVolume volume(bytes);
    ScanResult r;
    RunScan(volume, v.Geometry(), r);
    EXPECT_EQ(Names(r.found), (std::vector<std::string>{"fa", "fb", "fc", "fd", "fe"}));
    const auto warnings = LinesIn(r.reporter, LogColour::Maroon);
    // 11 per-record warnings and one summary line.
    ASSERT_EQ(warnings.size(), 12u);
    EXPECT_EQ(warnings.front(), std::string("Warning : File Record 21 out of 31 : ") + kRecordUnreadableMessage);
    EXPECT_EQ(warnings[10], std::string("Warning : File Record 31 out of 31 : ") + kRecordUnreadableMessage);
    EXPECT_EQ(warnings.back(), "Warning : 11 MFT records could not be read; files in them are not listed");
    EXPECT_EQ(r.outcome.unreadableRecords, 11u);
}

// Fails every read that touches [badFrom, badTo) by stopping short before it. With
// concurrent set it lets the scan read ahead on a second thread, and each read takes a
// millisecond, as a disk's would, so the scan does.
class FaultyVolume final : public VolumeReader {
public:
    // A read that overlaps [badFrom, badTo) returns only the bytes before badFrom. If it starts
    // inside the range it returns 0. Reads that end by badFrom or start at badTo or later pass
    // through unchanged.
    FaultyVolume(TDynamicCharArray bytes, std::uint64_t badFrom, std::uint64_t badTo, bool concurrent = false)
        : inner_(std::move(bytes)), badFrom_(badFrom), badTo_(badTo), concurrent_(concurrent) {}
    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override {
        if (concurrent_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::uint64_t end = offset + buffer.size();
        if (offset < badTo_ && end > badFrom_) {
            if (offset >= badFrom_) return 0;
            return inner_.ReadAt(offset, buffer.first(static_cast<std::size_t>(badFrom_ - offset)));
        }
        return inner_.ReadAt(offset, buffer);
    }
    std::uint64_t Size() const override { return inner_.Size(); }
    bool SupportsConcurrentReads() const override { return concurrent_; }

private:
    MemoryVolume inner_;
    std::uint64_t badFrom_;
    std::uint64_t badTo_;
    bool concurrent_;
};

TEST(MftScan, AnIoErrorCostsOnlyTheRecordItHits) {
    SyntheticVolume v(4096, 64, {{4, 8}});
    for (std::uint64_t n = 16; n < 32; ++n) v.Put(n, DeletedFile(u"f" + std::u16string(1, u'a' + (n - 16))));
    // One bad sector inside record 20; the stale bytes in the batch buffer there would
    // otherwise pass for a record.
    // Read in one batch, then in batches of three records (the bad one in the middle of
    // one) both in turn and, from the third batch on, with the next batch read ahead on a
    // second thread.
    for (const auto& [batch, concurrent] : {std::pair{std::size_t{1} << 20, false}, std::pair{std::size_t{3072}, false},
                                            std::pair{std::size_t{3072}, true}}) {
        SCOPED_TRACE(testing::Message() << batch << (concurrent ? " read ahead" : " in turn"));
        // The bad range is the second 512-byte sector of record 20.
        FaultyVolume volume(v.Bytes(), v.Location(20) + 512, v.Location(20) + 1024, concurrent);
        ScanResult r;
        ScanOptions options;
        options.batchBytes = batch;
        RunScan(volume, v.Geometry(), r, options);
        // 16 records minus record 20. Index 4 is "ff" because "fe" from record 20 is missing.
        ASSERT_EQ(r.found.size(), 15u);
        EXPECT_EQ(r.found[3].name, "fd");
        EXPECT_EQ(r.found[4].name, "ff");
        EXPECT_EQ(r.found.back().name, "fp");
        EXPECT_EQ(LinesIn(r.reporter, LogColour::Maroon),
                  (std::vector<std::string>{std::string("Warning : File Record 20 out of 31 : ") + kRecordUnreadableMessage,
                                            "Warning : 1 MFT record could not be read; files in them are not listed"}));
    }
}

// A failing disk with a bad stretch of a thousand records in the MFT: it is skipped and
// come back to, so exactly its records are unreadable, at a few dozen failed reads rather
// than one per record.
TEST(MftScan, ALargeBadStretchCostsOnlyItsRecordsAtAFewFailedReads) {
    // The MFT is 1024 clusters starting at cluster 8, which gives 4096 records.
    SyntheticVolume v(4096, 1100, {{8, 1024}});  // 4096 records of 1 KiB
    for (std::uint64_t n = 16; n < 4096; ++n) {
        std::u16string name = u"f";
        for (const char c : std::to_string(n)) name += static_cast<char16_t>(c);
        v.Put(n, DeletedFile(name));
    }
    // The range starts at record 1000's second sector and is 1024 records long, so it ends at
    // Location(2024) + 512 and takes in record 2024's first sector.
    const ByteRange bad{v.Location(1000) + 512, v.Location(2024) - v.Location(1000)};
    test::FaultyVolume volume(v.Bytes(), {bad}, false);
    ScanResult r;
    RunScan(volume, v.Geometry(), r, {}, false);
    EXPECT_EQ(r.outcome.unreadableRecords, 1025u);  // records 1000 to 2024, the last by its first sector
    // Records 16 to 4095 make 4080 records, minus the unreadable ones.
    EXPECT_EQ(r.found.size(), 4080u - 1025u);
    std::uint64_t failed = 0;
    // Counts every read that overlaps the bad range; the bool comparison adds 0 or 1.
    for (const ByteRange& read : volume.Reads()) failed += read.offset < bad.offset + bad.length && bad.offset < read.offset + read.length;
    EXPECT_LE(failed, 40u);
}

TEST(MftScan, SparseRunsAndUnmappedTailAreSkippedWithWarnings) {
    // Clusters 4-7 (records 0-15), a sparse run of 2 clusters (16-23), clusters 20-21
    // (24-31); the $DATA claims 20000 clusters (80000 records) more than its runs map.
    SyntheticVolume v(4096, 64, {{4, 4}, {-1, 2}, {20, 2}}, 20000);
    v.Put(24, DeletedFile(u"after-the-hole"));
    MemoryVolume volume(v.Bytes());
    ScanResult r;
    RunScan(volume, v.Geometry(), r);
    EXPECT_EQ(Names(r.found), std::vector<std::string>{"after-the-hole"});
    // Record 24 is the first in the third run, at cluster 20.
    EXPECT_EQ(r.found[0].location, 20u * 4096);
    EXPECT_EQ(r.geometry.RecordCount, 80032);
    auto warnings = LinesIn(r.reporter, LogColour::Maroon);
    // 8 unmapped records (16 to 23), 7 zero records failing the fixup (25 to 31), one range
    // warning for 32 to 80031, and the summary.
    ASSERT_EQ(warnings.size(), 8u + 7u + 1u + 1u);
    // The zero records 25 to 31 warn but are not counted as unreadable; only the unmapped ones
    // are.
    EXPECT_EQ(r.outcome.unreadableRecords, 8u + 80000u);
    EXPECT_EQ(warnings.back(), "Warning : 80008 MFT records could not be read; files in them are not listed");
    warnings.pop_back();
    EXPECT_EQ(warnings[0], std::string("Warning : File Record 16 out of 80031 : ") + kRecordUnmappedMessage);
    EXPECT_EQ(warnings.back(),
              std::string("Warning : File Records 32 to 80031 out of 80031 : ") + kRecordUnmappedMessage);
    EXPECT_EQ(r.reporter.Messages().back(), "All File Records Analyzed (80032)");
}

TEST(MftScan, AStopAtTheMftsOwnRecordKeepsThePreviousRows) {
    SyntheticVolume v(4096, 64, {{4, 8}});
    // The first byte of record 0 is the first byte of cluster 4.
    v.Bytes()[4 * 4096] = 'X';  // record 0 loses its signature
    MemoryVolume volume(v.Bytes());
    ScanResult r;
    RunScan(volume, v.Geometry(), r);
    // The scan stops at the MFT's own record, so it never resets the rows or reports progress, and
    // it shows the error in a box.
    EXPECT_FALSE(r.outcome.pastMftRecord);
    EXPECT_EQ(r.resets, 0);
    EXPECT_TRUE(r.reporter.statuses.empty());
    ASSERT_EQ(r.reporter.boxes.size(), 1u);
    EXPECT_EQ(r.reporter.boxes[0].text,
              "Unable to Fixup the Update Sequence : Invalid Record Data : No FILE Identifier found\r\nUnable to "
              "continue.");
}

TEST(ExamineRecord, ShortAttributesAreReadOnlyAsFarAsTheyGo) {
    // The last attribute, a file name, ends by its length field after 3 of its 8 characters.
    TDynamicCharArray name = FileNameAttr(u"abcdefgh", 1);
    // Offset 4 holds the attribute's length. Setting it to 90 + 6 leaves 6 bytes of name, which is
    // 3 two-byte characters.
    test::PutU32(name, 4, 90 + 6);
    RecordBuilder b;
    // The short attribute comes last, so the data size and the times are still read in full.
    b.Add(StandardInformationAttr(kCreated, kChanged)).Add(ResidentDataAttr({1, 2})).Add(name);
    TDynamicCharArray record = b.Build();
    // ExamineFixedUpRecord expects a record whose update sequence has already been applied.
    ASSERT_TRUE(ApplyUpdateSequence(record));
    FoundFile found;
    ASSERT_TRUE(ExamineFixedUpRecord(record, found));
    EXPECT_EQ(found.name, "abc");
    EXPECT_EQ(found.size, 2u);
    EXPECT_EQ(found.creationTime, kCreated);
}

TEST(ExamineRecord, NamesConvertLikeUtf16LeToUtf8) {
    // The last two names hold a lone high surrogate and a lone low surrogate. Whatever
    // Utf16LeToUtf8 does with these, the scan's names must match it.
    const std::vector<std::u16string> names = {u"plain", u"Été 2010", u"日本語", u"\U0001F600 smile",
                                               std::u16string(1, char16_t{0xD800}) + u"x", u"x" + std::u16string(1, char16_t{0xDC00})};
    for (const std::u16string& name : names) {
        RecordBuilder b;
        b.Add(StandardInformationAttr(1, 2)).Add(FileNameAttr(name, 1)).Add(ResidentDataAttr({}));
        TDynamicCharArray record = b.Build();
        ASSERT_TRUE(ApplyUpdateSequence(record));
        TDynamicCharArray utf16;
        // Writes each code unit low byte first, as UTF-16LE.
        for (const char16_t c : name) {
            utf16.push_back(static_cast<std::uint8_t>(c));
            utf16.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        FoundFile found;
        ASSERT_TRUE(ExamineFixedUpRecord(record, found));
        EXPECT_EQ(found.name, Utf16LeToUtf8(utf16));
    }
}

}  // namespace
}  // namespace brevinor
