// What the window shows of each file's chances, and the recovery of several files, on a
// copy of the paths fixture (a deleted folder tree, and files whose clusters other files
// have taken: half.bin partly, full.bin wholly): maroon and gray rows, a row's hint, the
// counts in the drive panel, the details dialog's folder and condition lines, the warning
// box after saving an overwritten file, and several rows recovered into their folders
// with one summary box.
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <memory>

#include "tests/support/Fixtures.h"
#include "tests/ui/support/UiTestSupport.h"
#include "ui/FileDetailsForm.h"
#include "ui/MainForm.h"
#include "ui/PlainHint.h"
#include "ui/ResultModel.h"

using brevinor::BoxKind;
using brevinor::LogColour;
using namespace brevinor::ui::test;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

class ConditionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsColouredWithHintsAndCounts();
    void overwrittenFileEndsWithAWarning();
    void severalFilesIntoTheirFolders();
    void progressPercentageInTheStatus();

private:
    int RowOf(const std::string& name) const;

    std::string temp_;
    std::string image_;
    std::unique_ptr<TMainForm> form_;
    std::unique_ptr<TFileDetailsForm> details_;
    ScriptedBoxes boxes_;
    QString savePath_;
    QString folder_;
};

void ConditionTest::initTestCase() {
    if (FixtureImagePath("paths").empty()) QFAIL(brevinor::test::MissingFixture("paths").c_str());
}

void ConditionTest::init() {
    temp_ = brevinor::test::MakeTempDir();
    std::filesystem::create_directories(temp_ + "/out");
    image_ = CopyToTemp(FixtureImagePath("paths"), temp_);
    boxes_ = ScriptedBoxes();
    form_ = std::make_unique<TMainForm>(QStringList{Q(image_)});
    details_ = std::make_unique<TFileDetailsForm>(form_.get());
    form_->SetFileDetailsForm(details_.get());
    form_->SetMessageBoxService(&boxes_);
    form_->DetailsDialogExec = [] { return TFileDetailsForm::kRecoverResult; };
    form_->SaveDialogPrompt = [this](const QString&) { return savePath_; };
    form_->FolderDialogPrompt = [this] { return folder_; };
    // The named image is the one selected at start-up.
    QCOMPARE(form_->SelectedDriveText(), Q(image_));
    form_->ScanBtnClick();
    QVERIFY(!form_->ResultRows().empty());
}

void ConditionTest::cleanup() {
    details_.reset();
    form_.reset();
    std::filesystem::remove_all(temp_);
}

int ConditionTest::RowOf(const std::string& name) const {
    const auto& rows = form_->ResultRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].cells[1] == name) return static_cast<int>(i);
    }
    return -1;
}

void ConditionTest::rowsColouredWithHintsAndCounts() {
    const auto* model = form_->Model();
    const auto colourOf = [&](const std::string& name) {
        return model->data(model->index(RowOf(name), 1), Qt::ForegroundRole);
    };
    QCOMPARE(colourOf("half.bin").value<QColor>(), ColourOf(LogColour::Maroon));
    QCOMPARE(colourOf("full.bin").value<QColor>(), ColourOf(LogColour::Gray));
    QVERIFY(!colourOf("untouched.bin").isValid());
    // Every column of a row has its colour and its hint.
    QCOMPARE(model->data(model->index(RowOf("full.bin"), 4), Qt::ForegroundRole).value<QColor>(),
             ColourOf(LogColour::Gray));
    // The hint is shown as plain text (a folder name may look like markup).
    QCOMPARE(model->data(model->index(RowOf("b.txt"), 0), Qt::ToolTipRole).toString(),
             brevinor::ui::PlainHint(QStringLiteral("Folder : \\Gone\\Sub One\nCondition : Intact")));
    QCOMPARE(model->data(model->index(RowOf("half.bin"), 2), Qt::ToolTipRole).toString(),
             brevinor::ui::PlainHint(QStringLiteral("Folder : \\\nCondition : Partly overwritten (50 %)")));
    QCOMPARE(brevinor::ui::PlainHint(QStringLiteral("<b>a</b>\nb")),
             QStringLiteral("<p style='white-space:pre'>&lt;b&gt;a&lt;/b&gt;<br>b</p>"));

    // The colours and hints follow their rows through a sort.
    form_->SetSortItemIndex(1);
    QCOMPARE(colourOf("full.bin").value<QColor>(), ColourOf(LogColour::Gray));
    QCOMPARE(model->data(model->index(RowOf("c.bin"), 1), Qt::ToolTipRole).toString(),
             brevinor::ui::PlainHint(QStringLiteral("Folder : \\Gone\\Sub One\\Sub Two\nCondition : Intact")));

    QCOMPARE(form_->Drive_DeletedFilesLbl->text(),
             QStringLiteral("Deleted Files : %1").arg(form_->ResultRows().size()));
    QVERIFY(form_->Drive_UnreadableRecordsLbl->text().isEmpty());
}

