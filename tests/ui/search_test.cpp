// Sorting the result grid and the two searches, on the rows of a fixture scan and on
// hand-made rows, and how the grid shows a name that holds control characters.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "scan/ResultList.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/support/UiTestSupport.h"
#include "ui/MainForm.h"
#include "ui/PlainHint.h"
#include "ui/ResultModel.h"

using brevinor::BoxKind;
using brevinor::LogColour;
using namespace brevinor::ui::test;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

brevinor::FoundFile Row(std::uint64_t location, const char* name) {
    brevinor::FoundFile file;
    file.location = location;
    file.name = name;
    file.size = 1;
    file.folder = "\\";
    return file;
}

std::vector<std::string> Column(const std::vector<brevinor::ResultRow>& rows, std::size_t column) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.cells[column]);
    return out;
}

const ShownLogLine& LastLine(const TMainForm& form, std::vector<ShownLogLine>& storage) {
    storage = ReadLog(form.LogMemo);
    return storage.back();
}

}  // namespace

class SearchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sortByNameAndBack();
    void sortOrderOfHandMadeRows();
    void nameSearchFromSeveralRows();
    void nameSearchTexts_data();
    void nameSearchTexts();
    void locationSearch_data();
    void locationSearch();
    void searchesOnAnEmptyList();
    void busyWindowIgnoresSearches();
    void namesShownOnOneLineAsTheWindowsGridShowsThem();
    void everyRowComesUpAboveTheRecoverButton();
    void enterSearchesAgainAndTabLeavesTheGrid();

private:
    std::string image_;
    std::unique_ptr<TMainForm> form_;
    ScriptedBoxes boxes_;
    std::vector<brevinor::ResultRow> scanned_;
};

void SearchTest::initTestCase() {
    image_ = FixtureImagePath("sample");
    if (image_.empty()) QFAIL(brevinor::test::MissingFixture("sample").c_str());
}

void SearchTest::init() {
    boxes_ = ScriptedBoxes();
    form_ = std::make_unique<TMainForm>(QStringList{Q(image_)});
    form_->SetMessageBoxService(&boxes_);
    form_->DriveComboBox->setCurrentIndex(form_->DriveComboBox->findData(Q(image_)));
    form_->ScanBtnClick();
    scanned_ = form_->ResultRows();
    QVERIFY(scanned_.size() >= 10);
}

void SearchTest::cleanup() { form_.reset(); }

void SearchTest::sortByNameAndBack() {
    TMainForm& form = *form_;
    form.SetCurrentGridRow(4);
    const std::string currentName = scanned_[3].cells[1];
    QTest::mouseClick(form.SortByNameRadio, Qt::LeftButton, {}, QPoint(5, form.SortByNameRadio->height() / 2));
    QCOMPARE(form.SortItemIndex(), 1);
    const auto byName = form.ResultRows();
    // The same rows, every cell unchanged, ordered by name without regard to case.
    auto sortedCopy = [](std::vector<brevinor::ResultRow> rows) {
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.cells < b.cells; });
        return rows;
    };
    QCOMPARE(sortedCopy(byName), sortedCopy(scanned_));
    QVERIFY(byName != scanned_);
    // The sort key is the name and "@" (then the location), so "a.txt:stream" comes before "a.txt".
    for (std::size_t i = 1; i < byName.size(); ++i) {
        QVERIFY2(Q(byName[i - 1].cells[1] + "@").compare(Q(byName[i].cells[1] + "@"), Qt::CaseInsensitive) <= 0,
                 byName[i].cells[1].c_str());
    }
    const auto names = Column(byName, 1);
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    QVERIFY(at("big.bin") < at("Long File Name Example.txt"));
    QVERIFY(at("Long File Name Example.txt") < at("notes.txt"));
    // The current file stays current, and selected, on its new row.
    QCOMPARE(form.ResultRows()[static_cast<std::size_t>(form.CurrentGridRow()) - 1].cells[1], currentName);
    QCOMPARE(form.SelectedRows(), std::vector<std::size_t>{static_cast<std::size_t>(form.CurrentGridRow()) - 1});

    // Back by location: the locations of the fixture all have the same number of digits,
    // so their text order is the record order of the scan.
    form.SortByLocationRadio->setChecked(true);
    QCOMPARE(form.ResultRows(), scanned_);
    QCOMPARE(form.CurrentGridRow(), 4);
    // Picking the item already selected does nothing.
    form.SortByLocationRadio->click();
    QCOMPARE(form.ResultRows(), scanned_);
}

