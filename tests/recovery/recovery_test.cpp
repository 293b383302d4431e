// The recovery of one record, on hand-made records in a volume held in memory: every row
// of the failure table with its exact texts, and the paths that succeed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/Volume.h"
#include "tests/support/Reported.h"
#include "recovery/Recovery.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecoveredBytes.h"
#include "tests/support/RecordBuilder.h"
#include "tests/support/RecordingReporter.h"

namespace brevinor {
namespace {

using test::LoggedLine;
using test::RecordBuilder;
using test::ShownBox;
// One-letter names for the log colours, to keep the tables of expected lines short.
constexpr LogColour K = LogColour::Black, G = LogColour::Green, R = LogColour::Red, M = LogColour::Maroon,
                    B = LogColour::Blue;

// 0x4400 is byte 17408, cluster 34 at 512 bytes a cluster. The 1024-byte record ends at 18432,
// below the pattern that starts at cluster 40, byte 20480.
constexpr std::uint64_t kLocation = 0x4400;
constexpr std::uint64_t kCreated = 133000000000000000;  // 2022-06-18 04:26:40 UTC
constexpr std::uint64_t kChanged = 133500000000000000;  // 2024-01-17 21:20:00 UTC

// Geometry of every in-memory volume here: 1024-byte records and one 512-byte sector per cluster,
// so cluster n starts at byte n × 512.
VolumeGeometry Geometry() {
    VolumeGeometry g;
    g.BytesPerFileRecord = 1024;
    g.BytesPerCluster = 512;
    g.BytesPerSector = 512;
    g.SectorsPerCluster = 1;
    return g;
}

TDynamicCharArray Text(std::string_view s) { return TDynamicCharArray(s.begin(), s.end()); }

// A volume of 64 KiB whose clusters 40 onwards hold a pattern, with the record at kLocation.
MemoryVolume VolumeWith(const TDynamicCharArray& record) {
    TDynamicCharArray bytes(64 * 1024, 0);
    // Byte i holds i % 251. Since 512 is not a multiple of 251, the same offset in neighbouring
    // clusters holds different values, so a read from the wrong cluster fails the byte checks.
    for (std::size_t i = 40 * 512; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    std::copy(record.begin(), record.end(), bytes.begin() + kLocation);
    return MemoryVolume(std::move(bytes));
}

// A record holding kCreated and kChanged, the name "hello.txt" in namespace 1, and the given $DATA
// attribute. Callers may change flags before Build.
RecordBuilder DeletedFile(TDynamicCharArray data) {
    RecordBuilder b;
    b.Add(test::StandardInformationAttr(kCreated, kChanged))
        .Add(test::FileNameAttr(u"hello.txt", 1))
        .Add(std::move(data));
    return b;
}

// An attribute cut to length bytes, its length field saying so.
TDynamicCharArray Cut(TDynamicCharArray attribute, std::size_t length) {
    // The value written at offset 4 is the attribute's own length field, so the recovery sees a
    // short attribute and not one whose length disagrees with its bytes.
    attribute.resize(length);
    test::PutU32(attribute, 4, static_cast<std::uint32_t>(length));
    return attribute;
}

// A recovered file with the bytes it would be written with.
struct Recovered : RecoveredFile {
    TDynamicCharArray data;
    StreamLosses losses;
};

// Builds a fresh volume around the record and recovers at kLocation. On success it reads the
// file's bytes from that volume, noting unreadable ranges in losses; on failure it returns
// nullopt, and the reporter keeps what was logged.
std::optional<Recovered> Recover(const TDynamicCharArray& record, test::RecordingReporter& reporter) {
    MemoryVolume volume = VolumeWith(record);
    auto file = test::RecoverAndReport(volume, Geometry(), kLocation, reporter);
    if (!file) return std::nullopt;
    // The volume lives only in this function, so the bytes must be read here, before it goes away.
    Recovered out{*file, {}, {}};
    out.data = test::RecoveredBytes(volume, *file, &out.losses);
    return out;
}

// Headings that begin each box's text; $4400 is kLocation as the window shows it.
const std::string kErrorHeading = "Error during File Recovery (File Record Address : $4400)\r\n";
const std::string kWarningHeading = "Warning during File Recovery (File Record Address : $4400)\r\n";

TEST(RecoverRecord, ResidentFileWithEveryLineInDebugMode) {
    test::RecordingReporter reporter;
    reporter.debugMode = true;
    // debugMode makes the recovery log its blue lines and hand over the dump of the record after
    // the fixup.
    const TDynamicCharArray record = DeletedFile(test::ResidentDataAttr(Text("Hello"))).Build();
    const auto file = Recover(record, reporter);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, "hello.txt");
    EXPECT_TRUE(file->nameFound);
    EXPECT_EQ(file->data, Text("Hello"));
    EXPECT_EQ(file->location, kLocation);
    EXPECT_EQ(file->creationTime, kCreated);
    EXPECT_EQ(file->changeTime, kChanged);
    EXPECT_EQ(file->creation, FileTimeToLocalDateTime(kCreated));
    // With TZ set to UTC, the local time equals the UTC time in kChanged's comment.
    EXPECT_EQ(file->change, (LocalDateTime{2024, 1, 17, 21, 20, 0, 0}));  // TZ=UTC
    const std::vector<LoggedLine> want = {
        {"FileRecord Data FixedUp", G},
        {"FixedUp FileRecordData Written : filerecord_fixedup.txt (1024 Bytes)", B},
        {"File actually listed as Deleted.", G},
        {"FileCreationTime : 133000000000000000", B},
        {"FileChangeTime : 133500000000000000", B},
        {"DateTime information retrieved", G},
        {"FileName : hello.txt", B},
        {"FileName information retrieved", G},
        {"Non-Resident Flag : 0", B},
        {"Data Attribute Size : 32", B},
        {"The Data Attribute is Resident.", K},
        {"Offset To Data : $18", B},
        {"Data Size : $05", B},
        {"Data Recovered", G},
    };
    EXPECT_EQ(reporter.lines, want);
    EXPECT_TRUE(reporter.boxes.empty());
    // The dump is the record after the fixup: the block ends hold their real bytes again.
    ASSERT_EQ(reporter.dumps.count("filerecord_fixedup.txt"), 1u);
    const TDynamicCharArray& dump = reporter.dumps["filerecord_fixedup.txt"];
    ASSERT_EQ(dump.size(), 1024u);
    // Offsets 510 and 511 are the last two bytes of the first 512-byte block. Zero there shows the
    // fixup put back the record's own bytes.
    EXPECT_EQ(dump[510], 0);
    EXPECT_EQ(dump[511], 0);
}

TEST(RecoverRecord, NonResidentFileReadsItsRuns) {
    test::RecordingReporter reporter;
    reporter.debugMode = true;
    // Three clusters at 50, then two at 50 - 8 = 42; 2000 of the 2560 bytes are the file.
    const TDynamicCharArray runs = {0x11, 0x03, 0x32, 0x11, 0x02, 0xF8, 0x00};
    const auto file = Recover(DeletedFile(test::NonResidentDataAttr(runs, 2000)).Build(), reporter);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->nonResident);
    ASSERT_EQ(file->data.size(), 2000u);
    for (std::size_t i = 0; i < 2000; ++i) {
        // Bytes 0 to 1535 come from cluster 50 on and the rest from cluster 42. Each is checked
        // against the pattern value at its volume offset.
        const std::size_t at = i < 1536 ? 50 * 512 + i : 42 * 512 + (i - 1536);
        ASSERT_EQ(file->data[i], at % 251) << i;
    }
    const std::vector<LoggedLine> want = {
        {"Non-Resident Flag : 1", B},
        {"Data Attribute Size : 72", B},
        {"The Data Attribute is Non-Resident.", K},
        {"Offset To Data Runs : $40", B},
        {"Data Size : $7D0", B},
        {"Data Runs retrieved.", G},
        {"Data Runs processed : Data Recovered", G},
    };
    // Only the last seven lines are compared; the lines before them are the record, date and name
    // lines of the resident test.
    const std::vector<LoggedLine> got(reporter.lines.end() - 7, reporter.lines.end());
    EXPECT_EQ(got, want);
}

TEST(RecoverRecord, NonResidentFileKeepsZerosPastItsInitializedSize) {
    test::RecordingReporter reporter;
    TDynamicCharArray data = test::NonResidentDataAttr({0x11, 0x02, 0x32, 0x00}, 1000);
    // Offset 56 of a non-resident attribute holds the initialized size, so only 300 of the 1000
    // bytes come from the runs.
    test::PutU64(data, 56, 300);  // initialized size
    const auto file = Recover(DeletedFile(data).Build(), reporter);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->data.size(), 1000u);
    // Byte 299, the last initialized byte, still comes from cluster 50; bytes 300 to 999, 700 of
    // them, must be zero.
    EXPECT_EQ(file->data[299], (50 * 512 + 299) % 251);
    EXPECT_EQ(std::count(file->data.begin() + 300, file->data.end(), 0), 700);
}

