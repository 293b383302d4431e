// "Recover the Selected File" end to end on copies of a fixture image: the details
// dialog and the save path are scripted, the saved bytes are checked against the
// fixture's manifest, and the paths that stop a recovery are walked.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "common/TextFormat.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/support/UiTestSupport.h"
#include "ui/FileDetailsForm.h"
#include "ui/MainForm.h"
#include "volume/Attribute.h"
#include "volume/UpdateSequence.h"

using brevinor::BoxKind;
using brevinor::LogColour;
using namespace brevinor::ui::test;

namespace {

// Converts through fromStdString, which reads the bytes as UTF-8, so the accented row's name
// compares equal to the cells the window returns as std::string.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Each slot runs on a fresh copy of the sample image, with the details dialog and the save prompt
// replaced by lambdas that count calls and return scripted answers. A test sets detailsAnswer_ or
// savePath_ before clicking Recover, then reads detailsShown_, presets_ and the recorded boxes.
class RecoverTest : public QObject {
    Q_OBJECT
private slots:
    // Fails the whole run once, before any slot, when the sample fixture cannot be located.
    void initTestCase();
    void init();
    void cleanup();
    void recoverEndToEnd_data();
    void recoverEndToEnd();
    void cancelledDialogsWriteNothing();
    void enterOrDoubleClickOpensTheRowsDetails();
    void refusesToSaveOnTheScannedVolume();
    void recordNoLongerDeleted();
    void recordWithoutUsableName();
    void nothingSelected();
    void debugModeDumpsTheRecord();

private:
    // Scans the copy of the image and selects the row of the file with that name.
    int SelectFile(const std::string& name);
    // Needs a prior scan, because the record size comes from the window's Geometry. Takes
    // BytesPerFileRecord bytes at location from the copy as it is on disk, then applies the update
    // sequence so the bytes match what the recovery works on.
    void ReadCopyRecord(std::uint64_t location, brevinor::TDynamicCharArray& fixedUp);
    // Opened for both reading and writing, so the byte is overwritten in place without truncating
    // the copy.
    void PatchCopy(std::uint64_t offset, std::uint8_t value);