void SearchTest::sortOrderOfHandMadeRows() {
    TMainForm form;
    form.AppendRows({Row(0x11, "b.txt"), Row(0xFFFFC00, "A.txt"), Row(0x10000000, "c.txt"), Row(0x20, "a"),
                     Row(0x30, "a.txt"), Row(0x40, "B.bin")});
    form.SortStringGrid(1);
    // Case ignored (equal names then go by location); where one name starts another, "@"
    // meets the longer name's next character.
    QCOMPARE(Column(form.ResultRows(), 1), (std::vector<std::string>{"a.txt", "A.txt", "a", "B.bin", "b.txt", "c.txt"}));
    form.SortStringGrid(0);
    // Locations as text: $10000000 before $FFFFC00.
    QCOMPARE(Column(form.ResultRows(), 0), (std::vector<std::string>{"$10000000", "$11", "$20", "$30", "$40", "$FFFFC00"}));

    // The user's locale decides where accented letters go.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    TMainForm french;
    french.AppendRows({Row(1, "Ezz"), Row(2, "Été"), Row(3, "eaa")});
    french.SortStringGrid(1);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(Column(french.ResultRows(), 1), (std::vector<std::string>{"eaa", "Été", "Ezz"}));
}

void SearchTest::nameSearchFromSeveralRows() {
    TMainForm& form = *form_;
    std::vector<ShownLogLine> lines;
    // Right after a scan row 1 is current: the search starts at row 2.
    QCOMPARE(form.CurrentGridRow(), 1);
    form.ScannedFiles_FileNameEdit->setText(" txt ");
    std::size_t expected = 0;
    for (std::size_t r = 2; r <= scanned_.size(); ++r) {
        if (Q(scanned_[r - 1].cells[1]).contains(QStringLiteral("txt"), Qt::CaseInsensitive)) {
            expected = r;
            break;
        }
    }
    QVERIFY(expected != 0);
    QTest::keyClick(form.ScannedFiles_FileNameEdit, Qt::Key_Return);  // Enter runs the search
    QCOMPARE(form.CurrentGridRow(), static_cast<int>(expected));
    const auto all = ReadLog(form.LogMemo);
    QCOMPARE(all[all.size() - 2].message, QStringLiteral("Searching for any FileName attribute containing \"TXT\""));
    QCOMPARE(all[all.size() - 2].messageColour, ColourOf(LogColour::Gray));
    QCOMPARE(all.back().message, QStringLiteral("Next Occurrence found on line #%1").arg(expected));
    QCOMPARE(all.back().messageColour, ColourOf(LogColour::Gray));
    QVERIFY(boxes_.boxes.empty());
    QVERIFY(form.LogLbl->text().isEmpty());
    QVERIFY(form.ScanBtn->isEnabled());

    // From the last row the search wraps to row 1.
    form.SetCurrentGridRow(static_cast<int>(scanned_.size()));
    form.ScannedFiles_FileNameEdit->setText(Q(scanned_[0].cells[1]));
    form.ScannedFiles_FileNameSearchBtnClick();
    QCOMPARE(form.CurrentGridRow(), 1);
    QCOMPARE(LastLine(form, lines).message, QStringLiteral("Next Occurrence found on line #1"));
}

void SearchTest::nameSearchTexts_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box");
    QTest::newRow("start row 2") << 1 << "no such name" << "Your search did not match any records";
    QTest::newRow("start row 6")
        << 5 << "no such name"
        << "Your search did not return any matches starting from line #6\r\nPlease try to search again from the beginning";
    QTest::newRow("empty needle") << 1 << "   " << "Your search did not match any records";
}

void SearchTest::nameSearchTexts() {
    QFETCH(int, current);
    QFETCH(QString, text);
    QFETCH(QString, box);
    TMainForm& form = *form_;
    std::vector<ShownLogLine> lines;
    form.SetCurrentGridRow(current);
    form.ScannedFiles_FileNameEdit->setText(text);
    form.ScannedFiles_FileNameSearchBtnClick();
    QCOMPARE(LastLine(form, lines).message, QStringLiteral("Your search did not match any records"));
    QCOMPARE(lines.back().messageColour, ColourOf(LogColour::Gray));
    QCOMPARE(boxes_.boxes.size(), std::size_t{1});
    QCOMPARE(boxes_.boxes[0].kind, BoxKind::Information);
    QCOMPARE(boxes_.boxes[0].caption, QString());
    QCOMPARE(boxes_.boxes[0].text, box);
    QCOMPARE(form.CurrentGridRow(), current);  // left where it was
    QVERIFY(!form.UiBusy);
}

