// The main window at start: its first log lines, the drive list, the header row, the
// layout (places, texts, hints, stacking, hidden log pane), and the event log itself.
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/FixedDrives.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/support/UiTestSupport.h"
#include "ui/MainForm.h"
#include "ui/PlainHint.h"
#include "ui/ResultModel.h"

using brevinor::LogColour;
using namespace brevinor::ui::test;

// Holds no state of its own: each slot builds its own TMainForm, so no test depends on what
// another slot left behind.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void startupLogAndDriveList();
    void headerRowAndInitialLabels();
    void layout_data();
    void layout();
    void windowAndStacking();
    void logLinesColoursAndFilter();
    void driveChangeResetsLabelsAndRows();
    void debugModeAnswerNoLeavesItOff();
    void fixedDrivesFromSysfs();
};

// Builds the form with two volume paths that need not exist, then checks the two log lines the
// constructor writes, the order of the drive list, and how the first entry is shown.
void StartupTest::startupLogAndDriveList() {
    TMainForm form(QStringList{"/tmp/one.img", "/tmp/two.img"});
    const auto lines = ReadLog(form.LogMemo);
    // Construction alone writes exactly two log lines; the rest of the suite reads later lines
    // relative to this count.
    QCOMPARE(lines.size(), std::size_t{2});
    QCOMPARE(lines[0].message, QStringLiteral("File Recovery Software Started ..."));
    QCOMPARE(lines[0].messageColour, ColourOf(LogColour::Black));
    QCOMPARE(lines[1].message, QStringLiteral("Drives List Updated"));
    QCOMPARE(lines[1].messageColour, ColourOf(LogColour::Green));
    QCOMPARE(lines[1].prefixColour, ColourOf(LogColour::Black));
    // Only the prefix's ending is fixed; what comes before " | " is not checked here.
    QVERIFY(lines[0].prefix.endsWith(QStringLiteral(" | ")));

    // The volumes named on the command line first, the first of them selected; then the
    // fixed drives.
    QStringList expected{"/tmp/one.img", "/tmp/two.img"};
    // ListFixedDrives() with no arguments reads the machine the test runs on, so the expected list
    // is built at run time rather than written out.
    for (const std::string& drive : brevinor::ListFixedDrives()) expected << QString::fromStdString(drive);
    QStringList volumes;
    for (int i = 0; i < form.DriveComboBox->count(); ++i) volumes << form.DriveComboBox->itemData(i).toString();
    QCOMPARE(volumes, expected);
    QCOMPARE(form.DriveComboBox->currentIndex(), 0);
    QCOMPARE(form.SelectedDriveText(), QStringLiteral("/tmp/one.img"));
    // Each entry shows its short text, not the path; the hint holds both.
    QCOMPARE(form.DriveComboBox->itemText(0), QString::fromUtf8("one.img \u00B7 ") + QString::fromUtf8(std::strerror(ENOENT)));
    QCOMPARE(form.DriveComboBox->toolTip(), brevinor::ui::PlainHint(form.DriveComboBox->itemText(0) + "\n/tmp/one.img"));
    // The closed box is 41 pixels wide in the layout table, so the popup list must be wider than
    // the box and at least as wide as the first entry's text.
    QVERIFY(form.DriveComboBox->view()->minimumWidth() > form.DriveComboBox->width());
    QVERIFY(form.DriveComboBox->view()->minimumWidth() >=
            form.DriveComboBox->fontMetrics().horizontalAdvance(form.DriveComboBox->itemText(0)));
    QVERIFY(!form.UiBusy);
    QVERIFY(form.DebugDir.endsWith(QStringLiteral("/Debug/")));
}