TEST(RecoverRecord, ZerosInPlaceOfDataAreWarnedAbout) {
    // Runs for 2 of the 5 clusters the real size needs, the second of them past the end
    // of the 64 KiB volume.
    test::RecordingReporter reporter;
    const TDynamicCharArray more = {0x11, 0x01, 0x7F, 0x11, 0x01, 0x01, 0x00};
    const auto file = Recover(DeletedFile(test::NonResidentDataAttr(more, 5 * 512)).Build(), reporter);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->data.size(), 5u * 512);
    // The unreadable cluster is found while the data is read, in bytes of the file.
    EXPECT_EQ(file->losses.unreadable, (std::vector<ByteRange>{{512, 512}}));
    // 5 × 512 = 2560 bytes are needed and the runs give 1024, so 1536 bytes from offset 1024 are
    // undescribed. That is the count in the warning below.
    EXPECT_EQ(file->stream.undescribed, (std::vector<ByteRange>{{1024, 3 * 512}}));
    const std::vector<LoggedLine> want = {
        {"Data Runs processed : Data Recovered", G},
        {"Warning : The Data Runs do not describe the last 1536 Bytes of the file. They were replaced by zeros.", M},
    };
    // The warning follows the success line: the recovery still succeeds, with zeros in place of
    // the bytes not described.
    EXPECT_EQ(std::vector<LoggedLine>(reporter.lines.end() - 2, reporter.lines.end()), want);
    EXPECT_EQ(reporter.boxes,
              (std::vector<ShownBox>{
                  {BoxKind::Warning, "Warning",
                   kWarningHeading + "The Data Runs do not describe the last 1536 Bytes of the file.\r\n"
                                     "They were replaced by zeros."}}));
}

