// The "Scan Drive" button on real NTFS images: rows, drive labels, log lines and their
// colours, the early ends, a scan after a scan, the enabled state around a scan, and
// debug mode with its dumps and LOG.RTF.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/ListingRun.h"
#include "app/ScanReport.h"
#include "scan/StreamRows.h"
#include "tests/support/Reported.h"
#include "scan/MftScanner.h"
#include "scan/ResultList.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordingReporter.h"
#include "tests/ui/support/RtfReader.h"
#include "tests/ui/support/UiTestSupport.h"
#include "ui/MainForm.h"
#include "ui/ResultModel.h"
#include "volume/Attribute.h"
#include "volume/UpdateSequence.h"
#include "volume/VolumeOpening.h"

using brevinor::BoxKind;
using brevinor::DriveLabel;
using brevinor::LogColour;
using namespace brevinor::ui::test;

namespace {

// What the core itself reports and lists for a scan of path.
struct CoreScan {
    // Collects the core's log lines and the six drive labels; debugMode decides whether blue lines
    // are reported.
    brevinor::test::RecordingReporter reporter;
    std::vector<brevinor::ResultRow> rows;
    // Keeps its default when the volume cannot be opened.
    brevinor::VolumeGeometry geometry;
};

// Runs the window's open-and-list chain without any window, so tests can compare the window
// against the core. When the open fails, it returns with no rows and no labels set by the MFT
// hook.
std::unique_ptr<CoreScan> ScanWithCore(const std::string& path, bool debugMode = false) {
    auto scan = std::make_unique<CoreScan>();
    scan->reporter.debugMode = debugMode;
    brevinor::OpenOutcome outcome = brevinor::app::OpenAndReport(path, scan->reporter);
    if (!outcome.opened) return scan;
    scan->geometry = outcome.opened->geometry;
    // The window's chain: every source, and a row for each named stream.
    brevinor::app::ListingOptions options;
    // Named streams are listed, as the window does, so the row counts match.
    options.scan.listStreams = true;
    brevinor::app::ListingHooks hooks;
    // Clearing on reset keeps a restarted listing from repeating rows.
    hooks.onResetRows = [&] { scan->rows.clear(); };
    // Declared outside the lambda, so this scratch row lives across onRow calls.
    // HandOnWithStreamRows passes each row it yields to the callback, which turns it into a
    // ResultRow.
    brevinor::FoundFile streamRow;
    hooks.onRow = [&](const brevinor::FoundFile& file) {
        brevinor::HandOnWithStreamRows(file, streamRow, [&](const brevinor::FoundFile& row) {
            scan->rows.push_back(brevinor::MakeResultRow(row));
        });
    };
    // The MFT's labels are the window's, set as soon as the MFT's own record is read.
    hooks.onMftRead = [&](const brevinor::MftInfo& mft) {
        // The same label functions as the window's, filled as soon as the MFT's own record is
        // read.
        scan->reporter.labels[DriveLabel::MftSize] = brevinor::app::MftSizeLabel(mft);
        scan->reporter.labels[DriveLabel::RecordsCount] = brevinor::app::RecordsCountLabel(mft);
    };
    brevinor::app::ListingRun run(*outcome.opened->volume, scan->geometry);
    (void)run.Run(options, hooks, scan->reporter);
    return scan;
}

void SelectDrive(TMainForm& form, const QString& path) {
    const int index = form.DriveComboBox->findData(path);
    // A failed QVERIFY returns only from this helper; the caller's next check then fails on the
    // stale selection.
    QVERIFY(index >= 0);
    form.DriveComboBox->setCurrentIndex(index);
}

// Records the window's state at every point where a scan lets it repaint.
class ObservedForm : public TMainForm {
public:
    using TMainForm::TMainForm;
    struct State {
        bool scanEnabled, gridVisible, busy;
        QString status;
    };
    // Takes a snapshot before handing on to the base Pump. With searchDuringPump set, it starts a
    // file-name search in the middle of the scan, which must then have no effect.
    void Pump() override {
        states.push_back({ScanBtn->isEnabled(), FoundFilesStringGrid->isVisible(), UiBusy, LogLbl->text()});
        if (searchDuringPump) ScannedFiles_FileNameSearchBtnClick();
        TMainForm::Pump();
    }
    std::vector<State> states;
    bool searchDuringPump = false;
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

class ScanTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void fullScanOfFixture();
    void stateAroundScan();
    void emptyDriveText();
    void volumeCannotBeOpened();
    void notNtfsKeepsEarlierResults();
    void scanAfterScan();
    void lostRecordsAreSaidInTheStatus();
    void closingDuringAScanStopsIt();
    void debugModeDumpsAndLogFile();

private:
    // Points at the fixture itself, not a copy, so tests may only read it; files they write go
    // under temp_.
    std::string image_;
    std::string temp_;
};

void ScanTest::initTestCase() {
    image_ = FixtureImagePath("sample");
    if (image_.empty()) QFAIL(brevinor::test::MissingFixture("sample").c_str());
}

// Only slots that set temp_ leave a folder to remove; clearing it keeps the next slot from
// removing it again.
void ScanTest::cleanup() {
    if (!temp_.empty()) std::filesystem::remove_all(temp_);
    temp_.clear();
}

void ScanTest::fullScanOfFixture() {
    TMainForm form(QStringList{Q(image_)});
    ScriptedBoxes boxes;
    form.SetMessageBoxService(&boxes);
    SelectDrive(form, Q(image_));
    const std::size_t startLines = ReadLog(form.LogMemo).size();
    // A real click on ScanBtn; the core's scan runs afterwards, on the same image, for comparison.
    QTest::mouseClick(form.ScanBtn, Qt::LeftButton);

    const auto core = ScanWithCore(image_);
    QVERIFY(!core->rows.empty());
    QCOMPARE(form.ResultRows(), core->rows);
    QVERIFY(boxes.boxes.empty());
    QCOMPARE(form.ScannedDrive, image_);
    QCOMPARE(form.Geometry.RecordCount, core->geometry.RecordCount);
    QCOMPARE(form.Geometry.MftByteOffset, core->geometry.MftByteOffset);

    // The deleted files of the fixture are listed by name.
    std::vector<QString> names;
    for (const auto& row : form.ResultRows()) names.push_back(Q(row.cells[1]));
    for (const char* name : {"notes.txt", "Été 2010.txt", "fragmented.bin", "Long File Name Example.txt"}) {
        QVERIFY2(std::find(names.begin(), names.end(), QString::fromUtf8(name)) != names.end(), name);
    }
    // The model's first cell equals the core's first location text, so the grid shows the same
    // data as ResultRows.
    QCOMPARE(form.Model()->data(form.Model()->index(0, 0)).toString(), Q(core->rows[0].cells[0]));

    // The six drive labels show what the core reported.
    const std::map<DriveLabel, QLabel*> labels = {{DriveLabel::Name, form.Drive_NameLbl},
                                                  {DriveLabel::Serial, form.Drive_SerialLbl},
                                                  {DriveLabel::Size, form.Drive_SizeLbl},
                                                  {DriveLabel::MftLocation, form.Drive_MFTLocationLbl},
                                                  {DriveLabel::MftSize, form.Drive_MFTSizeLbl},
                                                  {DriveLabel::RecordsCount, form.Drive_MFTRecordsCountLbl}};
    // The core must report exactly the six labels the map lists before they are compared.
    QCOMPARE(core->reporter.labels.size(), std::size_t{6});
    for (const auto& [which, label] : labels) QCOMPARE(label->text(), Q(core->reporter.labels.at(which)));
    QVERIFY(form.Drive_MFTRecordsCountLbl->text().startsWith(QStringLiteral("Number of Records : ")));

    // The log: the first line, then every line of the core in order and colour, blue ones left out.
    const auto lines = ReadLog(form.LogMemo);
    // The window writes the gathering line itself, in black. Blue lines are left out because debug
    // mode is off here; debugModeDumpsAndLogFile shows them.
    std::vector<std::pair<QString, LogColour>> expected = {
        {Q(brevinor::GatheringMessage(image_)), LogColour::Black}};
    for (const auto& line : core->reporter.lines) {
        if (line.colour != LogColour::Blue) expected.emplace_back(Q(line.message), line.colour);
    }
    // Lines before startLines were logged when the window opened, so only the scan's lines are
    // counted.
    QCOMPARE(lines.size() - startLines, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ShownLogLine& shown = lines[startLines + i];
        QCOMPARE(shown.message, expected[i].first);
        QCOMPARE(shown.messageColour, ColourOf(expected[i].second));
        QCOMPARE(shown.prefixColour, ColourOf(LogColour::Black));
    }
    QCOMPARE(lines[startLines + 1].message, QStringLiteral("Drive ") + Q(image_) + QStringLiteral("\\ Successfully Opened"));
    // The final green line gives the record count from the window's geometry.
    QCOMPARE(lines.back().message,
             QStringLiteral("All File Records Analyzed (%1)").arg(form.Geometry.RecordCount));
    QCOMPARE(lines.back().messageColour, ColourOf(LogColour::Green));

    // Rows were found: the header row is fixed and the first result row is current.
    QVERIFY(form.HeaderRowFixed());
    QCOMPARE(form.CurrentGridRow(), 1);
}

void ScanTest::stateAroundScan() {
    ObservedForm form(QStringList{Q(image_)});
    ScriptedBoxes boxes;
    form.SetMessageBoxService(&boxes);
    SelectDrive(form, Q(image_));
    // Shown so that isVisible reports the grid's real visibility in each snapshot.
    form.show();
    form.searchDuringPump = true;
    // The search text matches the sample's notes.txt, so a search that ran would have left a line
    // beginning "Searching".
    form.ScannedFiles_FileNameEdit->setText("notes");
    form.ScanBtnClick();

    // While the scan runs: controls disabled, grid hidden, busy, and a search started
    // meanwhile does nothing at all.
    QVERIFY(!form.states.empty());
    for (const auto& state : form.states) {
        QVERIFY(!state.scanEnabled);
        QVERIFY(!state.gridVisible);
        QVERIFY(state.busy);
    }
    // The first snapshot already names record 16 as the one being analysed.
    QVERIFY(form.states.front().status.startsWith(QStringLiteral("Analyzing File Record 16 out of ")));
    for (const auto& line : ReadLog(form.LogMemo)) QVERIFY(!line.message.startsWith(QStringLiteral("Searching")));
    QVERIFY(boxes.boxes.empty());

    // Afterwards: all enabled again, grid shown, status empty.
    QVERIFY(form.ScanBtn->isEnabled());
    QVERIFY(form.DriveComboBox->isEnabled());
    QVERIFY(form.RecoverBtn->isEnabled());
    QVERIFY(form.FoundFilesStringGrid->isEnabled());
    QVERIFY(form.FoundFilesStringGrid->isVisible());
    QVERIFY(form.LogLbl->text().isEmpty());
    QVERIFY(!form.UiBusy);
}

void ScanTest::emptyDriveText() {
    // Built with no drives; index -1 leaves the drive text empty.
    TMainForm form;
    ScriptedBoxes boxes;
    form.SetMessageBoxService(&boxes);
    // Set beforehand to show that the click clears ScannedDrive before the error box.
    form.ScannedDrive = "earlier";
    form.DriveComboBox->setCurrentIndex(-1);
    const std::size_t lines = form.LogLines().size();
    form.ScanBtnClick();
    QVERIFY(form.ScannedDrive.empty());
    QCOMPARE(boxes.boxes.size(), std::size_t{1});
    QCOMPARE(boxes.boxes[0].kind, BoxKind::Error);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Error"));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("No Drive Detected !\r\nUnable to continue."));
    // The click adds no log line; only the box reports the problem, and the status returns to
    // "Program Ready".
    QCOMPARE(form.LogLines().size(), lines);
    QVERIFY(form.ScanBtn->isEnabled());
    QCOMPARE(form.LogLbl->text(), QStringLiteral("Program Ready"));
}

void ScanTest::volumeCannotBeOpened() {
    const QString missing = QStringLiteral("/nonexistent/volume.img");
    TMainForm form(QStringList{missing});
    ScriptedBoxes boxes;
    form.SetMessageBoxService(&boxes);
    SelectDrive(form, missing);
    form.ScanBtnClick();
    const auto lines = ReadLog(form.LogMemo);
    // The second-to-last line is the gathering line; the last is the error, so opening the volume
    // logs nothing in between.
    QCOMPARE(lines[lines.size() - 2].message, QStringLiteral("Gathering Information concerning the drive ") + missing +
                                                  QStringLiteral("\\ ..."));
    // The design's texts, followed by the system's reason in words.
    const QString detail = QStringLiteral("Error %1 : %2").arg(ENOENT).arg(QString::fromUtf8(std::strerror(ENOENT)));
    QCOMPARE(lines.back().message, QStringLiteral("Invalid Handle Value : ") + detail);
    QCOMPARE(lines.back().messageColour, ColourOf(LogColour::Red));
    QCOMPARE(boxes.boxes.size(), std::size_t{1});
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Error"));
    // Then what happened to which volume, and what to do.
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Invalid Handle Value \r\n ") + detail + QStringLiteral("\r\n\"") +
                                      missing + QStringLiteral("\" was not found: check the image file's name and folder."));
    QVERIFY(form.ScanBtn->isEnabled());
    // isVisibleTo, because this form is never shown and isVisible would be false even for a
    // visible grid.
    QVERIFY(form.FoundFilesStringGrid->isVisibleTo(&form));
    QVERIFY(form.LogLbl->text().isEmpty());
    QVERIFY(!form.UiBusy);
}