void SearchTest::locationSearch_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    // The typed text is made from the location of the second last row by the test itself.
    QTest::newRow("lower case") << "lower" << true;
    QTest::newRow("upper case with blanks") << "blanks" << true;
    QTest::newRow("typed dollar") << "dollar" << true;
    QTest::newRow("extra leading zero") << "zero" << true;
    QTest::newRow("0x prefix") << "0x" << true;
    QTest::newRow("not a location") << "word" << false;
}

void SearchTest::locationSearch() {
    QFETCH(QString, text);
    QFETCH(bool, found);
    TMainForm& form = *form_;
    const std::size_t target = scanned_.size() - 1;  // grid row of the second last result
    const QString digits = Q(scanned_[target - 1].cells[0]).mid(1);
    const QString typed = text == "lower"    ? digits.toLower()
                          : text == "blanks" ? "  " + digits + " \t"
                          : text == "dollar" ? "$" + digits
                          : text == "zero"   ? "0" + digits
                          : text == "word"   ? "record"
                                             : "0x" + digits;
    form.ScannedFiles_OffsetEdit->setText(typed);
    QTest::keyClick(form.ScannedFiles_OffsetEdit, Qt::Key_Enter);
    const auto lines = ReadLog(form.LogMemo);
    QCOMPARE(lines[lines.size() - 2].messageColour, ColourOf(LogColour::Gray));
    QVERIFY(lines[lines.size() - 2].message.startsWith(QStringLiteral("Searching for the record corresponding to the Offset $")));
    if (found) {
        QCOMPARE(lines.back().message, QStringLiteral("File Record Found"));
        QCOMPARE(lines.back().messageColour, ColourOf(LogColour::Gray));
        QCOMPARE(form.CurrentGridRow(), static_cast<int>(target));
        QVERIFY(boxes_.boxes.empty());
    } else {
        QCOMPARE(lines.back().message, QStringLiteral("Your search did not match any records"));
        QCOMPARE(lines.back().messageColour, ColourOf(LogColour::Black));
        QCOMPARE(form.CurrentGridRow(), 1);
        QCOMPARE(boxes_.boxes.size(), std::size_t{1});
        QCOMPARE(boxes_.boxes[0].caption, QString());
        QCOMPARE(boxes_.boxes[0].text, QStringLiteral("Your search did not match any records"));
    }
    QVERIFY(form.ScanBtn->isEnabled());
    QVERIFY(form.LogLbl->text().isEmpty());
}

void SearchTest::searchesOnAnEmptyList() {
    TMainForm form;
    ScriptedBoxes boxes;
    form.SetMessageBoxService(&boxes);
    form.SortByNameRadio->setChecked(true);  // nothing to sort
    form.ScannedFiles_FileNameEdit->setText("a");
    form.ScannedFiles_FileNameSearchBtnClick();
    form.ScannedFiles_OffsetEdit->setText("1000");
    form.ScannedFiles_OffsetSearchBtnClick();
    QCOMPARE(boxes.boxes.size(), std::size_t{2});
    for (const auto& box : boxes.boxes) QCOMPARE(box.text, QStringLiteral("Your search did not match any records"));
    const auto lines = ReadLog(form.LogMemo);
    QCOMPARE(lines[lines.size() - 3].messageColour, ColourOf(LogColour::Gray));
    QCOMPARE(lines.back().messageColour, ColourOf(LogColour::Black));
}

void SearchTest::busyWindowIgnoresSearches() {
    TMainForm& form = *form_;
    form.ChangeUIEnableStatus(false, false);
    const std::size_t lines = form.LogLines().size();
    form.ScannedFiles_FileNameEdit->setText("txt");
    form.ScannedFiles_FileNameSearchBtnClick();
    form.ScannedFiles_OffsetSearchBtnClick();
    QCOMPARE(form.LogLines().size(), lines);
    QVERIFY(boxes_.boxes.empty());
    QVERIFY(form.UiBusy);
    QCOMPARE(form.CurrentGridRow(), 1);
}

