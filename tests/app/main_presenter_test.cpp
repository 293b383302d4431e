// The window's handlers against a fake window: a scan of the paths fixture fills the grid
// with rows whose typed location matches their text, the recovery of the current row and
// of several rows writes the files' own bytes, and the boxes say what happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "app/DriveEntryText.h"
#include "app/MainPresenter.h"
#include "app/RecoverSelection.h"
#include "app/ScanStatusText.h"
#include "app/SnapshotRows.h"
#include "common/TextFormat.h"
#include "volume/VolumeOpening.h"
#include "recovery/RecoveredFileWriter.h"
#include "scan/ResultList.h"
#include "tests/support/Fixtures.h"
#ifndef _WIN32
#include "tests/support/CliRunner.h"
#endif
#include "tests/support/RecordingReporter.h"
#ifdef __linux__
#include "tests/support/FileOpenCounter.h"
#endif

namespace brevinor::app {
namespace {

// Keeps what the presenter shows, and answers the dialogs as a test scripts them.
class FakeView final : public MainView {
public:
    void SetDriveEntries(const std::vector<DriveEntry>& entries) override { drives = entries; }
    void SetDriveLabel(DriveLabel label, std::string_view text) override { labels[label] = text; }
    void SetScanCounts(std::string_view listedText, std::string_view unreadable, std::string_view) override {
        listed = listedText;
        unreadableText = unreadable;
    }
    void SetStatusText(std::string_view text) override { status = text; }
    void SetRecoverCaption(std::string_view caption) override { captions.emplace_back(caption); }
    bool ShowInvalidRecordWarnings() const override { return false; }
    void EnableControls(bool on, bool hide) override {
        enabled = on;
        gridHidden = hide;
    }
    // The rows and their facts as a grid would draw them, read again on every change.
    void ShowRows(const ResultTable& table) override {
        rows.clear();
        facts.clear();
        current = 0;
        RowsAppended(table, 0);
    }
    void RowsAppended(const ResultTable& table, std::size_t first) override {
        EXPECT_EQ(first, rows.size());
        for (std::size_t row = first; row < table.Size(); ++row) {
            rows.push_back(table.Row(row));
            facts.push_back(table.Facts(row));
        }
    }
    // As a grid does, the row numbers of the selection stay where they were.
    void RowsReordered(const ResultTable& table) override {
        const int keep = current;
        ShowRows(table);
        current = keep;
    }
    const SortCollation* Collation() const override { return collation; }
    int CurrentRow() const override { return current; }
    void SetCurrentRow(int row) override { current = row; }
    std::vector<std::size_t> SelectedRows() const override { return selected; }
    void SelectRows(const std::vector<std::size_t>& rows, int currentRow) override {
        selected = rows;
        current = currentRow;
    }
    void ShowSortByLocation() override {}
    void ShowBox(BoxKind kind, std::string_view caption, std::string_view text) override {
        boxes.push_back({kind, std::string(caption), std::string(text)});
    }
    bool AskYesNo(std::string_view, std::string_view text) override {
        questions.emplace_back(text);
        return yes;
    }
    std::string AskSavePath(std::string_view presetName) override {
        presets.emplace_back(presetName);
        return savePath;
    }
    std::string AskFolder() override { return folder; }
    bool ShowDetails(const FileDetails& details) override {
        shownDetails.push_back(details);
        return recover;
    }
    void AppendLogLine(std::string_view, std::string_view message, LogColour colour) override {
        lines.push_back({std::string(message), colour});
    }
    std::string DebugFolder() const override { return debugFolder; }
    std::size_t WriteDebugFile(std::string_view fileName, ByteView bytes) override {
        dumps[std::string(fileName)].assign(bytes.begin(), bytes.end());
        return bytes.size();
    }
    void Pump() override {}
    void RunLoop(const std::function<bool()>& tick) override {
        do {
            if (duringScan) duringScan();
            std::this_thread::yield();
        } while (tick());
    }

    std::size_t RowOf(const std::string& name) const {
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (rows[row].cells[1] == name) return row;
        }
        ADD_FAILURE() << name << " is not listed";
        return 0;
    }

    std::vector<DriveEntry> drives;
    std::map<DriveLabel, std::string> labels;
    std::vector<std::string> captions;  // the Recover button's, in order
    std::string listed, unreadableText, status;
    bool enabled = true, gridHidden = false;
    std::vector<ResultRow> rows;
    std::vector<RowDetails> facts;
    const SortCollation* collation = nullptr;
    int current = 0;
    std::vector<std::size_t> selected;
    std::vector<test::ShownBox> boxes;
    std::vector<std::string> questions, presets;
    std::vector<FileDetails> shownDetails;
    std::vector<test::LoggedLine> lines;
    bool yes = true, recover = true;
    std::string savePath, folder, debugFolder;
    std::map<std::string, std::vector<std::uint8_t>> dumps;
    std::function<void()> duringScan;  // called on each turn of the scan's loop
};

class MainPresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage("paths");
        out_ = test::MakeTempDir();
        view_.debugFolder = out_ + "/";  // debug mode's LOG.RTF never lands in the working folder
    }
    void TearDown() override { std::filesystem::remove_all(out_); }

    bool Logged(std::string_view text) const {
        for (const auto& line : view_.lines) {
            if (line.message == text) return true;
        }
        return false;
    }

    std::string image_;
    std::string out_;
    FakeView view_;
    MainPresenter presenter_{view_};
};