    std::string temp_;
    std::string image_;  // a private copy of the sample image
    std::unique_ptr<TMainForm> form_;
    std::unique_ptr<TFileDetailsForm> details_;
    ScriptedBoxes boxes_;
    // Reset in init to the recover answer, so a slot that cancels cannot change the next one.
    int detailsAnswer_ = TFileDetailsForm::kRecoverResult;
    // Counts every run of the scripted details dialog; zero means the recovery stopped before
    // showing it.
    int detailsShown_ = 0;
    // Holds the name each save prompt was preset with; it stays empty when no save prompt came up.
    QStringList presets_;
    // Must be set before the click, because the save prompt reads it during the recovery.
    QString savePath_;  // empty: the save dialog is cancelled
};

void RecoverTest::initTestCase() {
    if (FixtureImagePath("sample").empty()) QFAIL(brevinor::test::MissingFixture("sample").c_str());
}

void RecoverTest::init() {
    // Every field is rebuilt before each slot, so answers, boxes and presets never carry over
    // between tests.
    temp_ = brevinor::test::MakeTempDir();
    std::filesystem::create_directories(temp_ + "/out");
    // A copy is used because some slots patch its bytes and one tries to save over it.
    image_ = CopyToTemp(FixtureImagePath("sample"), temp_);
    boxes_ = ScriptedBoxes();
    detailsAnswer_ = TFileDetailsForm::kRecoverResult;
    detailsShown_ = 0;
    presets_.clear();
    savePath_.clear();
    // The copy is the window's only drive, and the drive combo box holds its path as item data,
    // which SelectFile looks up.
    form_ = std::make_unique<TMainForm>(QStringList{Q(image_)});
    details_ = std::make_unique<TFileDetailsForm>(form_.get());
    form_->SetFileDetailsForm(details_.get());
    form_->SetMessageBoxService(&boxes_);
    // Replaces the modal exec, so no dialog blocks the test; each call counts and returns the
    // scripted answer.
    form_->DetailsDialogExec = [this] {
        ++detailsShown_;
        return detailsAnswer_;
    };
    // An empty savePath_ returns an empty QString, which the window takes as a cancelled save
    // dialog.
    form_->SaveDialogPrompt = [this](const QString& preset) {
        presets_ << preset;
        return savePath_.isEmpty() ? QString() : savePath_;
    };
}

void RecoverTest::cleanup() {
    details_.reset();  // a child of the window: gone before the window goes
    form_.reset();
    // Runs after both resets, so the window that opened the copy is already gone when its folder
    // is removed.
    std::filesystem::remove_all(temp_);
}

// Selects the copy in the combo box, scans, and looks for an exact match in column 1. The result
// is a 1-based grid row: a match at ResultRows index 2 selects and returns grid row 3. A result of
// 0 means no match, which is why callers check row > 0.
int RecoverTest::SelectFile(const std::string& name) {
    form_->DriveComboBox->setCurrentIndex(form_->DriveComboBox->findData(Q(image_)));
    form_->ScanBtnClick();
    const auto& rows = form_->ResultRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].cells[1] == name) {
            form_->SetCurrentGridRow(static_cast<int>(i) + 1);
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

void RecoverTest::ReadCopyRecord(std::uint64_t location, brevinor::TDynamicCharArray& fixedUp) {
    const auto bytes = ReadFileBytes(image_);
    const std::uint32_t size = form_->Geometry.BytesPerFileRecord;
    // location is a byte offset into the image, so the record spans [location, location +
    // BytesPerFileRecord).
    fixedUp.assign(bytes.begin() + static_cast<std::ptrdiff_t>(location),
                   bytes.begin() + static_cast<std::ptrdiff_t>(location + size));
    // A failed QVERIFY returns only from this helper; the calling slot keeps going.
    QVERIFY(brevinor::ApplyUpdateSequence(fixedUp).ok());
}

void RecoverTest::PatchCopy(std::uint64_t offset, std::uint8_t value) {
    std::fstream file(image_, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(value));
}

// Each row supplies one "name" for recoverEndToEnd: a resident file, fragmented runs, sparse runs,
// a zero-length file and a non-ASCII name.
void RecoverTest::recoverEndToEnd_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("resident") << "notes.txt";
    QTest::newRow("fragmented runs") << "fragmented.bin";
    QTest::newRow("sparse runs") << "sparse.bin";
    QTest::newRow("empty") << "empty.dat";
    QTest::newRow("accented name") << QString::fromUtf8("Été 2010.txt");
}