// Checks the empty grid's header texts and the drive labels before any drive is picked.
void StartupTest::headerRowAndInitialLabels() {
    TMainForm form;
    QCOMPARE(form.Model()->rowCount(), 0);
    // Grid rows are counted from 1, as the search tests use CurrentGridRow() - 1 as an index, so 0
    // here means there is no current row.
    QCOMPARE(form.CurrentGridRow(), 0);
    QVERIFY(!form.HeaderRowFixed());
    const QStringList headers{"Record Location", "File Name", "Size (Bytes)", "Creation Date", "Last Change Date"};
    for (int c = 0; c < headers.size(); ++c) {
        QCOMPARE(form.Model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    }
    // A drive is selected, yet the labels keep their first texts until one is picked.
    QCOMPARE(form.Drive_NameLbl->text(), QStringLiteral("Name : Unknown"));
    QCOMPARE(form.Drive_SerialLbl->text(), QStringLiteral("Serial : Unknown"));
    QCOMPARE(form.Drive_SizeLbl->text(), QStringLiteral("Size : Unknown"));
    QCOMPARE(form.Drive_MFTLocationLbl->text(), QStringLiteral("MFT Location : Unknown"));
    QCOMPARE(form.Drive_MFTSizeLbl->text(), QStringLiteral("MFT Size : Unknown"));
    QCOMPARE(form.Drive_MFTRecordsCountLbl->text(), QStringLiteral("Number of Records : Unknown"));
    QCOMPARE(form.LogLbl->text(), QStringLiteral("Program Ready"));
}

// Each row gives an object name, the expected geometry in form coordinates, and a text; a nullptr
// text becomes a null QString, which layout() reads as no text check, while "" demands an empty
// text, as for the edits and the icon-only buttons.
void StartupTest::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("text");
    const struct {
        const char* name;
        int l, t, w, h;
        const char* text;
    } table[] = {
        {"DriveComboBox", 8, 8, 41, 24, nullptr},
        {"ScanBtn", 56, 8, 223, 25, "Scan Drive"},
        {"Image1", 283, 0, 461, 73, nullptr},
        {"Drive_Background", 8, 40, 271, 241, nullptr},
        {"Image2", 31, 51, 48, 48, nullptr},
        {"Drive_Title", 56, 49, 217, 32, "Drive Info"},
        {"Drive_BackgroundSeparator", 22, 91, 241, 1, nullptr},
        {"Drive_NameLbl", 31, 110, 111, 16, "Name : Unknown"},
        {"Drive_SerialLbl", 31, 134, 111, 16, "Serial : Unknown"},
        {"Drive_SizeLbl", 31, 158, 102, 16, "Size : Unknown"},
        {"Drive_MFTLocationLbl", 31, 182, 164, 16, "MFT Location : Unknown"},
        {"Drive_MFTSizeLbl", 31, 206, 135, 16, "MFT Size : Unknown"},
        {"Drive_MFTRecordsCountLbl", 31, 230, 199, 16, "Number of Records : Unknown"},
        {"ScannedFiles_Background", 8, 288, 271, 257, nullptr},
        {"ScannedFiles_Icon", 19, 289, 49, 49, nullptr},
        {"ScannedFiles_Title", 56, 296, 217, 32, "Report Search"},
        {"ScannedFiles_BackgroundSeparator", 19, 340, 241, 1, nullptr},
        {"SortRadioGroup", 25, 358, 225, 41, " Sort order"},
        {"ScannedFiles_Subtitle1", 25, 413, 114, 16, "File Name Search"},
        {"ScannedFiles_FileNameEdit", 25, 431, 193, 19, ""},
        {"ScannedFiles_FileNameSearchBtn", 225, 428, 25, 25, ""},
        {"ScannedFiles_Subtitle2", 24, 453, 142, 16, "Record Offset Search"},
        {"ScannedFiles_OffsetEdit", 25, 473, 193, 19, ""},
        {"ScannedFiles_OffsetSearchBtn", 225, 471, 25, 25, ""},
        {"ScannedFiles_DollarSign", 46, 550, 191, 13, nullptr},
        {"Shape1", 286, 72, 455, 474, nullptr},
        {"Label1", 289, 72, 449, 474, "Scanning for Deleted Files...\n\nPlease Wait..."},
        {"FoundFilesStringGrid", 286, 72, 457, 474, nullptr},
        {"RecoverBtn", 295, 488, 432, 33, "  Recover the Selected File"},
        {"Label2", 318, 551, 200, 13, "Get Data Recovery Software at"},
        {"Label3", 523, 551, 167, 13, nullptr},
        {"LogLbl", 8, 398, 465, 15, "Program Ready"},
        {"Log_Background", 471, 398, 265, 17, nullptr},
        {"Log_ShowWarningsCheckBox", 482, 398, 177, 17, "Log Warnings for Invalid MFT Records   "},
        {"Log_DebugModeCheckBox", 663, 398, 73, 17, "Debug Mode"},
        {"LogMemo", 286, 405, 452, 140, nullptr},
    };
    for (const auto& row : table) {
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << QRect(row.l, row.t, row.w, row.h)
                                << (row.text != nullptr ? QString::fromUtf8(row.text) : QString());
    }
}