TEST_F(MainPresenterTest, StartUpListsTheNamedVolumesFirst) {
    presenter_.Start({image_});
    ASSERT_FALSE(view_.drives.empty());
    EXPECT_EQ(view_.drives[0].volume, image_);
    EXPECT_EQ(view_.drives[0].text, DriveEntryText(ReadDriveFacts(image_)));
    ASSERT_EQ(view_.lines.size(), 2u);
    EXPECT_EQ(view_.lines[0], (test::LoggedLine{"File Recovery Software Started ...", LogColour::Black}));
    EXPECT_EQ(view_.lines[1], (test::LoggedLine{"Drives List Updated", LogColour::Green}));
    EXPECT_FALSE(presenter_.DebugMode());
    EXPECT_FALSE(presenter_.UiBusy);
}

TEST_F(MainPresenterTest, ScanListsRowsWithTheirTypedLocations) {
    presenter_.Scan(image_);

    EXPECT_EQ(presenter_.ScannedDrive, image_);
    EXPECT_FALSE(presenter_.UiBusy);
    EXPECT_TRUE(view_.enabled);
    EXPECT_FALSE(view_.gridHidden);
    EXPECT_TRUE(view_.boxes.empty());
    EXPECT_TRUE(Logged(GatheringMessage(image_)));
    ASSERT_FALSE(view_.rows.empty());
    ASSERT_EQ(view_.facts.size(), view_.rows.size());
    for (std::size_t row = 0; row < view_.rows.size(); ++row) {
        EXPECT_EQ(ParseLocation(view_.rows[row].cells[0]), view_.facts[row].location) << row;
    }
    EXPECT_TRUE(presenter_.HeaderRowFixed);
    EXPECT_EQ(view_.current, 1);
    EXPECT_EQ(view_.listed, ListedFilesText(view_.rows.size()));
    EXPECT_NE(view_.labels[DriveLabel::RecordsCount].find("Number of Records"), std::string::npos);
    EXPECT_NE(presenter_.Geometry.RecordCount, 0u);
}

TEST_F(MainPresenterTest, ChangingTheDriveForgetsTheLastScan) {
    presenter_.Scan(image_);
    ASSERT_FALSE(view_.rows.empty());
    presenter_.DriveChanged(image_);
    EXPECT_TRUE(view_.rows.empty());
    EXPECT_FALSE(presenter_.HeaderRowFixed);
    EXPECT_EQ(view_.labels[DriveLabel::Serial], "Serial : Unknown");
    EXPECT_EQ(view_.labels[DriveLabel::RecordsCount], "Number of Records : Unknown");
    EXPECT_TRUE(view_.listed.empty());
}

TEST_F(MainPresenterTest, AScanStoppedByClosingTheWindowSaysTheListIsIncomplete) {
    view_.duringScan = [this] { presenter_.RequestStopScan(); };
    presenter_.Scan(image_);
    ASSERT_FALSE(view_.lines.empty());
    EXPECT_EQ(view_.lines.back(), (test::LoggedLine{std::string(kScanStoppedMessage), LogColour::Maroon}));
    EXPECT_TRUE(view_.listed.empty());
    EXPECT_TRUE(view_.enabled);
    EXPECT_FALSE(presenter_.UiBusy);
    // The presenter is ready for the next scan.
    view_.duringScan = nullptr;
    presenter_.Scan(image_);
    EXPECT_FALSE(view_.listed.empty());
}

TEST_F(MainPresenterTest, ScanWithoutADriveOrOfAMissingImageSaysSo) {
    presenter_.Scan("");
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0], (test::ShownBox{BoxKind::Error, "Error", "No Drive Detected !\r\nUnable to continue."}));

    presenter_.Scan(out_ + "/missing.img");
    ASSERT_EQ(view_.boxes.size(), 2u);
    EXPECT_EQ(view_.boxes[1].kind, BoxKind::Error);
    EXPECT_EQ(view_.boxes[1].caption, "Error");
    EXPECT_TRUE(view_.rows.empty());
    EXPECT_TRUE(view_.enabled);
    EXPECT_FALSE(presenter_.UiBusy);
}

