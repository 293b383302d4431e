// The window's texts that do not need a toolkit: drive entries, open errors, the scan's
// percentage and counts, how a row's condition is shown, the captions, the details
// dialog's lines and what the grid shows of a name read from the disk.
#include <gtest/gtest.h>

#include <cerrno>

#include "app/ConditionStyle.h"
#include "app/DriveEntryText.h"
#include "app/FileDetailsText.h"
#include "app/GridText.h"
#include "app/MainLayout.h"
#include "app/OpenErrorText.h"
#include "app/ScanStatusText.h"
#include "app/VisibleText.h"
#include "app/WindowTexts.h"
#include "platform/Volume.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordingReporter.h"

namespace brevinor::app {
namespace {

// DriveShortName keeps only the last path component and turns an "@N" partition suffix into " #N".
// ShortSizeText uses decimal units (1000, not 1024), with one decimal below 10 and none from 10
// up. For example, 8,388,608 is 8.39 MB, shown as "8.4 MB"; 9,960,000 rounds to 10.0 and drops the
// decimal ("10 MB"); 999,600,000,000 rounds up into the next unit ("1.0 TB", not "1000 GB");
// UINT64_MAX, about 1.8e19, is "18 EB".
TEST(DriveEntryText, ShortNamesAndSizes) {
    EXPECT_EQ(DriveShortName("/dev/sdb1"), "sdb1");
    EXPECT_EQ(DriveShortName("/images/disk.E01@2"), "disk.E01 #2");
    EXPECT_EQ(DriveShortName("disk.img"), "disk.img");

    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, "0 B"},          {999, "999 B"},          {1000, "1.0 kB"},         {8'388'608, "8.4 MB"},
        {9'960'000, "10 MB"}, {60'022'480'896, "60 GB"}, {500'107'862'016, "500 GB"}, {999'600'000'000, "1.0 TB"},
        {UINT64_MAX, "18 EB"},
    };
    // Streaming the byte count names the failing input in the message.
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(ShortSizeText(bytes), text) << bytes;
}

// DriveFacts is brace-initialised in field order: path, opened, error text, size, file system,
// label. Only the parts that are known are joined with the separator. The file system is shown
// upper-cased, an empty label is dropped, and a drive that did not open shows its short name and
// error text alone.
TEST(DriveEntryText, PartsThatAreKnownJoined) {
    DriveFacts facts{"/dev/sdb1", true, "", 500'107'862'016, "ntfs", "DATA"};
    EXPECT_EQ(DriveEntryText(facts), "sdb1 \xC2\xB7 NTFS \xC2\xB7 500 GB \xC2\xB7 DATA");
    facts = {"/x/disk.E01@2", true, "", 60'022'480'896, "ntfs", ""};
    EXPECT_EQ(DriveEntryText(facts), "disk.E01 #2 \xC2\xB7 NTFS \xC2\xB7 60 GB");
    facts = {"/dev/vda", false, "Permission denied", 0, "", ""};
    EXPECT_EQ(DriveEntryText(facts), "vda \xC2\xB7 Permission denied");
}

TEST(DriveEntryText, ReadFromARealImage) {
    const std::string image = test::FixtureImage("sample");
    const DriveFacts facts = ReadDriveFacts(image);
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.fileSystem, "ntfs");
    // rfind(prefix, 0) == 0 checks that the text starts with the prefix, so the fixture's size and
    // label do not need to be fixed here.
    EXPECT_EQ(DriveEntryText(facts).rfind("sample.img \xC2\xB7 NTFS \xC2\xB7 ", 0), 0u) << DriveEntryText(facts);

    // This nonexistent path is also used by OpenVolume below, so both calls meet the same system
    // error.
    const DriveFacts missing = ReadDriveFacts("/nonexistent/disk.img");
    EXPECT_FALSE(missing.opened);
    // The system's own words for it (strerror's on Linux, the Win32 message on Windows).
    const OpenVolumeResult system = OpenVolume("/nonexistent/disk.img");
    EXPECT_EQ(DriveEntryText(missing), "disk.img \xC2\xB7 " + system.errorText);
}

// The fourth argument is the separator placed between "Invalid Handle Value" and the "Error N :
// text" detail in the box, and it is copied as given (here " \r\n "). The log line always joins
// them with " : ". The advice follows after a plain "\r\n", and ENOENT on an image file gives the
// advice about the file's name and folder.
TEST(OpenErrorText, ReasonInWordsThenWhatHappenedAndWhatToDo) {
    const OpenErrorTexts image = OpenErrorFor("/tmp/a.img", ENOENT, "No such file or directory", " \r\n ", false);
    EXPECT_EQ(image.logLine, "Invalid Handle Value : Error 2 : No such file or directory");
    EXPECT_EQ(image.boxText, "Invalid Handle Value \r\n Error 2 : No such file or directory\r\n"
                             "\"/tmp/a.img\" was not found: check the image file's name and folder.");

    // A device the user may not read: the administrator line, unless the program already runs
    // as root; an image file the user may not read is a matter of the file's permissions.
    EXPECT_EQ(OpenErrorFor("/dev/sdb1", EACCES, "Permission denied", "\r\n", false).boxText,
              std::string("Invalid Handle Value\r\nError 13 : Permission denied\r\n"
                          "The system refused to open \"/dev/sdb1\" for reading.\r\n") +
                  kAdministratorRightsLine);
    // A device path with an "@N" partition suffix still counts as a device, and EPERM is treated
    // like EACCES.
    EXPECT_TRUE(NeedsAdministratorRights("/dev/sdb@2", EPERM));
    EXPECT_FALSE(NeedsAdministratorRights("/dev/sdb", ENOENT));
    // With an empty system text, the detail is the code alone, with no trailing " : ".
    EXPECT_EQ(OpenErrorDetail(5, ""), "Error 5");
}

// The advice depends on the failure kind and, for AccessDenied, on whether the path is a device, a
// Windows drive or an image file, and on whether the program runs elevated.
TEST(OpenErrorText, AdviceNamesTheVolumeForEachKindOfFailure) {
    using enum OpenFailureKind;
    // drive is the path as the user chose it; elevated says whether the program already runs as
    // root or administrator.
    struct Case {
        const char* drive;
        OpenFailureKind kind;
        bool elevated;
        std::string advice;
    };
    // In the AccessDenied cases, an elevated device gets the security-module sentence, a
    // non-elevated drive letter gets the Windows administrator line, and an image file gets the
    // permissions sentence. The kinds after that use the same wording whatever the path looks
    // like.
    const Case cases[] = {
        {"/dev/sdb1", NotFound, true,
         "\"/dev/sdb1\" was not found: check that the disk is still connected, then choose it again in the list."},
        {"/dev/sdb1", AccessDenied, true,
         "The system refused to open \"/dev/sdb1\" for reading, although the program runs as root: a security "
         "module (SELinux, AppArmor) or the limits of a container may forbid reading the disk."},
        {"X:", AccessDenied, false,
         std::string("The system refused to open \"X:\" for reading.\r\n") + kWindowsAdministratorRightsLine},
        {"\\\\.\\PhysicalDrive1", AccessDenied, true,
         "Windows refused to open \"\\\\.\\PhysicalDrive1\" for reading, although the program runs as "
         "administrator: another program (disk encryption, backup or antivirus software) may hold the drive."},
        {"/img/a.img", AccessDenied, true,
         "You may not read \"/img/a.img\": check the file's permissions, or copy it to a folder you can read."},
        {"/dev/sdb", InUse, false, "Another program holds \"/dev/sdb\" for itself: close it, then scan again."},
        {"/dev/sdb", Unreadable, true,
         "\"/dev/sdb\" did not answer or could not be read: if the disk is failing, image it first (for example "
         "with ddrescue) and scan the image."},
        {"/img", IsFolder, false, "\"/img\" is a folder: choose a disk, a partition or an image file."},
        {"/img/a.E01", Other, false, "Could not open \"/img/a.E01\"."},
    };
    // Streaming c.drive names the failing row, since several rows share a kind.
    for (const Case& c : cases) EXPECT_EQ(OpenFailureAdvice(c.drive, c.kind, c.elevated), c.advice) << c.drive;
}

TEST(OpenErrorText, WindowsDriveRefusedWithAccessDeniedNeedsAdministrator) {
    // Win32's ERROR_ACCESS_DENIED (5) on a drive letter, written either way.
    for (const char* drive : {"\\\\.\\X:", "X:", "c:"}) {
        // 5 is the Win32 code, not errno, so these paths are judged by their Windows spelling.
        EXPECT_TRUE(NeedsAdministratorRights(drive, 5)) << drive;
        // The box ends with the Windows administrator line, not the Unix one used for "/dev/sdb1".
        EXPECT_EQ(OpenErrorFor(drive, 5, "Access is denied.", "\r\n", false).boxText,
                  std::string("Invalid Handle Value\r\nError 5 : Access is denied.\r\nThe system refused to open \"") +
                      drive + "\" for reading.\r\n" + kWindowsAdministratorRightsLine)
            << drive;
    }
    // Another error on a drive, the same error on an image file or a longer device path.
    EXPECT_FALSE(NeedsAdministratorRights("\\\\.\\X:", 2));
    // Only a bare one-letter drive, with or without the "\\.\" prefix, qualifies. A path below a
    // drive letter, a PhysicalDrive name, or two letters before the colon does not.
    EXPECT_FALSE(NeedsAdministratorRights("C:\\images\\disk.img", 5));
    EXPECT_FALSE(NeedsAdministratorRights("\\\\.\\PhysicalDrive0", 5));
    EXPECT_FALSE(NeedsAdministratorRights("XY:", 5));
}

// OpenVolumeExplained must report the failure exactly once to the reporter: one red log line and
// one error box titled "Error". It returns a null volume.
TEST(OpenErrorText, OpenVolumeExplainedReportsOnce) {
    test::RecordingReporter reporter;
    const OpenVolumeResult open = OpenVolumeExplained("/nonexistent/disk.img", reporter, "\r\n");
    EXPECT_EQ(open.volume, nullptr);
    const OpenVolumeResult system = OpenVolume("/nonexistent/disk.img");  // the system's code and words
    // The expected detail is built from OpenVolume's own code and text, so it matches whatever the
    // platform reports.
    const std::string detail = "Error " + std::to_string(system.errorCode) + " : " + system.errorText;
    ASSERT_EQ(reporter.lines.size(), 1u);
    EXPECT_EQ(reporter.lines[0], (test::LoggedLine{"Invalid Handle Value : " + detail, LogColour::Red}));
    ASSERT_EQ(reporter.boxes.size(), 1u);
    EXPECT_EQ(reporter.boxes[0],
              (test::ShownBox{BoxKind::Error, "Error",
                              "Invalid Handle Value\r\n" + detail +
                                  "\r\n\"/nonexistent/disk.img\" was not found: check the image file's name and folder."}));
}
// Control characters become their Unicode Control Pictures symbols (line feed, carriage return,
// tab, delete). Bidirectional, isolate and line-separator characters are spelled out as
// "<U+XXXX>", so a name cannot split the row or reverse what follows it. Ordinary letters, CJK and
// emoji pass unchanged, and an invalid UTF-8 byte becomes U+FFFD.
TEST(VisibleText, NamesCannotBreakOrReorderTheLine) {
    EXPECT_EQ(VisibleText("line1\nline2\r\tend\x7F"), "line1\u240Aline2\u240D\u2409end\u2421");
    EXPECT_EQ(VisibleText("abc\u202Etxt.exe"), "abc<U+202E>txt.exe");
    EXPECT_EQ(VisibleText("\u0085\u2028\u2066x\u061C"), "<U+0085><U+2028><U+2066>x<U+061C>");
    EXPECT_EQ(VisibleText("Été 日本 📁"), "Été 日本 📁");
    EXPECT_EQ(VisibleText("bad\xFF"), "bad\uFFFD");
}

// ExtensionOf starts at the last dot of the last backslash-separated component and keeps its case.
// A dot that only appears in a folder part gives no extension, and neither does a colon after the
// dot ("file.txt:stream"). A name that starts with a dot, or is just ".", keeps the whole name,
// and a trailing dot gives ".".
TEST(FileDetailsText, ExtensionRuleAndUnknownTypeNames) {
    const std::pair<const char*, const char*> extensions[] = {
        {"UntitledFile.xxx", ".xxx"}, {"archive.tar.gz", ".gz"},   {"README", ""},
        {"", ""},                     {"notes.", "."},             {".", "."},
        {".bashrc", ".bashrc"},       {"dir.d\\file", ""},         {"file.txt:stream", ""},
        {"dir\\file.doc", ".doc"},    {"r\xC3\xA9sum\xC3\xA9.PDF", ".PDF"},
    };
    for (const auto& [name, extension] : extensions) EXPECT_EQ(ExtensionOf(name), extension) << name;

    // UnknownTypeName strips one leading dot and appends " File", so "..X" keeps its second dot.
    // An empty result leaves the bare "File".
    const std::pair<const char*, const char*> typeNames[] = {
        {".QQQZZ", "QQQZZ File"}, {"QQQZZ", "QQQZZ File"}, {".", "File"}, {"", "File"}, {"..X", ".X File"},
    };
    for (const auto& [extension, typeName] : typeNames) EXPECT_EQ(UnknownTypeName(extension), typeName) << extension;
}

TEST(FileDetailsText, LinesWithTheNameAndFolderMadeVisible) {
    FileDetails details;
    details.name = "photo\u202Egpj.exe";
    details.size = 184320;
    // The braces fill the date-time fields in order, with a trailing zero. The expected lines
    // below go through FormatDateTimeC, so the test does not fix its output.
    details.created = {2024, 3, 15, 14, 32, 7, 0};
    details.changed = {2024, 4, 2, 0, 0, 0, 0};
    // The location is shown as "$" followed by upper-case hexadecimal: here "$C0012400".
    details.location = 0xC0012400;
    // FolderLine makes the folder visible, so the embedded line feed reaches the dialog as a
    // symbol.
    details.folderLine = FolderLine({"\\Two\nLines", true, {}});
    details.conditionLine = ConditionLine({Condition::Intact, 0});
    const FileDetailsLines lines = DetailsLines(details);
    EXPECT_EQ(lines.name, "photo<U+202E>gpj.exe");
    EXPECT_EQ(lines.size, "184320 Bytes");
    EXPECT_EQ(lines.created.rfind("Creation : ", 0), 0u);
    EXPECT_EQ(lines.created, "Creation : " + FormatDateTimeC(details.created));
    EXPECT_EQ(lines.changed, "Last Change : " + FormatDateTimeC(details.changed));
    EXPECT_EQ(lines.location, "MFT File Record Location on Hard Drive : $C0012400");
    EXPECT_EQ(lines.folder, "Folder : \\Two\u240ALines");
    // The condition line is passed through unchanged.
    EXPECT_EQ(lines.condition, details.conditionLine);

    // Without a folder and condition, their lines stay empty (the dialog leaves them out).
    const FileDetailsLines bare = DetailsLines({"a.txt", 0, {}, {}, 0, "", ""});
    EXPECT_EQ(bare.folder, "");
    EXPECT_EQ(bare.condition, "");
    EXPECT_EQ(bare.location, "MFT File Record Location on Hard Drive : $00");
}

// PlaceOf throws for a name the layout lacks, so every entry of both tables must name a placed
// control.
TEST(WindowTexts, EveryTextNamesAControlOfTheLayout) {
    for (const auto table : {WindowTexts(), WindowHints()}) {
        for (const ControlText& entry : table) EXPECT_NO_THROW(PlaceOf(entry.name)) << entry.name;
    }
    EXPECT_EQ(TextOf("Drive_SerialLbl"), "Serial : Unknown");
    EXPECT_EQ(HintOf("ScannedFiles_OffsetEdit"), "Hexadecimal Value Required");
    // TextOf and HintOf throw std::out_of_range for a name missing from their own table.
    // RecoverBtn has a place but no hint.
    EXPECT_THROW(TextOf("NoSuchControl"), std::out_of_range);
    EXPECT_THROW(HintOf("RecoverBtn"), std::out_of_range);
    EXPECT_NE(HintOf("ScanBtn").find("Deep Scan"), std::string_view::npos);
    // An empty volume name is shown as "Unknown".
    EXPECT_EQ(DriveNameText(""), "Name : Unknown");
    EXPECT_EQ(DriveNameText("DATA"), "Name : DATA");
}

// ResultTable::Add stores the row; GridCellText(table, row, column) is what the grid draws.
TEST(GridText, NamesAndFoldersFromTheDiskCannotBreakTheRow) {
    ResultTable table;
    FoundFile file;
    file.location = 0x4000;
    file.name = "two\nlines\u202Etxt.exe";
    file.size = 12;
    file.folder = "\\Gone\r\nHere";
    file.folderComplete = true;
    table.Add(file);
    // Column 0 is the location as "$" plus hexadecimal (0x4000 gives "$4000"), column 1 the name
    // made visible, and column 2 whatever the table's own cell holds.
    EXPECT_EQ(GridCellText(table, 0, 0), "$4000");
    EXPECT_EQ(GridCellText(table, 0, 1), "two\u240Alines<U+202E>txt.exe");
    EXPECT_EQ(GridCellText(table, 0, 2), table.Cell(0, 2));
    // The hint keeps its own line break between the folder and the condition, and no other.
    EXPECT_EQ(RowHintText(table.Facts(0)), "Folder : \\Gone\u240D\u240AHere\nCondition : " +
                                              ConditionText(file.condition));
}

// The percentage is truncated, not rounded. 100133 × 100 / 200267 = 49.99 gives 49, and 200266 of
// 200267 gives 99; only the last record gives 100.
TEST(ScanStatusText, PercentageAndCounts) {
    const std::string status = "Analyzing File Record 512 out of 200267";
    EXPECT_EQ(StatusWithPercentage(status, 512, 200267), status + " (0 %)");
    EXPECT_EQ(StatusWithPercentage(status, 100133, 200267), status + " (49 %)");
    EXPECT_EQ(StatusWithPercentage(status, 200266, 200267), status + " (99 %)");
    EXPECT_EQ(StatusWithPercentage(status, 200267, 200267), status + " (100 %)");
    // A total of zero leaves the status without a percentage instead of dividing by it.
    EXPECT_EQ(StatusWithPercentage(status, 5, 0), status);
    // The expected 99 needs a computation that stays right near the top of the range, where count
    // × 100 would not fit in 64 bits.
    EXPECT_EQ(StatusWithPercentage("", UINT64_MAX - 1, UINT64_MAX), " (99 %)");
    EXPECT_EQ(ListedFilesText(1234), "Deleted Files : 1234");
    // No unreadable records give an empty text; one record takes the singular.
    EXPECT_EQ(UnreadableRecordsShortText(0), "");
    EXPECT_EQ(UnreadableRecordsShortText(1), "1 MFT record could not be read");
    EXPECT_EQ(UnreadableRecordsShortText(312), "312 MFT records could not be read");
}

// Intact and Unknown rows keep the default colour; partly overwritten rows are Maroon and
// overwritten rows Gray.
TEST(ConditionStyle, ColoursHintsAndTheClosingBox) {
    EXPECT_EQ(RowTextColour({Condition::Intact, 0}), std::nullopt);
    EXPECT_EQ(RowTextColour({Condition::Unknown, 0}), std::nullopt);
    EXPECT_EQ(RowTextColour({Condition::PartlyOverwritten, 50}), LogColour::Maroon);
    EXPECT_EQ(RowTextColour({Condition::Overwritten, 100}), LogColour::Gray);

    // The hint puts the percentage after the condition's name. A folder that was not traced to the
    // root gets the parenthesised note.
    EXPECT_EQ(RowHintText({"\\Gone\\Sub One", true, {Condition::PartlyOverwritten, 37}}),
              "Folder : \\Gone\\Sub One\nCondition : Partly overwritten (37 %)");
    EXPECT_EQ(FolderLine({"?\\Inner", false, {}}), "Folder : ?\\Inner (not followed to the root)");

    RecoveredWrite whole;
    whole.written.status = WriteStatus::Written;
    // A whole, intact write needs no warning.
    EXPECT_EQ(RecoveredWarningText("/out/a.txt", whole, {Condition::Intact, 0}), std::nullopt);
    EXPECT_EQ(RecoveredWarningText("/out/a.txt", whole, {Condition::Overwritten, 100}),
              "The file has been saved, but it may not hold its own data :\r\n/out/a.txt\r\n"
              "Overwritten: all of its clusters now belong to other files.");

    RecoveredWrite holed = whole;
    // One missing range makes the write incomplete. The warning then starts with the
    // incomplete-file text and still carries the overwrite percentage.
    holed.missing = {{0, 4096}};
    const auto text = RecoveredWarningText("/out/a.txt", holed, {Condition::PartlyOverwritten, 50});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind(RecoveredIncompleteText("/out/a.txt", holed), 0), 0u);
    EXPECT_NE(text->find("50 % of its clusters now belong to other files."), std::string::npos);
}

}  // namespace
}  // namespace brevinor::app