void ConditionTest::overwrittenFileEndsWithAWarning() {
    form_->SetCurrentGridRow(RowOf("full.bin") + 1);
    savePath_ = Q(temp_) + "/out/full.bin";
    form_->RecoverBtnClick();

    QCOMPARE(details_->FolderLbl->text(), QStringLiteral("Folder : \\"));
    QCOMPARE(details_->ConditionLbl->text(), QStringLiteral("Condition : Overwritten"));
    QVERIFY(details_->FolderLbl->isVisibleTo(details_.get()));
    // The dialog grew to hold the two lines, the buttons under them.
    QVERIFY(details_->height() > 180);
    QVERIFY(details_->RecoverBtn->y() > details_->ConditionLbl->geometry().bottom());
    QVERIFY(details_->RecoverBtn->geometry().bottom() < details_->height());

    QVERIFY(std::filesystem::is_regular_file(savePath_.toStdString()));
    QCOMPARE(boxes_.boxes.size(), std::size_t{1});
    QCOMPARE(boxes_.boxes[0].kind, BoxKind::Warning);
    QCOMPARE(boxes_.boxes[0].caption, QStringLiteral("Warning"));
    QCOMPARE(boxes_.boxes[0].text, QStringLiteral("The file has been saved, but it may not hold its own data :\r\n") +
                                       savePath_ + QStringLiteral("\r\nOverwritten: all of its clusters now belong to other files."));
    const auto lines = ReadLog(form_->LogMemo);
    QCOMPARE(lines.back().message, QStringLiteral("Warning : Overwritten: all of its clusters now belong to other files"));
    QCOMPARE(lines.back().messageColour, ColourOf(LogColour::Maroon));

    // An intact file next: the plain success box, and the dialog back to its design size.
    boxes_.boxes.clear();
    form_->SetCurrentGridRow(RowOf("untouched.bin") + 1);
    savePath_ = Q(temp_) + "/out/untouched.bin";
    form_->RecoverBtnClick();
    QCOMPARE(boxes_.boxes.size(), std::size_t{1});
    QCOMPARE(boxes_.boxes[0].kind, BoxKind::Information);
    details_->Fill("x.txt", 1, {}, {}, 0x10);
    QCOMPARE(details_->height(), 180);
}

void ConditionTest::severalFilesIntoTheirFolders() {
    // Ctrl-clicks on whole rows, as a user selects them.
    QTableView* grid = form_->FoundFilesStringGrid;
    grid->selectionModel()->clearSelection();
    for (const char* name : {"a.txt", "b.txt", "c.bin", "half.bin"}) {
        grid->selectionModel()->select(form_->Model()->index(RowOf(name), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QCOMPARE(form_->SelectedRows().size(), std::size_t{4});
    folder_ = Q(temp_) + "/out";
    form_->RecoverBtnClick();

    const std::string out = temp_ + "/out/";
    const auto sha = [&](const std::string& relative) {
        return brevinor::test::Sha256Hex(brevinor::test::ReadWholeFile(out + relative));
    };
    QCOMPARE(sha("Gone/a.txt"), brevinor::test::DeletedFileSha256("paths", "Gone/a.txt"));
    QCOMPARE(sha("Gone/Sub One/b.txt"), brevinor::test::DeletedFileSha256("paths", "Gone/Sub One/b.txt"));
    QCOMPARE(sha("Gone/Sub One/Sub Two/c.bin"), brevinor::test::DeletedFileSha256("paths", "Gone/Sub One/Sub Two/c.bin"));
    QVERIFY(std::filesystem::is_regular_file(out + "half.bin"));
    QCOMPARE(boxes_.boxes.size(), std::size_t{1});
    QCOMPARE(boxes_.boxes[0].kind, BoxKind::Warning);
    QVERIFY(boxes_.boxes[0].text.startsWith(QStringLiteral("3 recovered, 1 incomplete, 0 failed\r\nSaved in : ")));
    QVERIFY(boxes_.boxes[0].text.endsWith(QStringLiteral("\r\n    half.bin")));
    QVERIFY(form_->ScanBtn->isEnabled());

    // A cancelled folder dialog writes nothing.
    boxes_.boxes.clear();
    folder_.clear();
    std::filesystem::remove_all(out);
    form_->RecoverBtnClick();
    QVERIFY(boxes_.boxes.empty());
    QVERIFY(!std::filesystem::exists(out));
}

void ConditionTest::progressPercentageInTheStatus() {
    form_->SetStatus("Analyzing File Record 512 out of 2048");
    form_->SetProgress(512, 2048);
    QCOMPARE(form_->LogLbl->text(), QStringLiteral("Analyzing File Record 512 out of 2048 (25 %)"));
    form_->SetProgress(1024, 2048);
    QCOMPARE(form_->LogLbl->text(), QStringLiteral("Analyzing File Record 512 out of 2048 (50 %)"));
}

QTEST_MAIN(ConditionTest)
#include "condition_test.moc"