TEST_F(MainPresenterTest, RecoversTheCurrentRowThroughTheDetailsAndSaveDialogs) {
    presenter_.Scan(image_);
    view_.current = static_cast<int>(view_.RowOf("a.txt")) + 1;
    view_.savePath = out_ + "/saved.txt";
    presenter_.Recover();

    ASSERT_EQ(view_.shownDetails.size(), 1u);
    EXPECT_EQ(view_.shownDetails[0].name, "a.txt");
    EXPECT_EQ(view_.shownDetails[0].folderLine, "Folder : \\Gone");
    ASSERT_EQ(view_.presets, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(view_.savePath)), test::DeletedFileSha256("paths", "Gone/a.txt"));
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0], (test::ShownBox{BoxKind::Information, "", RecoveredAndSavedText(view_.savePath)}));
    // Saved on the worker with the work line saying so; then the counts are back.
    EXPECT_TRUE(view_.labels[DriveLabel::Work].starts_with("Saving ")) << view_.labels[DriveLabel::Work];
    EXPECT_TRUE(view_.labels[DriveLabel::Work].ends_with(" \xC2\xB7 a.txt")) << view_.labels[DriveLabel::Work];
    EXPECT_FALSE(view_.listed.empty());
    EXPECT_TRUE(view_.enabled);
}

// The file saved through the save dialog keeps its record's last change time, as the same
// file recovered among several does.
TEST_F(MainPresenterTest, ASavedFileKeepsItsOriginalTime) {
    presenter_.Scan(image_);
    view_.current = static_cast<int>(view_.RowOf("a.txt")) + 1;
    view_.savePath = out_ + "/saved.txt";
    presenter_.Recover();
    ASSERT_TRUE(std::filesystem::exists(view_.savePath));

    view_.selected = {view_.RowOf("a.txt"), view_.RowOf("b.txt")};
    std::sort(view_.selected.begin(), view_.selected.end());
    view_.folder = out_ + "/several";
    std::filesystem::create_directory(view_.folder);
    presenter_.Recover();
    const auto saved = std::filesystem::last_write_time(view_.savePath);
    EXPECT_EQ(saved, std::filesystem::last_write_time(view_.folder + "/Gone/a.txt"));
    EXPECT_LT(saved, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
}

#ifdef __linux__
TEST_F(MainPresenterTest, AScanAndARecoveryEachOpenTheVolumeOnce) {
    // A private copy, so that no other test's opens are counted.
    const std::string image = out_ + "/paths.img";
    std::filesystem::copy_file(image_, image);
    test::FileOpenCounter opens(image);
    ASSERT_TRUE(opens.Watching());

    presenter_.Scan(image);
    ASSERT_FALSE(view_.rows.empty());
    EXPECT_NE(view_.labels[DriveLabel::Name], "");  // the label, from the scan's own reader
    EXPECT_EQ(opens.Take(), 1);

    view_.current = static_cast<int>(view_.RowOf("a.txt")) + 1;
    view_.savePath = out_ + "/saved.txt";
    presenter_.Recover();
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(opens.Take(), 1);  // the check of the output's place included
}
#endif

TEST_F(MainPresenterTest, NothingIsWrittenWhenADialogIsCancelled) {
    presenter_.Scan(image_);
    view_.current = static_cast<int>(view_.RowOf("a.txt")) + 1;
    view_.savePath = out_ + "/saved.txt";

    view_.recover = false;  // the details dialog closed without "Recover"
    presenter_.Recover();
    EXPECT_TRUE(view_.presets.empty());

    view_.recover = true;
    view_.savePath.clear();  // the save dialog cancelled
    presenter_.Recover();
    EXPECT_EQ(view_.presets.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(out_));
    EXPECT_TRUE(view_.boxes.empty());
}

TEST_F(MainPresenterTest, RecoversSeveralSelectedRowsIntoOneFolder) {
    presenter_.Scan(image_);
    view_.selected = {view_.RowOf("a.txt"), view_.RowOf("b.txt")};
    std::sort(view_.selected.begin(), view_.selected.end());
    view_.folder = out_;
    presenter_.Recover();

    EXPECT_TRUE(view_.shownDetails.empty());
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(out_ + "/Gone/a.txt")), test::DeletedFileSha256("paths", "Gone/a.txt"));
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(out_ + "/Gone/Sub One/b.txt")), test::DeletedFileSha256("paths", "Gone/Sub One/b.txt"));
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0],
              (test::ShownBox{BoxKind::Information, "", "2 recovered, 0 incomplete, 0 failed\r\nSaved in : " + out_}));
    EXPECT_TRUE(view_.enabled);
    // The button stopped the recovery while it ran, and then says what it recovers again.
    EXPECT_EQ(view_.captions, (std::vector<std::string>{kStopRecoveryCaption, RecoverButtonCaption(2)}));
    EXPECT_TRUE(view_.labels[DriveLabel::Work].starts_with("File 1 of 2 \xC2\xB7 ")) << view_.labels[DriveLabel::Work];
}