// Returns the visible text by widget kind: labels, any button including check and radio boxes,
// group box titles and line edits; any other widget gives an empty string.
QString TextOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    return {};
}

// Runs once per layout_data row on a new form, finding the widget by its object name and naming it
// in the failure message if it is absent.
void StartupTest::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QFETCH(QString, text);
    TMainForm form;
    auto* widget = form.findChild<QWidget*>(name);
    QVERIFY2(widget != nullptr, qPrintable(name));
    if (name == "Label3" || name == "ScannedFiles_DollarSign") {
        // Link labels size themselves to their text (a setting): at least the given width.
        QCOMPARE(widget->pos(), rect.topLeft());
        QCOMPARE(widget->height(), rect.height());
        QVERIFY(widget->width() >= rect.width());
        // right() is left plus width minus one, so a value below 744 keeps the grown label inside
        // the 744-pixel-wide window checked in windowAndStacking.
        QVERIFY(widget->geometry().right() < 744);
    } else {
        QCOMPARE(widget->geometry(), rect);
    }
    // A null text, from a nullptr in the table, skips the text check.
    if (!text.isNull()) QCOMPARE(TextOf(widget), text);
}

// Shows the window and checks its fixed size and colour, what is hidden, the hints, which widget
// lies on top where, and the Tab order.
void StartupTest::windowAndStacking() {
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Brevinor Data Recovery Scanner"));
    QCOMPARE(form.size(), QSize(744, 568));
    // Equal minimum and maximum sizes fix the window size, which goes with the missing maximize
    // button.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(166, 202, 240));

    // The log pane is hidden; everything else shows.
    for (QWidget* hidden : {static_cast<QWidget*>(form.LogLbl), static_cast<QWidget*>(form.LogMemo),
                            static_cast<QWidget*>(form.Log_ShowWarningsCheckBox),
                            static_cast<QWidget*>(form.Log_DebugModeCheckBox)}) {
        // These stay hidden even though the window is shown, while their geometry is still checked
        // in layout.
        QVERIFY(!hidden->isVisible());
    }
    QVERIFY(form.FoundFilesStringGrid->isVisible());
    QVERIFY(form.Log_ShowWarningsCheckBox->isChecked());
    QVERIFY(!form.Log_DebugModeCheckBox->isChecked());
    QVERIFY(form.SortByLocationRadio->isChecked());

    QCOMPARE(form.ScannedFiles_FileNameSearchBtn->toolTip(), QStringLiteral("Find Next Occurrence..."));
    QCOMPARE(form.ScannedFiles_OffsetSearchBtn->toolTip(), QStringLiteral("Reach this Offset..."));
    QCOMPARE(form.ScannedFiles_OffsetEdit->toolTip(), QStringLiteral("Hexadecimal Value Required"));

    // What lies where: the recover button over the grid, the grid over the white field.
    QCOMPARE(form.childAt(QPoint(500, 500)), static_cast<QWidget*>(form.RecoverBtn));
    QWidget* atGrid = form.childAt(QPoint(500, 200));
    // The point may hit the grid's viewport or another inner widget rather than the view itself,
    // hence the ancestor test.
    QVERIFY(atGrid != nullptr && (atGrid == form.FoundFilesStringGrid || form.FoundFilesStringGrid->isAncestorOf(atGrid)));
    // With this pair of arguments the busy label must lie on top inside the grid's area; the call
    // with the opposite pair comes before the Tab-order checks.
    form.ChangeUIEnableStatus(false, true);
    QCOMPARE(form.childAt(QPoint(500, 300)), static_cast<QWidget*>(form.Label1));
    form.ChangeUIEnableStatus(true, false);

    // Tab order from the drive box.
    QWidget* expected[] = {form.DriveComboBox, form.FoundFilesStringGrid, form.LogMemo, form.ScannedFiles_FileNameEdit,
                           form.ScannedFiles_FileNameSearchBtn, form.ScanBtn, form.ScannedFiles_OffsetEdit,
                           form.ScannedFiles_OffsetSearchBtn, form.RecoverBtn};
    // Follows the focus chain from each expected widget, skipping widgets that take no Tab focus,
    // so only the relative order of the focusable controls is checked.
    for (std::size_t i = 0; i + 1 < std::size(expected); ++i) {
        QWidget* next = expected[i]->nextInFocusChain();
        while (next != nullptr && next != expected[i + 1] && !(next->focusPolicy() & Qt::TabFocus)) {
            next = next->nextInFocusChain();
        }
        QCOMPARE(next, expected[i + 1]);
    }
}