TEST(RecoverRecord, WithoutDebugModeNoDump) {
    test::RecordingReporter reporter;
    const auto file = Recover(DeletedFile(test::ResidentDataAttr(Text("x"))).Build(), reporter);
    ASSERT_TRUE(file);
    EXPECT_TRUE(reporter.dumps.empty());
    // Blue lines are dropped by the front end's Reporter outside debug mode.
}

// A failure of the table: exact log lines from the point of failure on, one error box.
struct FailureCase {
    const char* what;
    TDynamicCharArray record;
    std::vector<LoggedLine> lastLines;
    std::string boxText;
};

TEST(RecoverRecord, FailuresEndTheRecoveryWithTheirTexts) {
    RecordBuilder inUse = DeletedFile(test::ResidentDataAttr(Text("x")));
    // Flag 0x0001 marks the record in use and 0x0002 marks a directory; either way it is no longer
    // a deleted file, and recovery stops.
    inUse.flags = 0x0001;
    RecordBuilder directory = DeletedFile(test::ResidentDataAttr(Text("x")));
    directory.flags = 0x0002;
    RecordBuilder noData;
    noData.Add(test::StandardInformationAttr(kCreated, kChanged)).Add(test::FileNameAttr(u"a", 1));
    TDynamicCharArray notFile = DeletedFile(test::ResidentDataAttr(Text("x"))).Build();
    // Changing the signature's first byte makes the fixup fail before any attribute is read.
    notFile[0] = 'B';

    const std::string noLongerDeleted = kErrorHeading + "The file seems no longer listed as Deleted.\r\nUnable to continue.";
    const std::string noDataBox = kErrorHeading + "Unable to get any DataType information.\r\nUnable to continue.";
    const std::string runsBox = kErrorHeading + "Unable to compute correctly the DataRuns information.\r\nUnable to continue.";
    const LoggedLine noDataLine{"Error : Unable to get any DataType information", R};
    const LoggedLine runsLine{"Error : Unable to compute correctly the DataRuns information.", R};
    // Each Cut leaves $DATA shorter than the fields its flag calls for, so those cases all end
    // with the same no-DataType line and box.
    const std::vector<FailureCase> cases = {
        {"no FILE signature", notFile,
         {{"Error during File Recovery (File Record Address : $4400) : "
           "Unable to Fixup the Update Sequence : Invalid Record Data : No FILE Identifier found",
           R}},
         kErrorHeading + "Unable to Fixup the Update Sequence : Invalid Record Data : No FILE Identifier found\r\n"
                         "Unable to continue."},
        {"in use again", inUse.Build(), {{"Error : The file seems no longer listed as Deleted.", R}}, noLongerDeleted},
        {"a directory now", directory.Build(), {{"Error : The file seems no longer listed as Deleted.", R}},
         noLongerDeleted},
        {"no $DATA", noData.Build(), {noDataLine}, noDataBox},
        {"$DATA too short for its flag", DeletedFile(Cut(test::ResidentDataAttr(Text("x")), 8)).Build(), {noDataLine},
         noDataBox},
        {"resident $DATA too short", DeletedFile(Cut(test::ResidentDataAttr(Text("x")), 0x15)).Build(), {noDataLine},
         noDataBox},
        {"non-resident $DATA too short",
         DeletedFile(Cut(test::NonResidentDataAttr({0x11, 0x01, 0x30, 0x00}, 10), 0x37)).Build(), {noDataLine},
         noDataBox},
        {"run list crosses the attribute's end", DeletedFile(test::NonResidentDataAttr({0x11, 0x01, 0x30, 0x11, 0x01, 0x01, 0x41, 0x01}, 10)).Build(),
         {{"Data Runs retrieved.", G}, runsLine, {"Reason : run at byte 6 crosses the end of the run list", R}}, runsBox},
        {"empty run list", DeletedFile(Cut(test::NonResidentDataAttr({}, 10), 64)).Build(),
         {{"Data Runs retrieved.", G}, runsLine, {"Reason : the run list is empty", R}}, runsBox},
        {"real size beyond the limit", DeletedFile(test::NonResidentDataAttr({0x00}, 0x80000000)).Build(),
         {{"Data Runs retrieved.", G}, runsLine, {"Reason : the run list is empty", R}}, runsBox},
    };
    // For each case, recovery must fail, the log's last lines must match exactly, and exactly one
    // error box must be shown.
    for (const auto& c : cases) {
        test::RecordingReporter reporter;
        EXPECT_FALSE(Recover(c.record, reporter)) << c.what;
        ASSERT_GE(reporter.lines.size(), c.lastLines.size()) << c.what;
        // The number of expected lines picks the log's tail, so lines logged before the failure
        // are not compared.
        const std::vector<LoggedLine> last(reporter.lines.end() - static_cast<std::ptrdiff_t>(c.lastLines.size()),
                                           reporter.lines.end());
        EXPECT_EQ(last, c.lastLines) << c.what;
        EXPECT_EQ(reporter.boxes, (std::vector<ShownBox>{{BoxKind::Error, "Error", c.boxText}})) << c.what;
    }
}