// The window lists what the command line lists: the recycle bin's files under their
// original names with their deletion times, tinted, and recovers them under those names.
TEST_F(MainPresenterTest, RecycleBinFilesAreShownAndRecoveredUnderTheirOriginalNames) {
    presenter_.Scan(test::FixtureImage("recyclebin"));
    const std::size_t notes = view_.RowOf("notes.txt");
    const RowDetails& facts = view_.facts[notes];
    EXPECT_EQ(facts.folder, "\\Users\\ann");
    EXPECT_TRUE(facts.fromRecycleBin);
    EXPECT_EQ(facts.deletionTime, 133594736000000001u);
    EXPECT_TRUE(RowTint(facts.source, facts.fromRecycleBin).has_value());
    const std::string hint = RowHintText(facts);
    EXPECT_NE(hint.find("Recycle Bin : emptied from the bin"), std::string::npos) << hint;
    EXPECT_NE(hint.find("\nDeleted : "), std::string::npos) << hint;
    // The bin's damaged $I file is said in the log, as the command line says it.
    EXPECT_TRUE(Logged("Warning : recycle bin: 1 $I file or INFO2 entry could not be read; their files keep the names "
                       "they have in the bin"));

    view_.selected = {notes, view_.RowOf("b.jpg")};
    std::sort(view_.selected.begin(), view_.selected.end());
    view_.folder = out_;
    presenter_.Recover();
    EXPECT_EQ(std::filesystem::file_size(out_ + "/Users/ann/notes.txt"), 2892u);
    EXPECT_EQ(std::filesystem::file_size(out_ + "/Users/ann/Photos/b.jpg"), 2442u);
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0].kind, BoxKind::Information) << view_.boxes[0].text;
}

// A row only the change journal (or a folder index entry) names has no data: the window
// says so before it tries, alone or among other selected rows.
TEST_F(MainPresenterTest, MetadataOnlyRowsSayTheyCannotBeRecoveredBeforeAnyTry) {
    presenter_.Scan(test::FixtureImage("journal"));
    const std::size_t gone = view_.RowOf("gone.txt");
    ASSERT_EQ(view_.facts[gone].source, RowSource::Journal);
    EXPECT_TRUE(MetadataOnly(view_.facts[gone]));
    EXPECT_NE(RowHintText(view_.facts[gone]).find("nothing can be recovered"), std::string::npos);

    view_.current = static_cast<int>(gone) + 1;
    presenter_.Recover();
    EXPECT_TRUE(view_.shownDetails.empty());
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0], (test::ShownBox{BoxKind::Warning, "Warning", MetadataOnlyText(view_.facts[gone])}));

    view_.boxes.clear();
    std::size_t other = gone == 0 ? 1 : 0;
    view_.selected = {std::min(gone, other), std::max(gone, other)};
    view_.folder = out_;
    presenter_.Recover();
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0].kind, BoxKind::Warning);
    EXPECT_NE(view_.boxes[0].text.find("1 file is named only by a folder index entry or the change journal"),
              std::string::npos)
        << view_.boxes[0].text;
}

// The deep scan is reachable from the window: after a quick format the old files come
// back as carved rows, and a carved row is recovered from its record outside the MFT.
TEST_F(MainPresenterTest, ADeepScanListsCarvedRowsThatRecoverByteExact) {
    const std::string image = test::FixtureImage("quickfmt");
    presenter_.Scan(image);
    const std::size_t shallow = view_.rows.size();
    presenter_.Scan(image, true);
    ASSERT_GT(view_.rows.size(), shallow);
    const std::size_t row = view_.RowOf("file-55.bin");
    ASSERT_EQ(view_.facts[row].source, RowSource::Carved);
    EXPECT_NE(RowHintText(view_.facts[row]).find("Source : a record carved from outside the MFT"), std::string::npos);

    view_.current = static_cast<int>(row) + 1;
    view_.savePath = out_ + "/file-55.bin";
    presenter_.Recover();
    std::string expected = "?";
    for (const test::ManifestEntry& entry : test::ReadManifest("quickfmt")) {
        if (entry.name.ends_with("/file-55.bin")) expected = entry.sha256;
    }
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(view_.savePath)), expected);
}

// After a quick format, a carved file whose attribute list leads to carved extension
// records comes back whole from the window, alone and among selected rows, as the command
// line's recover --all --deep writes it.
TEST_F(MainPresenterTest, CarvedFilesWithAttributeListsRecoverWholeAloneAndSelected) {
    const std::string image = test::FixtureImage("quickfmtlist");
    presenter_.Scan(image, true);
    std::map<std::string, std::string> expected;
    for (const test::ManifestEntry& entry : test::ReadManifest("quickfmtlist")) {
        if (entry.name.ends_with("/list-1.bin") || entry.name.ends_with("/list-2.bin")) {
            expected[entry.name.substr(entry.name.rfind('/') + 1)] = entry.sha256;
        }
    }
    ASSERT_EQ(expected.size(), 2u);
    std::vector<std::size_t> rows;
    for (const auto& [name, sha] : expected) {
        const std::size_t row = view_.RowOf(name);
        ASSERT_EQ(view_.facts[row].source, RowSource::Carved) << name;
        rows.push_back(row);
        view_.current = static_cast<int>(row) + 1;
        view_.savePath = out_ + "/" + name;
        presenter_.Recover();
        EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(view_.savePath)), sha) << name << " alone";
    }
    std::sort(rows.begin(), rows.end());
    view_.selected = rows;
    view_.folder = out_ + "/all";
    std::filesystem::create_directory(view_.folder);
    presenter_.Recover();
    std::map<std::string, std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(view_.folder)) {
        if (entry.is_regular_file()) written[entry.path().filename().string()] = test::Sha256Hex(test::ReadWholeFile(entry.path().string()));
    }
    EXPECT_EQ(written, expected);
}