void RecoverTest::recoverEndToEnd() {
    QFETCH(QString, name);
    const std::string fileName = name.toStdString();
    const int row = SelectFile(fileName);
    QVERIFY(row > 0);
    // Column 0 holds the record location text, which the details label and the first log line must
    // repeat.
    const std::string location = form_->ResultRows()[static_cast<std::size_t>(row) - 1].cells[0];
    // The saved file keeps the row's name inside out/, so the box text can be compared exactly.
    savePath_ = Q(temp_) + "/out/" + name;
    // Marks where the log ends before the click, so the recovery's own lines are found by index
    // after the scan's lines.
    const std::size_t before = ReadLog(form_->LogMemo).size();
    // A real mouse click, so the button's connection to the recovery is exercised as well.
    QTest::mouseClick(form_->RecoverBtn, Qt::LeftButton);

    // The details dialog was filled and shown; the save dialog was preset with the name.
    QCOMPARE(detailsShown_, 1);
    QVERIFY(details_->FileNameLbl->text().contains(name));
    QVERIFY(details_->RecordLocationLbl->text().endsWith(Q(location)));
    QCOMPARE(presets_, QStringList{name});

    // The saved bytes are the original file's.
    const auto saved = ReadFileBytes(savePath_.toStdString());
    // Hashing checks the content byte for byte, including the fragmented and sparse runs and the
    // zero-length file.
    QCOMPARE(brevinor::test::Sha256Hex(saved), brevinor::test::DeletedFileSha256("sample", fileName));

    const auto lines = ReadLog(form_->LogMemo);
    // The line right after the mark is the black attempt line, and the next is the drive-open
    // line, ending with a backslash and the suffix.
    QCOMPARE(lines[before].message, QStringLiteral("Attempting to restore from FileRecord ") + Q(location));
    QCOMPARE(lines[before].messageColour, ColourOf(LogColour::Black));
    QCOMPARE(lines[before + 1].message, QStringLiteral("Drive ") + Q(image_) + QStringLiteral("\\ Successfully Opened"));
    QCOMPARE(lines.back().message, QStringLiteral("File Recovered"));
    QCOMPARE(lines.back().messageColour, ColourOf(LogColour::Green));
    // Exactly one box: an information box with an empty caption, whose text ends in a CRLF and the
    // full save path.
    QCOMPARE(boxes_.boxes.size(), std::size_t{1});
    QCOMPARE(boxes_.boxes[0].kind, BoxKind::Information);
    QCOMPARE(boxes_.boxes[0].caption, QString());
    QCOMPARE(boxes_.boxes[0].text, QStringLiteral("The file has been recovered and saved :\r\n") + savePath_);
    // The recovery leaves the window's state alone.
    QCOMPARE(form_->CurrentGridRow(), row);
    QVERIFY(form_->ScanBtn->isEnabled());
}

void RecoverTest::cancelledDialogsWriteNothing() {
    // First pass: the details dialog is cancelled, so the save prompt never appears, even though
    // savePath_ is set.
    QVERIFY(SelectFile("notes.txt") > 0);
    savePath_ = Q(temp_) + "/out/notes.txt";
    detailsAnswer_ = TFileDetailsForm::kCancelResult;
    form_->RecoverBtnClick();
    QCOMPARE(detailsShown_, 1);
    QVERIFY(presets_.isEmpty());

    // Second pass: the details are accepted but savePath_ is empty, so the save prompt is
    // cancelled. Nothing lands in out/ and no box appears, yet the log still grows and ends with
    // "Data Recovered".
    detailsAnswer_ = TFileDetailsForm::kRecoverResult;
    savePath_.clear();
    const std::size_t lines = form_->LogLines().size();
    form_->RecoverBtnClick();
    QCOMPARE(presets_.size(), 1);
    QVERIFY(std::filesystem::is_empty(temp_ + "/out"));
    QVERIFY(boxes_.boxes.empty());
    QCOMPARE(form_->LogLines().back().message, std::string("Data Recovered"));
    QVERIFY(form_->LogLines().size() > lines);
}

void RecoverTest::enterOrDoubleClickOpensTheRowsDetails() {
    const int notes = SelectFile("notes.txt");
    QVERIFY(notes > 0);
    // Cancelling keeps each opening cheap; only the dialog count and its label are checked.
    detailsAnswer_ = TFileDetailsForm::kCancelResult;
    QTableView* const grid = form_->FoundFilesStringGrid;
    // Several rows selected: Enter still opens the current one, never the batch recovery.
    grid->selectAll();
    form_->SetCurrentGridRow(notes);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(detailsShown_, 1);
    QCOMPARE(details_->FileNameLbl->text(), QStringLiteral("notes.txt"));

    // A double-click on another row opens that one.
    const int other = notes == 1 ? 2 : 1;
    const QString otherName = Q(form_->ResultRows()[static_cast<std::size_t>(other) - 1].cells[1]);
    // Model rows are 0-based while grid rows are 1-based, hence other - 1; column 1 is the name
    // cell.
    const QRect cell = grid->visualRect(grid->model()->index(other - 1, 1));
    // The single click makes the row current first; the double-click then opens it, which moves
    // detailsShown_ from 1 to 2.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(detailsShown_, 2);
    QCOMPARE(form_->CurrentGridRow(), other);
    QCOMPARE(details_->FileNameLbl->text(), otherName);
    QVERIFY(presets_.isEmpty());  // cancelled: nothing saved
}