// The error a failed recovery returns says why, where the window's fixed texts do not:
// a size beyond the allocation (logged under the fixed line), a record that cannot be read
// whole (no longer taken for a record without its identifier).
TEST(RecoverRecord, TheErrorSaysWhyTheRecoveryEnded) {
    TDynamicCharArray oversized = test::NonResidentDataAttr({0x11, 0x01, 0x05, 0x00}, 5000);
    // Offset 40 holds the allocated size. A real size of 5000 above 4096 is refused with the
    // reason below.
    test::PutU64(oversized, 40, 4096);  // allocated size below the real size
    const std::string sizeReason = "the real size 5000 is more than the allocated size 4096";
    // 17408 is kLocation. The volume for this case is kLocation + 512 bytes, so only 512 of the
    // record's 1024 bytes exist.
    const std::string unread = "byte 17408: the file record could not be read: expected 1024 bytes, found 512";
    const struct {
        const char* what;
        TDynamicCharArray volume;
        std::string error;
        std::vector<LoggedLine> lastLines;
        std::string boxText;
    } cases[] = {
        {"real size above the allocated size", VolumeWith(DeletedFile(oversized).Build()).Bytes(),
         "Error : Unable to compute correctly the DataRuns information : " + sizeReason,
         {{"Error : Unable to compute correctly the DataRuns information.", R}, {"Reason : " + sizeReason, R}},
         kErrorHeading + "Unable to compute correctly the DataRuns information.\r\nUnable to continue."},
        {"record cut by the volume's end", TDynamicCharArray(kLocation + 512, 0), unread,
         {{"Error during File Recovery (File Record Address : $4400) : " + unread, R}},
         kErrorHeading + unread + "\r\nUnable to continue."},
    };
    for (const auto& c : cases) {
        // Each case gets its own volume, copied from its bytes.
        MemoryVolume volume{TDynamicCharArray(c.volume)};
        test::RecordingReporter reporter;
        const Result<RecoveredFile> file = test::RecoverAndReport(volume, Geometry(), kLocation, reporter);
        ASSERT_FALSE(file) << c.what;
        // The returned error carries the reason, while the box keeps the window's fixed text.
        EXPECT_EQ(file.error().Message(), c.error) << c.what;
        ASSERT_GE(reporter.lines.size(), c.lastLines.size()) << c.what;
        EXPECT_EQ(std::vector<LoggedLine>(reporter.lines.end() - static_cast<std::ptrdiff_t>(c.lastLines.size()),
                                          reporter.lines.end()),
                  c.lastLines)
            << c.what;
        EXPECT_EQ(reporter.boxes, (std::vector<ShownBox>{{BoxKind::Error, "Error", c.boxText}})) << c.what;
    }
}