// A named stream is a row of its own, as scan --streams lists it, and recovers alone:
// from its row as FILE.STREAM, and among several selected rows the same way.
TEST_F(MainPresenterTest, NamedStreamsAreRowsThatRecoverTheirOwnBytes) {
    presenter_.Scan(test::FixtureImage("sample"));
    const std::size_t stream = view_.RowOf("with-stream.txt:secret");
    EXPECT_EQ(view_.rows[stream].cells[2], "33");
    EXPECT_EQ(view_.facts[stream].streamName, "secret");
    EXPECT_EQ(view_.facts[stream].name, "with-stream.txt");

    view_.current = static_cast<int>(stream) + 1;
    view_.savePath = out_ + "/one";
    presenter_.Recover();
    ASSERT_EQ(view_.presets.size(), 1u);
    EXPECT_EQ(view_.presets[0], "with-stream.txt.secret");
    const TDynamicCharArray one = test::ReadWholeFile(out_ + "/one");
    EXPECT_EQ(std::string(one.begin(), one.end()), "text of the named stream \"secret\"");

    view_.selected = {std::min(stream, view_.RowOf("with-stream.txt")), std::max(stream, view_.RowOf("with-stream.txt"))};
    view_.folder = out_ + "/all";
    std::filesystem::create_directory(view_.folder);
    presenter_.Recover();
    EXPECT_EQ(std::filesystem::file_size(out_ + "/all/with-stream.txt.secret"), 33u);
    EXPECT_EQ(std::filesystem::file_size(out_ + "/all/with-stream.txt"), 150u);
}

// Every file under folder, by its path there, with the SHA-256 of its bytes.
std::map<std::string, std::string> FilesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        files[std::filesystem::relative(entry.path(), folder).generic_string()] =
            test::Sha256Hex(test::ReadWholeFile(entry.path().string()));
    }
    return files;
}

// The Scan button's menu offers the snapshots where the volume has shadow copies, and says
// why not elsewhere; the scan then lists what the shadow copies hold and the volume lost,
// tinted and with their snapshot as the source, and recovers each from its snapshot
// byte for byte: alone, and among selected rows as the command line's recover --all
// --snapshots writes them.
TEST_F(MainPresenterTest, SnapshotRowsAreListedAndRecoveredFromTheirSnapshot) {
    if (!ShadowCopiesSupported()) GTEST_SKIP() << "this build reads no shadow copies (built without libvshadow)";
    const std::string image = test::FixtureImage("vss-small");
    if (!std::filesystem::exists(image)) FAIL() << test::MissingFixture("vss-small");
    const SnapshotScanOffer offered = OfferSnapshotScan(image);
    EXPECT_TRUE(offered.available);
    EXPECT_EQ(offered.itemText, "Scan the Snapshots Too (3 shadow copies)");
    const SnapshotScanOffer none = OfferSnapshotScan(test::FixtureImage("sample"));
    EXPECT_FALSE(none.available);
    EXPECT_EQ(none.itemText, "Scan the Snapshots Too: this volume has no shadow copies");

    presenter_.Scan(image);
    const std::size_t volumeRows = view_.rows.size();
    presenter_.Scan(image, false, true);
    std::vector<std::size_t> snapshotRows;
    for (std::size_t row = 0; row < view_.facts.size(); ++row) {
        if (view_.facts[row].source == RowSource::Snapshot) snapshotRows.push_back(row);
    }
    EXPECT_EQ(view_.rows.size(), volumeRows + snapshotRows.size());
    EXPECT_TRUE(Logged("Snapshots : " + std::to_string(snapshotRows.size()) +
                       " files the volume no longer has, from 3 shadow copies"));
    // H.bin is only in the newest store, taken 2024-05-08 12:00:00 UTC.
    const std::size_t h = view_.RowOf("H.bin");
    const RowDetails& facts = view_.facts[h];
    ASSERT_EQ(facts.source, RowSource::Snapshot);
    EXPECT_EQ(facts.snapshot, 3u);
    EXPECT_EQ(facts.snapshotTime, (1715169600ull + 11644473600ull) * 10000000ull);
    const std::optional<std::uint32_t> tint = RowTint(facts.source, facts.fromRecycleBin);
    ASSERT_TRUE(tint.has_value());
    for (const RowSource other : {RowSource::Carved, RowSource::Index}) EXPECT_NE(tint, RowTint(other, false));
    EXPECT_NE(tint, RowTint(RowSource::Mft, true));
    const std::string hint = RowHintText(facts);
    EXPECT_NE(hint.find("\nSource : snapshot 3 ("), std::string::npos) << hint;

    std::map<std::string, std::string> held;  // "store name" -> its content
    for (const auto& row : test::ReadFixtureTable("vss-small.files.tsv")) held[row.at(0) + " " + row.at(1)] = row.at(4);
    view_.current = static_cast<int>(h) + 1;
    view_.savePath = out_ + "/H.bin";
    presenter_.Recover();
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(view_.savePath)), held["3 H.bin"]);
    ASSERT_EQ(view_.shownDetails.size(), 1u);
    EXPECT_NE(view_.shownDetails[0].sourceLines.find("Source : snapshot 3 ("), std::string::npos);

    // Every snapshot row into one folder, as the command line's recover --all --snapshots
    // writes them, name for name (D.bin, partly overwritten before its snapshot, included).
    view_.selected = snapshotRows;
    view_.folder = out_ + "/window";
    std::filesystem::create_directory(view_.folder);
    view_.boxes.clear();
    presenter_.Recover();
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0].kind, BoxKind::Warning);
    const std::map<std::string, std::string> written = FilesUnder(view_.folder);
    EXPECT_EQ(written.at("Docs/G.bin"), held["2 Docs/G.bin"]);
    EXPECT_EQ(written.at("R.txt"), held["1 R.txt"]);