void RecoverTest::refusesToSaveOnTheScannedVolume() {
    // The save path is the scanned image itself. The recovery must refuse it with a single error
    // box, leave every byte of the image unchanged and end the log in red.
    QVERIFY(SelectFile("notes.txt") > 0);
    const auto original = ReadFileBytes(image_);
    savePath_ = Q(image_);  // the image itself
    form_->RecoverBtnClick();
    QCOMPARE(boxes_.boxes.size(), std::size_t{1});
    QCOMPARE(boxes_.boxes[0].kind, BoxKind::Error);
    QCOMPARE(boxes_.boxes[0].caption, QStringLiteral("Error"));
    QVERIFY(boxes_.boxes[0].text.contains(QStringLiteral("scanned volume")));
    QVERIFY(ReadFileBytes(image_) == original);
    QCOMPARE(form_->LogLines().back().colour, LogColour::Red);
}

void RecoverTest::recordNoLongerDeleted() {
    const int row = SelectFile("notes.txt");
    QVERIFY(row > 0);
    const std::string location = form_->ResultRows()[static_cast<std::size_t>(row) - 1].cells[0];
    const std::uint64_t offset = *brevinor::ParseLocation(location);
    // The patch happens after the scan listed the row, so the refusal comes from the bytes read at
    // click time. It stops before the details dialog, so no prompt appears and nothing is written.
    PatchCopy(offset + 22, 1);  // the record is in use again
    savePath_ = Q(temp_) + "/out/notes.txt";
    form_->RecoverBtnClick();
    QCOMPARE(detailsShown_, 0);
    QVERIFY(presets_.isEmpty());
    QCOMPARE(boxes_.boxes.size(), std::size_t{1});
    QCOMPARE(boxes_.boxes[0].caption, QStringLiteral("Error"));
    QCOMPARE(boxes_.boxes[0].text, QStringLiteral("Error during File Recovery (File Record Address : ") + Q(location) +
                                       QStringLiteral(")\r\nThe file seems no longer listed as Deleted.\r\nUnable to "
                                                      "continue."));
    const auto lines = ReadLog(form_->LogMemo);
    QCOMPARE(lines.back().message, QStringLiteral("Error : The file seems no longer listed as Deleted."));
    QCOMPARE(lines.back().messageColour, ColourOf(LogColour::Red));
    QVERIFY(std::filesystem::is_empty(temp_ + "/out"));
}