// Writes four messages directly and checks which become lines, their colours, the change signal
// count and where the view ends up.
void StartupTest::logLinesColoursAndFilter() {
    TMainForm form;
    const std::size_t before = ReadLog(form.LogMemo).size();
    int changes = 0;
    // Counts every text change of the log view, so extra edits per line would show up in the
    // count.
    connect(form.LogMemo, &QPlainTextEdit::textChanged, this, [&changes] { ++changes; });
    form.Log("debug detail", LogColour::Blue);  // dropped: debug mode is off
    form.Log("a warning", LogColour::Maroon);
    form.Log("two\r\nlines", LogColour::Red);
    form.Log("", LogColour::Gray);
    const auto lines = ReadLog(form.LogMemo);
    // Four Log calls and one dropped debug line give three new lines, both in the view and in
    // LogLines().
    QCOMPARE(lines.size(), before + 3);
    QCOMPARE(form.LogLines().size(), before + 3);
    QCOMPARE(changes, 3);  // the log's change handler runs once per line added
    QCOMPARE(lines[before].message, QStringLiteral("a warning"));
    QCOMPARE(lines[before].messageColour, ColourOf(LogColour::Maroon));
    // A message with its own line break stays one log line, in one colour after the prefix.
    QCOMPARE(lines[before + 1].message, QStringLiteral("two") + QChar(QChar::LineSeparator) + QStringLiteral("lines"));
    QCOMPARE(lines[before + 1].messageColour, ColourOf(LogColour::Red));
    QCOMPARE(lines[before + 1].prefixColour, ColourOf(LogColour::Black));
    // An empty message: the prefix alone.
    QVERIFY(lines[before + 2].message.isEmpty());
    QVERIFY(lines[before + 2].prefix.endsWith(QStringLiteral(" | ")));
    // The view follows the newest line.
    QCOMPARE(form.LogMemo->textCursor().position(), form.LogMemo->document()->characterCount() - 1);
}

// Fills a label and three default rows, then runs the drive-change handler and expects the labels,
// rows and scanned drive to be cleared.
void StartupTest::driveChangeResetsLabelsAndRows() {
    TMainForm form(QStringList{"/nonexistent/volume.img"});
    form.Drive_SerialLbl->setText("Serial : 1234");
    form.AppendRows(std::vector<brevinor::FoundFile>(3));
    QCOMPARE(form.Model()->rowCount(), 3);
    // The handler is also called directly, so it runs even when the index does not change, as with
    // a single entry in the list.
    form.DriveComboBox->setCurrentIndex(form.DriveComboBox->count() - 1);
    form.DriveComboBoxChange();
    QCOMPARE(form.Drive_NameLbl->text(), QStringLiteral("Name : Unknown"));
    QCOMPARE(form.Drive_SerialLbl->text(), QStringLiteral("Serial : Unknown"));
    QCOMPARE(form.Model()->rowCount(), 0);
    QVERIFY(form.ScannedDrive.empty());
}