#ifndef _WIN32
    const std::string cli = out_ + "/cli";
    const test::CliRun run = test::RunCli({"recover", image, "--all", "--snapshots", "--source", "snapshot", "-o", cli});
    ASSERT_NE(run.status, 1) << run.err;
    EXPECT_EQ(written, FilesUnder(cli));
#endif

    // A row of the volume itself among snapshot rows: each read from where it lies.
    view_.selected = {view_.RowOf("G.bin"), h};
    ASSERT_EQ(view_.facts[view_.selected[0]].source, RowSource::Mft);
    std::sort(view_.selected.begin(), view_.selected.end());
    view_.folder = out_ + "/mixed";
    std::filesystem::create_directory(view_.folder);
    view_.boxes.clear();
    presenter_.Recover();
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0].text, "2 recovered, 0 incomplete, 0 failed\r\nSaved in : " + view_.folder);
    EXPECT_EQ(FilesUnder(view_.folder),
              (std::map<std::string, std::string>{{"Docs/G.bin", held["2 Docs/G.bin"]}, {"H.bin", held["3 H.bin"]}}));
}

TEST_F(MainPresenterTest, NameSearchMovesToTheNextMatchOrSaysNone) {
    presenter_.Scan(image_);
    presenter_.SearchByName("b.txt");
    EXPECT_EQ(view_.current, static_cast<int>(view_.RowOf("b.txt")) + 1);
    EXPECT_TRUE(view_.boxes.empty());

    presenter_.SearchByName("no such name");
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0].kind, BoxKind::Information);
    EXPECT_TRUE(view_.enabled);
    EXPECT_TRUE(view_.status.empty());
}

TEST_F(MainPresenterTest, LocationSearchFindsTheRowOfARecord) {
    presenter_.Scan(image_);
    const std::size_t row = view_.RowOf("b.txt");
    presenter_.SearchByLocation(view_.rows[row].cells[0].substr(1));  // the edit holds the digits after "$"
    EXPECT_EQ(view_.current, static_cast<int>(row) + 1);
    EXPECT_TRUE(view_.boxes.empty());

    presenter_.SearchByLocation("1");
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(view_.current, static_cast<int>(row) + 1);
}

// Orders texts backwards, ignoring ASCII case: the key is each lower-case byte's
// complement, ended by 0xFF so that a text that starts a longer one comes after it.
class BackwardsCollation final : public SortCollation {
public:
    void AppendKey(std::string_view text, std::string& key) const override {
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            key.push_back(static_cast<char>(~byte));
        }
        key.push_back(static_cast<char>(0xFF));
    }
};

TEST_F(MainPresenterTest, LocationSearchTakesEveryFormOfALocation) {
    presenter_.Scan(image_);
    const std::size_t row = view_.RowOf("b.txt");
    const std::string location = view_.rows[row].cells[0];  // "$" and upper-case hex
    const std::string digits = location.substr(1);
    std::string lower = digits;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& typed : {location, "0x" + digits, "0X" + lower, " $" + lower + " ", "0" + digits}) {
        view_.current = 1;
        presenter_.SearchByLocation(typed);
        EXPECT_EQ(view_.current, static_cast<int>(row) + 1) << typed;
        EXPECT_TRUE(Logged("Searching for the record corresponding to the Offset " +
                           (typed == "0" + digits ? "$0" + digits : location)))
            << typed;
    }
    EXPECT_TRUE(view_.boxes.empty());
}