TEST(RecoverRecord, ATornBlockIsWarnedAboutAndNamedInTheFile) {
    TDynamicCharArray record = DeletedFile(test::ResidentDataAttr(Text("Hello"))).Build();
    // Byte 1023 ends the second 512-byte block. Changing it makes the fixup report block 2 as
    // torn, while the attribute bytes stay as they were.
    record[1023] ^= 0xFF;  // the second block's end no longer holds the sequence number
    test::RecordingReporter reporter;
    const auto file = Recover(record, reporter);
    ASSERT_TRUE(file);
    // Recovery goes on: the torn block is listed as 2, the data is still read, and the warning is
    // logged before the fixup line.
    EXPECT_EQ(file->tornBlocks, std::vector<std::size_t>{2});
    EXPECT_EQ(file->data, Text("Hello"));
    ASSERT_GE(reporter.lines.size(), 2u);
    EXPECT_EQ(reporter.lines[0], (LoggedLine{"Warning : Invalid Data Record : The sector #2 may be corrupted!", M}));
    EXPECT_EQ(reporter.lines[1], (LoggedLine{"FileRecord Data FixedUp", G}));
    EXPECT_EQ(reporter.boxes, (std::vector<ShownBox>{{BoxKind::Warning, "Warning",
                                                      "Warning : Invalid Data Record : Sector #2 may be corrupted!\r\n"
                                                      "Click OK to continue."}}));
    // TornBlockNote gives the note for a torn block by its number.
    EXPECT_EQ(TornBlockNote(2), "sector #2 of the file record may be corrupted");
}