void ScanTest::notNtfsKeepsEarlierResults() {
    temp_ = brevinor::test::MakeTempDir();
    const std::string zeros = temp_ + "/zeros.img";
    {
        std::ofstream out(zeros, std::ios::binary);
        // 1 << 16 gives 65536 zero bytes; the NTFS check rejects this image.
        const std::vector<char> block(1 << 16, 0);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    TMainForm form(QStringList{Q(image_), Q(zeros)});
    ScriptedBoxes boxes;
    form.SetMessageBoxService(&boxes);
    SelectDrive(form, Q(image_));
    form.ScanBtnClick();
    const auto rows = form.ResultRows();
    const brevinor::VolumeGeometry geometry = form.Geometry;
    const QString sizeText = form.Drive_SizeLbl->text();
    QVERIFY(!rows.empty());

    SelectDrive(form, Q(zeros));
    form.ScanBtnClick();
    // ScannedDrive moves to the rejected image even though the scan stops.
    QCOMPARE(form.ScannedDrive, zeros);
    QCOMPARE(boxes.boxes.size(), std::size_t{1});
    QCOMPARE(boxes.boxes[0].kind, BoxKind::Error);
    QCOMPARE(boxes.boxes[0].caption, QString());
    QCOMPARE(boxes.boxes[0].text,
             QStringLiteral("The selected drive is not NTFS.\r\nPlease select a drive with NTFS file system."));
    const auto lines = ReadLog(form.LogMemo);
    QCOMPARE(lines.back().message,
             QStringLiteral("The selected drive is not NTFS. Please select a drive with NTFS file system."));
    QCOMPARE(lines.back().messageColour, ColourOf(LogColour::Red));
    // Name and serial come from the bytes read; size and the rest stay; so do the rows and the geometry.
    QCOMPARE(form.Drive_NameLbl->text(), QStringLiteral("Name : "));
    QCOMPARE(form.Drive_SerialLbl->text(), QStringLiteral("Serial : 00000000"));
    QCOMPARE(form.Drive_SizeLbl->text(), sizeText);
    QCOMPARE(form.ResultRows(), rows);
    QCOMPARE(form.Geometry.MftByteOffset, geometry.MftByteOffset);
    QCOMPARE(form.Geometry.RecordCount, geometry.RecordCount);
    QVERIFY(form.ScanBtn->isEnabled());
    QVERIFY(form.FoundFilesStringGrid->isVisibleTo(&form));
}

void ScanTest::lostRecordsAreSaidInTheStatus() {
    // The sample cut inside record 105: records 105 to 123 cannot be read.
    const std::string cut = brevinor::test::MakeTempDir() + "/cut.img";
    {
        const brevinor::TDynamicCharArray bytes = brevinor::test::ReadWholeFile(image_);
        // Copies only the first 0x4000 + 105 * 1024 + 100 bytes of the fixture.
        std::ofstream(cut, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(0x4000 + 105 * 1024 + 100));
    }
    ObservedForm form(QStringList{Q(cut)});
    ScriptedBoxes boxes;
    form.SetMessageBoxService(&boxes);
    SelectDrive(form, Q(cut));
    form.ScanBtnClick();
    // The same sentence appears as the status text and as the tooltip, and in the log after
    // "Warning : " in maroon.
    const QString said = QStringLiteral("19 MFT records could not be read; files in them are not listed");
    QCOMPARE(form.LogLbl->text(), said);
    // The drive panel shows both counts.
    QCOMPARE(form.Drive_DeletedFilesLbl->text(), QStringLiteral("Deleted Files : %1").arg(form.ResultRows().size()));
    QCOMPARE(form.Drive_UnreadableRecordsLbl->text(), QStringLiteral("19 MFT records could not be read"));
    QCOMPARE(form.Drive_UnreadableRecordsLbl->toolTip(), said);
    bool logged = false;
    for (const auto& line : ReadLog(form.LogMemo)) {
        if (line.message == QStringLiteral("Warning : ") + said && line.messageColour == ColourOf(LogColour::Maroon)) logged = true;
    }
    QVERIFY(logged);
}

void ScanTest::scanAfterScan() {
    const std::string other = FixtureImagePath("nolabel");
    TMainForm form(QStringList{Q(image_), Q(other)});
    ScriptedBoxes boxes;
    form.SetMessageBoxService(&boxes);
    SelectDrive(form, Q(image_));
    form.ScanBtnClick();
    const auto first = form.ResultRows();
    // Sorted by name, then scanned again: the same rows in record order, "by Location" selected.
    form.SortByNameRadio->setChecked(true);
    QCOMPARE(form.SortItemIndex(), 1);
    QVERIFY(form.ResultRows() != first);
    form.SetCurrentGridRow(3);
    // Row 3 is made current first, so the reset to row 1 by the rescan is visible.
    form.ScanBtnClick();
    QCOMPARE(form.ResultRows(), first);
    QVERIFY(form.SortByLocationRadio->isChecked());
    QCOMPARE(form.CurrentGridRow(), 1);
    QVERIFY(boxes.boxes.empty());

    // The "nolabel" fixture is optional; the second half runs only when its path was found.
    if (other.empty()) return;
    // Another volume: its own rows and labels replace the first ones.
    SelectDrive(form, Q(other));
    form.ScanBtnClick();
    const auto core = ScanWithCore(other);
    QCOMPARE(form.ResultRows(), core->rows);
    QCOMPARE(form.ScannedDrive, other);
    QCOMPARE(form.Drive_NameLbl->text(), QStringLiteral("Name : "));
    // The header row is fixed only when the other volume yields rows.
    QCOMPARE(form.HeaderRowFixed(), !core->rows.empty());
}

void ScanTest::debugModeDumpsAndLogFile() {
    temp_ = brevinor::test::MakeTempDir();
    TMainForm form(QStringList{Q(image_)});
    ScriptedBoxes boxes;
    form.SetMessageBoxService(&boxes);
    // A folder under temp_, which cleanup removes with the dumps and LOG.RTF.
    form.DebugDir = Q(temp_) + "/Debug/";
    form.Log_DebugModeCheckBox->setChecked(true);  // answered Yes
    QVERIFY(form.DebugMode());
    SelectDrive(form, Q(image_));
    form.ScanBtnClick();
    // The debug checkbox's question went to the scripted box, so no box is recorded at all.
    QCOMPARE(boxes.boxes.size(), std::size_t{0});

    // The dumps hold the exact bytes.
    const std::vector<std::uint8_t> volume = ReadFileBytes(image_);
    // Used for its geometry, which places each dump in the image.
    const auto core = ScanWithCore(image_, true);
    const auto& g = core->geometry;
    // Copies BytesPerFileRecord bytes of the image starting at offset.
    const auto record = [&](std::int64_t offset) {
        return std::vector<std::uint8_t>(volume.begin() + offset, volume.begin() + offset + g.BytesPerFileRecord);
    };
    const std::string dir = temp_ + "/Debug/";
    QCOMPARE(ReadFileBytes(dir + "BootSequence.txt"), std::vector<std::uint8_t>(volume.begin(), volume.begin() + 512));
    // The MFT's record is dumped three times: raw, after the update sequence, and as the data of
    // the attribute FindAttributeByType returns for type 0x80.
    std::vector<std::uint8_t> mft = record(g.MftByteOffset);
    QCOMPARE(ReadFileBytes(dir + "mft_mainrecord.txt"), mft);
    QVERIFY(brevinor::ApplyUpdateSequence(mft).ok());
    QCOMPARE(ReadFileBytes(dir + "mft_fixedup.txt"), mft);
    const auto attribute = brevinor::FindAttributeByType(mft, 0x80, false);
    QVERIFY(!attribute.empty());
    QCOMPARE(ReadFileBytes(dir + "mft_attrdata.txt"), attribute);

    // The blue lines now show, among them the dump lines with their counts.
    const auto lines = ReadLog(form.LogMemo);
    auto hasLine = [&](const QString& text, LogColour colour) {
        return std::any_of(lines.begin(), lines.end(), [&](const ShownLogLine& l) {
            return l.message == text && l.messageColour == ColourOf(colour);
        });
    };
    QVERIFY(hasLine(QStringLiteral("Boot Sequence File Written : BootSequence.txt (512 Bytes)"), LogColour::Blue));
    QVERIFY(hasLine(QStringLiteral("MFT File Written : mft_mainrecord.txt (%1 Bytes)").arg(g.BytesPerFileRecord),
                    LogColour::Blue));
    QVERIFY(hasLine(QStringLiteral("Bytes Per Cluster : %1").arg(g.BytesPerCluster), LogColour::Blue));

    // LOG.RTF is well-formed RTF with the six colours and every line of the log.
    std::ifstream in(dir + "LOG.RTF", std::ios::binary);
    const std::string rtf((std::istreambuf_iterator<char>(in)), {});
    const RtfDocument doc = ReadRtf(rtf);
    QVERIFY2(doc.wellFormed, doc.error.c_str());
    // Compared entry by entry, in order.
    const std::vector<QColor> table = {QColor(0, 0, 0),   QColor(0, 0, 0),   QColor(0, 128, 0), QColor(255, 0, 0),
                                       QColor(128, 0, 0), QColor(0, 0, 255), QColor(128, 128, 128)};
    QCOMPARE(doc.colourTable, table);
    // One paragraph per log line, including the lines logged before the scan.
    QCOMPARE(doc.paragraphs.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& runs = doc.paragraphs[i];
        QVERIFY(!runs.empty());
        QString text;
        for (const RtfRun& run : runs) text += run.text;
        QCOMPARE(text, lines[i].prefix + lines[i].message);
        // The prefix opens the first run, in black; the last run takes the message colour when the
        // message is not empty.
        QVERIFY(runs.front().text.startsWith(lines[i].prefix));
        QCOMPARE(runs.front().colour, ColourOf(LogColour::Black));
        if (!lines[i].message.isEmpty()) QCOMPARE(runs.back().colour, lines[i].messageColour);
    }

    // A second scan replaces the dumps; a blue line with debug mode off changes neither log.
    std::filesystem::remove(dir + "BootSequence.txt");
    form.ScanBtnClick();
    QVERIFY(std::filesystem::exists(dir + "BootSequence.txt"));
    form.Log_DebugModeCheckBox->setChecked(false);
    const auto sizeBefore = std::filesystem::file_size(dir + "LOG.RTF");
    const std::size_t linesBefore = form.LogLines().size();
    // With debug mode off, a blue line is not added to the log.
    form.Log("hidden", LogColour::Blue);
    QCOMPARE(form.LogLines().size(), linesBefore);
    // A black line adds no bytes to LOG.RTF either while debug mode is off.
    form.Log("plain", LogColour::Black);
    QCOMPARE(std::filesystem::file_size(dir + "LOG.RTF"), sizeBefore);
}

// Closes the window when a box comes up.
class ClosingBoxes final : public brevinor::ui::MessageBoxService {
public:
    // Keeps the window, which it closes from inside the box call. AskYesNo always answers No.
    explicit ClosingBoxes(QWidget* window) : window_(window) {}
    void Show(QWidget*, BoxKind, const QString&, const QString& text) override {
        shown << text;
        window_->close();
    }
    bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
    QStringList shown;

private:
    QWidget* window_;
};

void ScanTest::closingDuringAScanStopsIt() {
    // A torn sector in record 40 brings up a box halfway through the walk; the window is
    // closed there, while the scan's worker waits for the box.
    temp_ = brevinor::test::MakeTempDir();
    const std::string torn = temp_ + "/torn.img";
    std::filesystem::copy_file(image_, torn);
    // Counts rows on the intact copy, before the byte is changed, as the baseline for the
    // shortened list.
    const std::size_t full = ScanWithCore(torn)->rows.size();
    {
        std::fstream file(torn, std::ios::in | std::ios::out | std::ios::binary);
        // Writes 0x5A at 0x4000 + 40 * 1024 + 1022 in the copy.
        file.seekp(0x4000 + 40 * 1024 + 1022);
        file.put(static_cast<char>(0x5A));
    }
    TMainForm form(QStringList{Q(torn)});
    ClosingBoxes boxes(&form);
    form.SetMessageBoxService(&boxes);
    form.show();
    // The window must be exposed, so that close() actually hides it and !isVisible() shows the
    // close took effect.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.ScanBtnClick();

    // Exactly one box came up, about possible corruption. The scan then stopped with a maroon
    // line, fewer rows than the baseline and its controls enabled again.
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(boxes.shown[0].contains(QStringLiteral("may be corrupted")));
    QVERIFY(!form.isVisible());
    const auto lines = ReadLog(form.LogMemo);
    QCOMPARE(lines.back().message, QStringLiteral("Scan stopped before the end: the list is not complete"));
    QCOMPARE(lines.back().messageColour, ColourOf(LogColour::Maroon));
    QVERIFY(form.ResultRows().size() < full);
    QVERIFY(form.ScanBtn->isEnabled());
    QVERIFY(!form.UiBusy);
}

QTEST_MAIN(ScanTest)
#include "scan_test.moc"