// A name search in any script finds that text and nothing else: no character stands for
// a blank that every name with a dot holds.
TEST_F(MainPresenterTest, NameSearchInAnyScriptSelectsOnlyAFileHoldingThatText) {
    std::vector<FoundFile> files;
    for (const char* name : {"日本語のファイル名.txt", "plain.txt", "ελληνικά.txt", "Привет.doc", "😀 smile.txt"}) {
        FoundFile file;
        file.location = 0x400 * (files.size() + 1);
        file.name = name;
        files.push_back(file);
    }
    presenter_.AppendRows(files);
    struct Case {
        std::string typed;
        int found;  // grid row; 0: none
    };
    for (const Case& c : std::vector<Case>{{"ΕΛΛΗΝΙΚΑ", 3}, {"привет", 4}, {"のファイル", 1}, {"😀", 5}, {"Ω", 0}}) {
        view_.current = 0;
        view_.boxes.clear();
        presenter_.SearchByName(c.typed);
        EXPECT_EQ(view_.current, c.found) << c.typed;
        EXPECT_EQ(view_.boxes.empty(), c.found != 0) << c.typed;
    }
    EXPECT_TRUE(Logged("Searching for any FileName attribute containing \"ΕΛΛΗΝΙΚΑ\""));
    EXPECT_TRUE(Logged("Searching for any FileName attribute containing \"ПРИВЕТ\""));

    // The names folded once are kept with their files: after a sort the search goes by the
    // new order and still finds the same file.
    presenter_.SortRows(1);
    view_.current = 0;
    presenter_.SearchByName("ελληνικα");
    ASSERT_GT(view_.current, 0);
    EXPECT_EQ(view_.rows[static_cast<std::size_t>(view_.current) - 1].cells[1], "ελληνικά.txt");
}

// A sort moves the files; the selection moves with them, so Recover acts on the files the
// user picked.
TEST_F(MainPresenterTest, SortKeepsTheSelectedFilesSelected) {
    presenter_.Scan(image_);
    ASSERT_GT(view_.rows.size(), 3u);
    view_.current = static_cast<int>(view_.RowOf("b.txt")) + 1;
    view_.selected = {view_.RowOf("a.txt"), view_.RowOf("b.txt")};
    std::sort(view_.selected.begin(), view_.selected.end());
    const auto selectedNames = [this] {
        std::vector<std::string> names;
        for (const std::size_t row : view_.selected) names.push_back(view_.rows[row].cells[1]);
        std::sort(names.begin(), names.end());
        return names;
    };
    const BackwardsCollation backwards;  // an order that surely moves them
    for (const auto& [column, collation] : std::vector<std::pair<int, const SortCollation*>>{
             {1, nullptr}, {1, &backwards}, {0, nullptr}, {0, &backwards}}) {
        view_.collation = collation;
        presenter_.SortRows(column);
        ASSERT_GT(view_.current, 0);
        EXPECT_EQ(view_.rows[static_cast<std::size_t>(view_.current) - 1].cells[1], "b.txt") << column;
        EXPECT_EQ(selectedNames(), (std::vector<std::string>{"a.txt", "b.txt"})) << column;
        EXPECT_TRUE(std::is_sorted(view_.selected.begin(), view_.selected.end()));
    }

    // One file selected: Recover shows and saves that file.
    view_.selected = {static_cast<std::size_t>(view_.current) - 1};
    view_.collation = nullptr;
    presenter_.SortRows(1);
    view_.savePath = out_ + "/saved.txt";
    presenter_.Recover();
    ASSERT_EQ(view_.shownDetails.size(), 1u);
    EXPECT_EQ(view_.shownDetails[0].name, "b.txt");

    // Nothing selected stays nothing selected.
    view_.current = 0;
    view_.selected.clear();
    presenter_.SortRows(0);
    EXPECT_EQ(view_.current, 0);
    EXPECT_TRUE(view_.selected.empty());
}

TEST_F(MainPresenterTest, SortOrdersTheRowsByTheViewsCollationAndBackByLocation) {
    presenter_.Scan(image_);
    const std::vector<ResultRow> scanned = view_.rows;
    ASSERT_GT(scanned.size(), 3u);
    view_.current = 3;

    presenter_.SortRows(1);
    std::vector<ResultRow> expected = scanned;
    SortResultRows(expected, 1);
    EXPECT_EQ(view_.rows, expected);
    // The typed facts move with their rows.
    for (std::size_t row = 0; row < view_.rows.size(); ++row) {
        EXPECT_EQ(ParseLocation(view_.rows[row].cells[0]), view_.facts[row].location) << row;
    }

    const BackwardsCollation backwards;
    view_.collation = &backwards;
    presenter_.SortRows(1);
    std::reverse(expected.begin(), expected.end());
    std::vector<std::string> names, expectedNames;
    for (const ResultRow& row : view_.rows) names.push_back(row.cells[1]);
    for (const ResultRow& row : expected) expectedNames.push_back(row.cells[1]);
    EXPECT_EQ(names, expectedNames);

    view_.collation = nullptr;
    presenter_.SortRows(0);
    std::vector<ResultRow> byLocation = scanned;
    SortResultRows(byLocation, 0);
    EXPECT_EQ(view_.rows, byLocation);

    // A search goes by the grid's order: after the sort by name, the row of the first
    // match is the one shown there.
    presenter_.SortRows(1);
    view_.current = 0;
    presenter_.SearchByName("b.txt");
    EXPECT_EQ(view_.rows[static_cast<std::size_t>(view_.current) - 1].cells[1], "b.txt");
}