TEST(RecoverRecord, MissingDatesAndNameFallBackWithWarnings) {
    const std::string dateBox =
        kWarningHeading + "Unable to retrieve the file DateTime information.\r\nDefault values will be used instead.";
    const std::string nameBox =
        kWarningHeading + "Unable to retrieve the file FileName information.\r\nDefault value will be used instead.";
    struct Case {
        const char* what;
        RecordBuilder builder;
        // datesFound and nameFound say which of the two warnings and fallbacks the case expects.
        bool datesFound;
        bool nameFound;
    };
    RecordBuilder none;
    none.Add(test::ResidentDataAttr(Text("abc")));
    RecordBuilder dosOnly;
    // The name is in namespace 2 only, with no other name, so the file falls back to
    // UntitledFile.xxx while the dates are still found.
    dosOnly.Add(test::StandardInformationAttr(kCreated, kChanged))
        .Add(test::FileNameAttr(u"HELLO~1.TXT", 2))
        .Add(test::ResidentDataAttr(Text("abc")));
    RecordBuilder shortOnes;
    // Both attributes are cut below the length their values need, so they are present but give
    // neither dates nor a name.
    shortOnes.Add(Cut(test::StandardInformationAttr(kCreated, kChanged), 0x27))
        .Add(Cut(test::FileNameAttr(u"hello.txt", 1), 0x59))
        .Add(test::ResidentDataAttr(Text("abc")));
    const std::vector<Case> cases = {
        {"neither attribute", none, false, false},
        {"only a DOS name", dosOnly, true, false},
        {"both too short", shortOnes, false, false},
    };
    for (const auto& c : cases) {
        test::RecordingReporter reporter;
        // Taken before recovery, so the default "now" dates can be checked to be no earlier than
        // this.
        const LocalDateTime before = CurrentLocalDateTime();
        const auto file = Recover(c.builder.Build(), reporter);
        ASSERT_TRUE(file) << c.what;
        EXPECT_EQ(file->data, Text("abc")) << c.what;
        std::vector<ShownBox> boxes;
        if (!c.datesFound) {
            boxes.push_back({BoxKind::Warning, "Warning", dateBox});
            EXPECT_FALSE(file->creationTime) << c.what;
            // Without dates, creation and change both fall back to the same value.
            EXPECT_EQ(file->creation, file->change) << c.what;
            EXPECT_GE(file->creation.year, before.year) << c.what;
            const auto& m = reporter.Messages();
            const auto at = std::find(m.begin(), m.end(), "Warning : Unable to retrieve the file DateTime information.");
            ASSERT_NE(at, m.end()) << c.what;
            EXPECT_EQ(*(at + 1), "DateTime information recreated (default value: now)");
        }
        if (!c.nameFound) {
            boxes.push_back({BoxKind::Warning, "Warning", nameBox});
            EXPECT_EQ(file->name, "UntitledFile.xxx") << c.what;
            EXPECT_FALSE(file->nameFound);
            const std::vector<LoggedLine> want = {
                {"Warning : Unable to retrieve the file FileName information.", M},
                {"FileName information recreated (default value: UntitledFile.xxx)", M},
            };
            const auto at = std::find(reporter.lines.begin(), reporter.lines.end(), want[0]);
            ASSERT_NE(at, reporter.lines.end()) << c.what;
            EXPECT_EQ(*(at + 1), want[1]) << c.what;
        }
        // One box for each missing part, dates before name, and no others.
        EXPECT_EQ(reporter.boxes, boxes) << c.what;
    }
}

TEST(RecoverRecord, ResidentEdgeCases) {
    // A zero-length value gives no bytes. A non-resident flag other than 0 or 1, or a value
    // that would cross the attribute's end, is a damaged $DATA: refused, as the scan
    // leaves such a record out of its list.
    TDynamicCharArray flagTwo = test::ResidentDataAttr(Text("abc"));
    // Offset 8 holds the non-resident flag.
    flagTwo[8] = 2;
    TDynamicCharArray tooLong = test::ResidentDataAttr(Text("abcdefgh"));
    // Offset 16 holds the resident value's length; 1000 reaches far past the attribute's end.
    test::PutU32(tooLong, 16, 1000);
    test::RecordingReporter empty;
    const auto file = Recover(DeletedFile(test::ResidentDataAttr({})).Build(), empty);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->data.empty());
    // An empty value is still read as resident and gives a file of zero bytes.
    EXPECT_NE(std::find(empty.lines.begin(), empty.lines.end(), LoggedLine{"Non-Resident Flag : 0", B}), empty.lines.end());

    for (const auto& [what, attribute] : {std::pair{"flag 2", flagTwo}, std::pair{"value longer than the attribute", tooLong}}) {
        test::RecordingReporter reporter;
        EXPECT_FALSE(Recover(DeletedFile(attribute).Build(), reporter)) << what;
        EXPECT_EQ(reporter.lines.back(), (LoggedLine{"Error : Unable to get any DataType information", R})) << what;
    }
}