void RecoverTest::recordWithoutUsableName() {
    const int row = SelectFile("notes.txt");
    QVERIFY(row > 0);
    const std::string location = form_->ResultRows()[static_cast<std::size_t>(row) - 1].cells[0];
    const std::uint64_t offset = *brevinor::ParseLocation(location);
    // Turn every name of the record into a DOS name, which the recovery passes over.
    brevinor::TDynamicCharArray record;
    // Reading the record needs the scan made by SelectFile, for the record size.
    ReadCopyRecord(offset, record);
    // record is changed together with the copy, so each FindAttribute call sees the earlier
    // patches. The loop ends only when FindAttribute returns an empty view.
    for (;;) {
        const brevinor::ByteView name = brevinor::FindAttribute(record, 0x30, true);
        if (name.empty()) break;
        // The attribute's offset inside the record, plus the 16-bit value at byte 20 of the
        // attribute, plus 65. For example, an attribute at 56 with value 24 gives at = 145.
        const std::size_t at = static_cast<std::size_t>(name.data() - record.data()) + brevinor::ReadU16(name, 20) + 65;
        // A result of 510 or 511 modulo 512 lies in the last two bytes of a 512-byte block. For
        // example, at = 1022 gives 510, and the test is skipped.
        if (at % 512 >= 510) QSKIP("the namespace byte lies under the update sequence");
        record[at] = 2;
        PatchCopy(offset + at, 2);
    }
    savePath_ = Q(temp_) + "/out/untitled";
    form_->RecoverBtnClick();
    // With no usable name, the default name presets the save prompt and fills the details label.
    QCOMPARE(presets_, QStringList{QStringLiteral("UntitledFile.xxx")});
    QVERIFY(details_->FileNameLbl->text().contains(QStringLiteral("UntitledFile.xxx")));
    // Two boxes: the name warning comes first; only its kind, caption and text are checked.
    QCOMPARE(boxes_.boxes.size(), std::size_t{2});
    QCOMPARE(boxes_.boxes[0].kind, BoxKind::Warning);
    QCOMPARE(boxes_.boxes[0].caption, QStringLiteral("Warning"));
    QCOMPARE(boxes_.boxes[0].text, QStringLiteral("Warning during File Recovery (File Record Address : ") + Q(location) +
                                       QStringLiteral(")\r\nUnable to retrieve the file FileName information.\r\nDefault "
                                                      "value will be used instead."));
    // Only name bytes changed, so the saved content must still hash as notes.txt.
    QCOMPARE(brevinor::test::Sha256Hex(ReadFileBytes(savePath_.toStdString())), brevinor::test::DeletedFileSha256("sample", "notes.txt"));
}

void RecoverTest::nothingSelected() {
    // No rows at all, then rows but no current row: nothing is logged or shown.
    const std::size_t lines = form_->LogLines().size();
    // First click before any scan, so the grid has no rows; second click after a scan with the
    // selection cleared. Neither may log, show the details or bring up a box.
    form_->RecoverBtnClick();
    QCOMPARE(form_->LogLines().size(), lines);
    QVERIFY(SelectFile("notes.txt") > 0);
    form_->FoundFilesStringGrid->selectionModel()->clear();
    const std::size_t afterScan = form_->LogLines().size();
    form_->RecoverBtnClick();
    QCOMPARE(form_->LogLines().size(), afterScan);
    QCOMPARE(detailsShown_, 0);
    QVERIFY(boxes_.boxes.empty());
}

void RecoverTest::debugModeDumpsTheRecord() {
    const int row = SelectFile("notes.txt");
    QVERIFY(row > 0);
    const std::uint64_t offset = *brevinor::ParseLocation(form_->ResultRows()[static_cast<std::size_t>(row) - 1].cells[0]);
    // Inside temp_, so cleanup removes the dumps along with the copy.
    form_->DebugDir = Q(temp_) + "/Debug/";
    form_->Log_DebugModeCheckBox->setChecked(true);  // the scripted box answers Yes
    QVERIFY(form_->DebugMode());
    detailsAnswer_ = TFileDetailsForm::kCancelResult;
    // The details dialog is cancelled, yet the dump already exists, so it is written before the
    // dialog is shown.
    form_->RecoverBtnClick();
    brevinor::TDynamicCharArray record;
    ReadCopyRecord(offset, record);
    // Must equal the record with the update sequence applied; the blue log line repeats its size
    // in bytes.
    QCOMPARE(ReadFileBytes(temp_ + "/Debug/filerecord_fixedup.txt"), record);
    const auto lines = ReadLog(form_->LogMemo);
    const QString dumpLine =
        QStringLiteral("FixedUp FileRecordData Written : filerecord_fixedup.txt (%1 Bytes)").arg(record.size());
    QVERIFY(std::any_of(lines.begin(), lines.end(), [&](const ShownLogLine& line) {
        return line.message == dumpLine && line.messageColour == ColourOf(LogColour::Blue);
    }));
}

QTEST_MAIN(RecoverTest)
#include "recover_test.moc"