// A collation that cannot make a key, as when memory runs out.
class FailingCollation final : public SortCollation {
public:
    void AppendKey(std::string_view, std::string&) const override { throw std::runtime_error("no memory for the keys"); }
};

TEST_F(MainPresenterTest, ASortThatFailsSaysSoAndKeepsTheOrder) {
    presenter_.Scan(image_);
    const std::vector<ResultRow> scanned = view_.rows;
    const FailingCollation failing;
    view_.collation = &failing;
    presenter_.SortRows(1);
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0], (test::ShownBox{BoxKind::Error, "Error", "no memory for the keys\r\nUnable to continue."}));
    std::vector<ResultRow> shown;
    for (std::size_t row = 0; row < presenter_.Rows().Size(); ++row) shown.push_back(presenter_.Rows().Row(row));
    EXPECT_EQ(shown, scanned);
}

TEST_F(MainPresenterTest, DebugModeIsOnlyTurnedOnAfterTheWarningIsAccepted) {
    view_.yes = false;
    EXPECT_FALSE(presenter_.ToggleDebugMode());
    ASSERT_EQ(view_.questions.size(), 1u);
    EXPECT_TRUE(view_.questions[0].starts_with("Enabling Debug Mode will lead to file creation processes"));

    // Blue lines show in debug mode only.
    presenter_.Log("hidden", LogColour::Blue);
    view_.yes = true;
    EXPECT_TRUE(presenter_.ToggleDebugMode());
    presenter_.Log("shown", LogColour::Blue);
    EXPECT_FALSE(Logged("hidden"));
    EXPECT_TRUE(Logged("shown"));
    EXPECT_FALSE(presenter_.ToggleDebugMode());
    EXPECT_EQ(view_.questions.size(), 2u);
}

TEST_F(MainPresenterTest, DebugModeDumpsTheBootSectorAndTheRecordsThroughTheView) {
    ASSERT_TRUE(presenter_.ToggleDebugMode());
    presenter_.Scan(image_);
    const TDynamicCharArray volume = test::ReadWholeFile(image_);
    ASSERT_GE(volume.size(), 512u);
    EXPECT_EQ(view_.dumps["BootSequence.txt"], std::vector<std::uint8_t>(volume.begin(), volume.begin() + 512));
    for (const char* name : {"mft_mainrecord.txt", "mft_fixedup.txt", "mft_attrdata.txt"}) {
        EXPECT_FALSE(view_.dumps[name].empty()) << name;
    }
    const std::vector<std::uint8_t>& mft = view_.dumps["mft_mainrecord.txt"];
    EXPECT_EQ(mft.size(), presenter_.Geometry.BytesPerFileRecord);
    EXPECT_TRUE(std::equal(mft.begin(), mft.end(), volume.begin() + static_cast<std::ptrdiff_t>(presenter_.Geometry.MftByteOffset)));

    // Recovering a file dumps its record, fixed up, and says so in blue.
    view_.current = static_cast<int>(view_.RowOf("a.txt")) + 1;
    view_.recover = false;
    presenter_.Recover();
    const std::vector<std::uint8_t>& record = view_.dumps["filerecord_fixedup.txt"];
    EXPECT_EQ(record.size(), presenter_.Geometry.BytesPerFileRecord);
    EXPECT_TRUE(Logged("FixedUp FileRecordData Written : filerecord_fixedup.txt (" + std::to_string(record.size()) + " Bytes)"));
}

TEST_F(MainPresenterTest, DebugModeKeepsTheLogAsLogRtfAndSaysOnceWhenItCannot) {
    view_.debugFolder = out_ + "/";
    presenter_.Log("before", LogColour::Black);
    EXPECT_FALSE(std::filesystem::exists(out_ + "/LOG.RTF"));
    ASSERT_TRUE(presenter_.ToggleDebugMode());
    presenter_.Log("Größe", LogColour::Red);
    const TDynamicCharArray saved = test::ReadWholeFile(out_ + "/LOG.RTF");
    EXPECT_EQ(std::string(saved.begin(), saved.end()), WriteRtf(presenter_.LogLines()));
    EXPECT_EQ(presenter_.LogLines().size(), 2u);
    EXPECT_TRUE(view_.boxes.empty());

    view_.debugFolder = out_ + "/missing/";
    presenter_.Log("one", LogColour::Black);
    presenter_.Log("two", LogColour::Black);
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0].caption, "Error");
    EXPECT_TRUE(view_.boxes[0].text.starts_with("Unable to write " + out_ + "/missing/LOG.RTF :\r\n"));
}

}  // namespace
}  // namespace brevinor::app