TEST(RecoverRecord, NameLengthPastTheAttributeGivesWhatItHolds) {
    TDynamicCharArray name = test::FileNameAttr(u"hello.txt", 1);
    // Offset 24 passes the resident attribute header, and byte 64 of the name value is its length
    // in UTF-16 code units. Reading stops at the attribute's end, so the name keeps "hello.txt"
    // and stays within 12 bytes.
    name[24 + 64] = 200;  // claims 200 code units; the attribute holds 9 and padding
    RecordBuilder b;
    b.Add(test::StandardInformationAttr(kCreated, kChanged)).Add(name).Add(test::ResidentDataAttr(Text("x")));
    test::RecordingReporter reporter;
    const auto file = Recover(b.Build(), reporter);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name.substr(0, 9), "hello.txt");
    EXPECT_LE(file->name.size(), 12u);
}

TEST(RecoverRecord, EveryDamagedByteEndsCleanly) {
    // Each byte of a sound record set to 00, 80 and FF in turn: the recovery either
    // succeeds with data no larger than the size limit or reports one error box; it never
    // reads outside its buffers (the sanitizer build checks that).
    const TDynamicCharArray runs = {0x11, 0x03, 0x32, 0x11, 0x02, 0xF8, 0x00};
    const TDynamicCharArray sound = DeletedFile(test::NonResidentDataAttr(runs, 2000)).Build();
    MemoryVolume volume = VolumeWith(sound);
    // 1024 positions times three values. The sound record is copied back each time, so only one
    // byte differs from it.
    for (std::size_t at = 0; at < sound.size(); ++at) {
        for (const std::uint8_t value : {0x00, 0x80, 0xFF}) {
            std::copy(sound.begin(), sound.end(), volume.Bytes().begin() + kLocation);
            volume.Bytes()[kLocation + at] = value;
            test::RecordingReporter reporter;
            const auto file = test::RecoverAndReport(volume, Geometry(), kLocation, reporter);
            if (file) {
                // On success, the zeros standing in for undescribed bytes never exceed the
                // volume's size.
                EXPECT_LE(file->stream.UndescribedBytes(), volume.Size());
            } else {
                // On failure, the last box must be an error and the last log line red.
                ASSERT_FALSE(reporter.boxes.empty()) << at;
                EXPECT_EQ(reporter.boxes.back().kind, BoxKind::Error) << at;
                EXPECT_EQ(reporter.lines.back().colour, LogColour::Red) << at;
            }
        }
    }
}

TEST(RecoverFromOpenedDrive, SaysTheDriveIsOpenAndKeepsItForTheWrite) {
    const std::string dir = test::MakeTempDir();
    const std::string image = dir + "/volume.img";
    {
        MemoryVolume volume = VolumeWith(DeletedFile(test::ResidentDataAttr(Text("Hello"))).Build());
        std::ofstream out(image, std::ios::binary);
        out.write(reinterpret_cast<const char*>(volume.Bytes().data()), static_cast<std::streamsize>(volume.Bytes().size()));
    }
    test::RecordingReporter reporter;
    OpenVolumeResult open = OpenVolume(image);
    ASSERT_TRUE(open.volume) << open.errorText;
    RecoveryTrace trace;
    // The opened volume is moved into the recovery, and the file keeps it as source so its bytes
    // can be read for the write afterwards. The trace is then reported as RecoverAndReport would
    // report it.
    const auto file = RecoverFromOpenedDrive(std::move(open.volume), Geometry(), kLocation, {}, &trace);
    app::ReportRecovery(kLocation, trace, file, reporter);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->source);
    EXPECT_EQ(test::RecoveredBytes(*file->source, *file), Text("Hello"));
    ASSERT_GE(reporter.lines.size(), 1u);
    EXPECT_EQ(reporter.lines[0], (LoggedLine{"FileRecord Data FixedUp", G}));
    // Removes the image and then its folder, which must be empty by then for the second call to
    // succeed.
    std::remove(image.c_str());
    std::remove(dir.c_str());
}

// A row above 0 and a location that is not blank are both needed.
TEST(SelectionAllowsRecovery, NeedsARowAndAFirstLocation) {
    EXPECT_TRUE(SelectionAllowsRecovery(1, "$4400"));
    EXPECT_TRUE(SelectionAllowsRecovery(7, "$4400"));
    EXPECT_FALSE(SelectionAllowsRecovery(0, "$4400"));
    EXPECT_FALSE(SelectionAllowsRecovery(-1, "$4400"));
    EXPECT_FALSE(SelectionAllowsRecovery(1, ""));
    EXPECT_FALSE(SelectionAllowsRecovery(1, " "));
}

}  // namespace
}  // namespace brevinor