void SearchTest::enterSearchesAgainAndTabLeavesTheGrid() {
    TMainForm& form = *form_;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Each Enter in the name box finds the next match: the box keeps the keyboard.
    std::vector<int> matches;
    for (std::size_t r = 2; r <= scanned_.size(); ++r) {
        if (Q(scanned_[r - 1].cells[1]).contains(QStringLiteral("txt"), Qt::CaseInsensitive)) matches.push_back(int(r));
    }
    QVERIFY(matches.size() >= 2);
    form.ScannedFiles_FileNameEdit->setText(QStringLiteral("txt"));
    form.ScannedFiles_FileNameEdit->setFocus();
    QTest::keyClick(form.ScannedFiles_FileNameEdit, Qt::Key_Return);
    QCOMPARE(form.CurrentGridRow(), matches[0]);
    QVERIFY(form.ScannedFiles_FileNameEdit->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(form.CurrentGridRow(), matches[1]);

    // Tab leaves the grid for the next control, with the current row unchanged.
    form.FoundFilesStringGrid->setFocus();
    QTest::keyClick(form.FoundFilesStringGrid, Qt::Key_Tab);
    QVERIFY(!form.FoundFilesStringGrid->hasFocus());
    QCOMPARE(form.CurrentGridRow(), matches[1]);
}

QTEST_MAIN(SearchTest)
void SearchTest::namesShownOnOneLineAsTheWindowsGridShowsThem() {
    TMainForm form;
    ScriptedBoxes boxes;
    form.SetMessageBoxService(&boxes);
    brevinor::FoundFile file = Row(0x40, "two\nlines\u202Etxt.exe");
    file.folder = "\\Gone\r\nHere";
    file.folderComplete = true;
    form.AppendRows({file});
    const QModelIndex name = form.Model()->index(0, 1);
    QCOMPARE(form.Model()->data(name).toString(), QString::fromUtf8("two\u240Alines<U+202E>txt.exe"));
    // The hint's folder line cannot break in two either; the condition keeps its own line.
    QCOMPARE(form.Model()->data(name, Qt::ToolTipRole).toString(),
             brevinor::ui::PlainHint(QString::fromUtf8("Folder : \\Gone\u240D\u240AHere\nCondition : ") +
                                     Q(brevinor::ConditionText(file.condition))));
    // The searches still look at the name as it is on the disk.
    form.ScannedFiles_FileNameEdit->setText(QStringLiteral("lines"));
    form.ScannedFiles_FileNameSearchBtnClick();
    QCOMPARE(form.CurrentGridRow(), 1);
    QVERIFY(boxes.boxes.empty());
}

// The Recover button lies over the grid's bottom rows: the scroll bar reaches far enough to
// bring the last row above it, and a row made current (by the program, a search or the
// keys) shows above it.
void SearchTest::everyRowComesUpAboveTheRecoverButton() {
    TMainForm form;
    ScriptedBoxes boxes;
    form.SetMessageBoxService(&boxes);
    std::vector<brevinor::FoundFile> files;
    for (int i = 0; i < 500; ++i) files.push_back(Row(0x400 * (i + 1), ("row " + std::to_string(i + 1)).c_str()));
    form.AppendRows(files);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTableView* grid = form.FoundFilesStringGrid;
    QVERIFY(grid->verticalScrollBar()->isVisible());
    const int buttonTop = grid->viewport()->mapFrom(&form, form.RecoverBtn->geometry().topLeft()).y();
    QVERIFY(buttonTop > 0 && buttonTop < grid->viewport()->height());  // the button does cover rows
    const auto shownAboveButton = [&](int gridRow) {
        const QRect rect = grid->visualRect(form.Model()->index(gridRow - 1, 1));
        return rect.isValid() && rect.top() >= 0 && rect.bottom() < buttonTop;
    };

    // The scroll bar dragged to its end: the last row is above the button.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QVERIFY(shownAboveButton(500));

    // Made current by the program, from the top and from further down.
    for (const int row : {500, 1, 499, 250, 498}) {
        form.SetCurrentGridRow(row);
        QApplication::processEvents();
        QVERIFY2(shownAboveButton(row), std::to_string(row).c_str());
    }
    // Found by a search.
    form.SetCurrentGridRow(1);
    form.ScannedFiles_FileNameEdit->setText(QStringLiteral("row 499"));
    form.ScannedFiles_FileNameSearchBtnClick();
    QCOMPARE(form.CurrentGridRow(), 499);
    QVERIFY(shownAboveButton(499));
    // Walked down with the keys.
    form.SetCurrentGridRow(470);
    grid->setFocus();
    for (int row = 471; row <= 500; ++row) {
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(form.CurrentGridRow(), row);
        QVERIFY2(shownAboveButton(row), std::to_string(row).c_str());
    }
    QVERIFY(boxes.boxes.empty());
}

#include "search_test.moc"