// Scripts only the first question's answer as No, then checks that the box stays unchecked and
// that no Debug folder appears.
void StartupTest::debugModeAnswerNoLeavesItOff() {
    TMainForm form;
    ScriptedBoxes boxes;
    boxes.answers = {false};
    form.SetMessageBoxService(&boxes);
    const std::string temp = brevinor::test::MakeTempDir();
    // Pointing DebugDir into a fresh temporary folder lets the test see whether the Debug folder
    // is created without touching the default location.
    form.DebugDir = QString::fromStdString(temp) + "/Debug/";
    form.Log_DebugModeCheckBox->setChecked(true);
    QCOMPARE(boxes.questions.size(), std::size_t{1});
    QCOMPARE(boxes.questions[0].caption, QStringLiteral("Warning"));
    QCOMPARE(boxes.questions[0].text,
             QStringLiteral("Enabling Debug Mode will lead to file creation processes, which may clash with the data "
                            "recovery process :\r\nThe new files may overlap deleted data and lead to data "
                            "corruption.\r\nDo NOT enable Debug Mode when attempting to recover important data.\r\n\r\n"
                            "You will be able to find Debug files in the subdiretory named \"Debug\"\r\nDo you want to "
                            "continue ?"));
    QVERIFY(!form.Log_DebugModeCheckBox->isChecked());
    QVERIFY(!form.DebugMode());
    // Answering No must create nothing, not even the Debug folder.
    QVERIFY(!std::filesystem::exists(temp + "/Debug"));

    // Yes turns it on and makes the folder; unchecking asks nothing and keeps the folder.
    form.Log_DebugModeCheckBox->setChecked(true);
    QVERIFY(form.DebugMode());
    QVERIFY(std::filesystem::is_directory(temp + "/Debug"));
    form.Log_DebugModeCheckBox->setChecked(false);
    QVERIFY(!form.DebugMode());
    // Two questions in all: one per checking; unchecking added none.
    QCOMPARE(boxes.questions.size(), std::size_t{2});
    QVERIFY(std::filesystem::is_directory(temp + "/Debug"));
    std::filesystem::remove_all(temp);
}

// Builds a small fake sysfs tree in a temporary folder and checks which block devices
// ListFixedDrives reports as fixed drives.
void StartupTest::fixedDrivesFromSysfs() {
    // A copy of the sysfs layout: devices/<disk>/<partition>, class/block/<name> -> device.
    namespace fs = std::filesystem;
    const fs::path root = brevinor::test::MakeTempDir();
    // Each device gets a folder under devices with a size file, an optional removable file and an
    // optional partition marker, plus a link in class named after the last path part, so class
    // stays flat like class/block.
    auto device = [&](const std::string& path, const char* size, const char* removable, bool partition) {
        fs::create_directories(root / "devices" / path);
        std::ofstream(root / "devices" / path / "size") << size << "\n";
        if (removable != nullptr) std::ofstream(root / "devices" / path / "removable") << removable << "\n";
        if (partition) std::ofstream(root / "devices" / path / "partition") << "1\n";
        fs::create_directories(root / "class");
        fs::create_symlink(root / "devices" / path, root / "class" / fs::path(path).filename());
    };
    device("sda", "1000", "0", false);        // fixed disk with partitions: its partitions only
    device("sda/sda2", "500", nullptr, true);
    device("sda/sda1", "500", nullptr, true);
    device("sdb", "1000", "1", false);        // removable
    device("sdb/sdb1", "1000", nullptr, true);
    device("vdc", "2000", "0", false);        // fixed, unpartitioned
    device("loop0", "2000", "0", false);      // virtual
    device("sr0", "2000", "1", false);        // optical
    device("nvme0n1", "0", "0", false);       // no medium
    // Given the fake class folder and "/dev" as the prefix, the result names device nodes by their
    // class entry names.
    const auto drives = brevinor::ListFixedDrives((root / "class").string(), "/dev");
    // sda2 is created before sda1, yet the expected list is in name order; the removable, loop,
    // optical and zero-size devices and the partitioned disk itself are all absent.
    QCOMPARE(drives, (std::vector<std::string>{"/dev/sda1", "/dev/sda2", "/dev/vdc"}));
    fs::remove_all(root);
}

// Generates main(), which runs the private slots in declaration order, with layout run once per
// layout_data row.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
