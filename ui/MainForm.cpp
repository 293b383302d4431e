// The main window over Qt widgets: start-up and the drive list, the handlers forwarded to
// the presenter, and the presenter's view (labels, grid, boxes, dialogs, the event log).
#include "ui/MainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QMenu>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "app/MainLayout.h"
#include "app/SnapshotRows.h"
#include "app/WindowTexts.h"
#include "ui/FileDetailsForm.h"
#include "ui/LocaleCollation.h"
#include "app/Links.h"
#include "ui/PlainHint.h"
#include "ui/ResultGrid.h"
#include "ui/ResultModel.h"
#include "ui/Widgets.h"

using brevinor::BoxKind;
using brevinor::DriveLabel;
using brevinor::LogColour;

namespace {

// The length is passed explicitly, so the view need not end in a zero byte, and any zero bytes
// inside it stay in the result.
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The copy is made by byte count, not up to a terminator, so zero bytes inside the text survive
// the conversion.
std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The colour is read as packed bytes: the lowest byte is red, the next is green and the third is
// blue. For example, 0x804020 gives red 0x20, green 0x40 and blue 0x80.
QColor ToQColor(LogColour colour) {
    const auto value = static_cast<std::uint32_t>(colour);
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

// A message's own line breaks (CR LF, CR or LF) become line separators: the log line stays
// one paragraph, drawn over several lines, in one colour after its prefix.
QString LogMessageText(std::string_view message) {
    QString text = FromUtf8(message);
    // CR LF is replaced first, so the pair becomes one separator; replacing the lone CR or LF
    // before it would turn each pair into two breaks.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

}  // namespace

// Members are built in declaration order, and presenter_ is declared first, so the references
// bound from it below already point at a live presenter.
TMainForm::TMainForm(const QStringList& extraVolumes, QWidget* parent)
    : QWidget(parent),
      presenter_(std::make_unique<brevinor::app::MainPresenter>(*this)),
      ScannedDrive(presenter_->ScannedDrive),
      Geometry(presenter_->Geometry),
      UiBusy(presenter_->UiBusy),
      extraVolumes_(extraVolumes),
      realBoxes_(std::make_unique<brevinor::ui::QtMessageBoxService>()) {
    // Boxes go to the real Qt service until SetMessageBoxService hands in another one.
    boxes_ = realBoxes_.get();
    // When no details form is set, the dialog is not shown and the lambda returns 2.
    DetailsDialogExec = [this]() { return FileDetailsForm != nullptr ? FileDetailsForm->exec() : 2; };
    SaveDialogPrompt = [this](const QString& presetName) {
        // The platform's save dialog asks before an existing file is replaced.
        return QFileDialog::getSaveFileName(this, QString(), presetName);
    };
    FolderDialogPrompt = [this]() { return QFileDialog::getExistingDirectory(this); };
    // The controls must exist before ConnectHandlers, because every connect dereferences widget
    // pointers that stay null until BuildControls sets them.
    BuildControls();
    ConnectHandlers();
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::ConnectHandlers() {
    // activated is emitted only for a choice the user makes, so the program's own setCurrentIndex
    // calls never reach DriveChanged.
    connect(DriveComboBox, qOverload<int>(&QComboBox::activated), this, [this](int) { DriveComboBoxChange(); });
    connect(ScanBtn, &QPushButton::clicked, this, [this] { ScanBtnClick(); });
    connect(ScanBtn, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ScanBtnMenu(at); });
    connect(RecoverBtn, &QPushButton::clicked, this, [this] { RecoverBtnClick(); });
    // RowOpened exists only on ResultGrid, so the grid built by BuildControls has to be of that
    // type for opening a row to reach the presenter.
    connect(qobject_cast<brevinor::ui::ResultGrid*>(FoundFilesStringGrid), &brevinor::ui::ResultGrid::RowOpened, this,
            [this] { presenter_->OpenCurrentRow(); });
    // This connects to the selection model the grid has now; a model set on the grid later would
    // bring a new selection model without this connection.
    connect(FoundFilesStringGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { presenter_->SelectionChanged(); });
    // Switching the sort emits toggled on both radio buttons, one turning off and one turning on.
    // The check on `on` makes each change report once.
    connect(SortByLocationRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) presenter_->SortItemClicked(0);
    });
    connect(SortByNameRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) presenter_->SortItemClicked(1);
    });
    connect(ScannedFiles_FileNameSearchBtn, &QPushButton::clicked, this, [this] { ScannedFiles_FileNameSearchBtnClick(); });
    connect(ScannedFiles_OffsetSearchBtn, &QPushButton::clicked, this, [this] { ScannedFiles_OffsetSearchBtnClick(); });
    // Enter takes the same path as a key press carrying a carriage return, so both edits search
    // exactly as their buttons do.
    connect(ScannedFiles_FileNameEdit, &QLineEdit::returnPressed, this,
            [this] { ScannedFiles_FileNameEditKeyPress(QChar(13)); });
    connect(ScannedFiles_OffsetEdit, &QLineEdit::returnPressed, this,
            [this] { ScannedFiles_OffsetEditKeyPress(QChar(13)); });
    // toggled is also emitted by setChecked from code, which is why ShowDebugMode blocks this
    // box's signals.
    connect(Log_DebugModeCheckBox, &QCheckBox::toggled, this, [this](bool) { Log_DebugModeCheckBoxClick(); });
    connect(Label2, &brevinor::ui::TClickLabel::clicked, this, [this] { Label2Click(); });
    // Both labels open the same address.
    connect(Label3, &brevinor::ui::TClickLabel::clicked, this, [this] { Label2Click(); });
    connect(Image1, &brevinor::ui::TClickLabel::clicked, this, [this] { Image1Click(); });
    connect(ScannedFiles_DollarSign, &brevinor::ui::TClickLabel::clicked, this, [this] { ScannedFiles_DollarSignClick(); });
}

void TMainForm::SetMessageBoxService(brevinor::ui::MessageBoxService* service) {
    // A null service brings back the window's own Qt boxes.
    boxes_ = service != nullptr ? service : realBoxes_.get();
}

// ---- Start-up, drive box, enabled state, links ------------------------------------

void TMainForm::FormCreate() {
    // The result is the application's folder plus "Debug/", keeping the trailing slash that
    // DebugDir promises.
    DebugDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Debug")) + QLatin1Char('/');
    std::vector<std::string> extraVolumes;
    // The command-line volumes go to the presenter as UTF-8, in the same order they were given.
    for (const QString& volume : extraVolumes_) extraVolumes.push_back(ToUtf8(volume));
    presenter_->Start(extraVolumes);
}

void TMainForm::SetDriveEntries(const std::vector<brevinor::app::DriveEntry>& entries) {
    // The program's own selection does not count as the user picking a drive.
    const QSignalBlocker blocker(DriveComboBox);
    DriveComboBox->clear();
    int widest = 0;
    const QFontMetrics metrics(DriveComboBox->font());
    for (const brevinor::app::DriveEntry& entry : entries) {
        const QString text = FromUtf8(entry.text);
        const QString drive = FromUtf8(entry.volume);
        DriveComboBox->addItem(text, drive);
        // Each entry's hint shows its short text and, on a second line, the volume it opens.
        DriveComboBox->setItemData(DriveComboBox->count() - 1, brevinor::ui::PlainHint(text + QLatin1Char('\n') + drive),
                                   Qt::ToolTipRole);
        // The width is measured in pixels in the box's own font, the same font the dropdown list
        // uses.
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    // The list is as wide as its widest entry: each shows in full.
    DriveComboBox->view()->setMinimumWidth(
        std::max(brevinor::app::kDriveListMinWidth, widest + brevinor::app::kDriveListMargin));
    // With no entries the index is -1, so nothing is selected and SelectedDriveText returns an
    // empty text.
    DriveComboBox->setCurrentIndex(entries.empty() ? -1 : 0);
    // The box's own hint copies the selected entry's hint. After clear() with no entries it is
    // empty.
    DriveComboBox->setToolTip(DriveComboBox->currentData(Qt::ToolTipRole).toString());
}

// This returns the item's data (the volume), not its shown text.
QString TMainForm::SelectedDriveText() const { return DriveComboBox->currentData().toString(); }

void TMainForm::DriveComboBoxChange() { presenter_->DriveChanged(ToUtf8(SelectedDriveText())); }

void TMainForm::ChangeUIEnableStatus(bool enabled, bool hideGrid) { presenter_->ChangeUIEnableStatus(enabled, hideGrid); }

void TMainForm::EnableControls(bool enabled, bool hideGrid) {
    QWidget* const controls[] = {ScanBtn,
                                 DriveComboBox,
                                 RecoverBtn,
                                 SortRadioGroup,
                                 ScannedFiles_FileNameEdit,
                                 ScannedFiles_FileNameSearchBtn,
                                 ScannedFiles_OffsetEdit,
                                 ScannedFiles_OffsetSearchBtn,
                                 FoundFilesStringGrid};
    for (QWidget* control : controls) control->setEnabled(enabled);
    // The grid's visibility depends only on hideGrid, so the grid can be disabled yet still shown.
    FoundFilesStringGrid->setVisible(!hideGrid);
}

void TMainForm::OpenAddress(const char* address) { QDesktopServices::openUrl(QUrl(QString::fromUtf8(address))); }
void TMainForm::Label2Click() { OpenAddress(brevinor::app::kVendorWebAddress); }
void TMainForm::Image1Click() { OpenAddress(brevinor::app::kVendorProductPageAddress); }
void TMainForm::ScannedFiles_DollarSignClick() { OpenAddress(brevinor::app::kMakerNoticeAddress); }

// ---- The result grid ----------------------------------------------------------------

std::vector<brevinor::ResultRow> TMainForm::ResultRows() const {
    std::vector<brevinor::ResultRow> rows;
    const brevinor::app::ResultTable& table = presenter_->Rows();
    rows.reserve(table.Size());
    // Every row is copied on each call, so the cost grows with the table's size.
    for (std::size_t row = 0; row < table.Size(); ++row) rows.push_back(table.Row(row));
    return rows;
}

int TMainForm::CurrentGridRow() const {
    const QModelIndex current = FoundFilesStringGrid->selectionModel()->currentIndex();
    // The model's rows start at 0 but the program counts from 1: model row 0 gives 1, and no
    // current index gives 0.
    return current.isValid() ? current.row() + 1 : 0;
}

void TMainForm::SetCurrentGridRow(int gridRow) {
    // Rows outside 1..rowCount are ignored. With 5 rows, 0 or 6 changes nothing.
    if (gridRow < 1 || gridRow > model_->rowCount()) return;
    const QModelIndex index = model_->index(gridRow - 1, 0);
    // ClearAndSelect with Rows replaces any earlier selection with the whole of this one row.
    FoundFilesStringGrid->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FoundFilesStringGrid->scrollTo(index);
}

std::vector<std::size_t> TMainForm::SelectedRows() const {
    std::vector<std::size_t> rows;
    // selectedRows lists only rows whose every column is selected, as 0-based model rows. They are
    // sorted because the selection keeps the order it was made in.
    for (const QModelIndex& index : FoundFilesStringGrid->selectionModel()->selectedRows()) {
        rows.push_back(static_cast<std::size_t>(index.row()));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows must be 0-based and ascending. For example, {2,3,4,7} gives two ranges, 2–4 and 7–7,
// each spanning all columns.
void TMainForm::SelectRows(const std::vector<std::size_t>& rows, int currentRow) {
    // Runs of neighbouring rows become one range each.
    QItemSelection selection;
    const int last = model_->rowCount() - 1;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        // A run that ends past the last row stops the loop, so that run and all later runs are
        // left unselected.
        if (rows[j] > static_cast<std::size_t>(last)) break;
        selection.select(model_->index(static_cast<int>(rows[i]), 0),
                         model_->index(static_cast<int>(rows[j]), model_->columnCount() - 1));
        i = j + 1;
    }
    QItemSelectionModel* const selectionModel = FoundFilesStringGrid->selectionModel();
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    // A current row out of range clears the current index, and NoUpdate leaves the selection just
    // made untouched.
    if (currentRow < 1 || currentRow > model_->rowCount()) {
        selectionModel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex current = model_->index(currentRow - 1, 0);
    // NoUpdate moves only the current index, keeping the selection built from rows instead of
    // narrowing it to this row.
    selectionModel->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    FoundFilesStringGrid->scrollTo(current);
}

void TMainForm::ShowRows(const brevinor::app::ResultTable& table) {
    // The old selection refers to rows from before the reset, so it is cleared once the model
    // holds the new table.
    model_->Reset(table);
    FoundFilesStringGrid->selectionModel()->clear();
}

void TMainForm::RowsAppended(const brevinor::app::ResultTable& table, std::size_t first) {
    model_->Appended(table, first);
}

void TMainForm::RowsReordered(const brevinor::app::ResultTable& table) { model_->Reordered(table); }

const brevinor::app::SortCollation* TMainForm::Collation() const {
    // A default-made QLocale is the application's default locale, so a change of that default is
    // seen at the next sort.
    const QLocale locale;
    // The cache is keyed by the locale's name. The pointer returned stays valid until a call sees
    // a different name and replaces the collation.
    if (!collation_ || collationLocale_ != locale.name()) {
        collation_ = std::make_unique<brevinor::ui::LocaleCollation>(locale);
        collationLocale_ = locale.name();
    }
    return collation_.get();
}

int TMainForm::SortItemIndex() const { return presenter_->SortColumn(); }

void TMainForm::SetSortItemIndex(int index) {
    (index == 1 ? SortByNameRadio : SortByLocationRadio)->setChecked(true);
}

// ---- The scan -----------------------------------------------------------------------

void TMainForm::ScanBtnClick() { presenter_->Scan(ToUtf8(SelectedDriveText())); }

void TMainForm::ScanBtnMenu(const QPoint& at) {
    // No menu appears while the Scan button is disabled, so no second scan can be started from it.
    if (!ScanBtn->isEnabled()) return;
    QMenu menu(this);
    QAction* const scan = menu.addAction(FromUtf8(brevinor::app::kScanMenuItem));
    QAction* const deep = menu.addAction(FromUtf8(brevinor::app::kDeepScanMenuItem));
    // Offered when the volume has shadow copies; otherwise disabled, saying why.
    const brevinor::app::SnapshotScanOffer offer = brevinor::app::OfferSnapshotScan(ToUtf8(SelectedDriveText()));
    QAction* const snapshots = menu.addAction(FromUtf8(offer.itemText));
    snapshots->setEnabled(offer.available);
    // exec blocks until the menu closes and returns null when it is dismissed, which matches none
    // of the three actions.
    QAction* const chosen = menu.exec(ScanBtn->mapToGlobal(at));
    if (chosen == scan) ScanBtnClick();
    // The same drive is scanned again, with the second argument set for a deep scan and the third
    // set for the shadow-copy scan.
    if (chosen == deep) presenter_->Scan(ToUtf8(SelectedDriveText()), true);
    if (chosen == snapshots) presenter_->Scan(ToUtf8(SelectedDriveText()), false, true);
}

void TMainForm::RunLoop(const std::function<bool()>& tick) {
    // The window's own loop runs while the worker scans, and gives the presenter a turn at
    // a steady pace. It also ends when the program is quitting.
    QEventLoop loop;
    // scanLoop_ points at this local loop only while exec runs, and it is reset before the loop is
    // destroyed.
    scanLoop_ = &loop;
    QTimer timer;
    timer.setInterval(brevinor::app::kScanTurnMilliseconds);
    // The lambda captures the local loop by reference. That is sound because the timer is stopped
    // and destroyed in this function, before the loop is.
    connect(&timer, &QTimer::timeout, this, [&] {
        if (!tick()) loop.quit();
    });
    timer.start();
    loop.exec();
    timer.stop();
    scanLoop_ = nullptr;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Closing the window during a scan stops the scan; the window closes as usual.
    presenter_->RequestStopScan();
    QWidget::closeEvent(event);
}

void TMainForm::SetScanCounts(std::string_view listed, std::string_view unreadable, std::string_view unreadableHint) {
    Drive_DeletedFilesLbl->setText(FromUtf8(listed));
    // Dark red is set here because SetDriveLabel's Work case turns this same label black while
    // progress is shown.
    SetLabelColour(Drive_UnreadableRecordsLbl, QColor(128, 0, 0));
    Drive_UnreadableRecordsLbl->setText(FromUtf8(unreadable));
    Drive_UnreadableRecordsLbl->setToolTip(FromUtf8(unreadableHint));
}

bool TMainForm::ShowInvalidRecordWarnings() const { return Log_ShowWarningsCheckBox->isChecked(); }

// ---- Sorting and searching ---------------------------------------------------------

void TMainForm::SortRadioGroupClick() { SortStringGrid(presenter_->SortColumn()); }

// Any column other than 1 sorts by location (0).
void TMainForm::SortStringGrid(int column) { presenter_->SortRows(column == 1 ? 1 : 0); }

namespace {

// The controls are disabled while a search runs, which takes the keyboard from the search
// box; it is given back, so that Enter there finds the next match.
class FocusKeeper {
public:
    // The focused widget is remembered as a QPointer, which becomes null if that widget is
    // destroyed during the search.
    FocusKeeper() : widget_(QApplication::focusWidget()) {}
    ~FocusKeeper() {
        // Focus is given back at scope end, after the search, and only if the widget is enabled
        // and visible again by then.
        if (widget_ != nullptr && widget_->isEnabled() && widget_->isVisible()) widget_->setFocus();
    }
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

private:
    QPointer<QWidget> widget_;
};

}  // namespace

void TMainForm::ScannedFiles_FileNameSearchBtnClick() {
    // The keeper lives across the whole search call, so focus is restored once the presenter has
    // re-enabled the controls.
    const FocusKeeper focus;
    presenter_->SearchByName(ToUtf8(ScannedFiles_FileNameEdit->text()));
}

void TMainForm::ScannedFiles_OffsetSearchBtnClick() {
    const FocusKeeper focus;
    presenter_->SearchByLocation(ToUtf8(ScannedFiles_OffsetEdit->text()));
}

void TMainForm::ScannedFiles_FileNameEditKeyPress(QChar key) {
    // Only a carriage return (13) searches; every other key is ignored.
    if (key == QChar(13)) ScannedFiles_FileNameSearchBtnClick();
}

void TMainForm::ScannedFiles_OffsetEditKeyPress(QChar key) {
    if (key == QChar(13)) ScannedFiles_OffsetSearchBtnClick();
}

// ---- The recovery -------------------------------------------------------------------

void TMainForm::RecoverBtnClick() { presenter_->Recover(); }

bool TMainForm::ShowDetails(const brevinor::app::FileDetails& details) {
    // The form is filled before it is shown; without a form only DetailsDialogExec runs.
    if (FileDetailsForm != nullptr) FileDetailsForm->Fill(details);
    // With no exec function set, or any result other than kRecoverResult, nothing is recovered.
    const bool recover = DetailsDialogExec && DetailsDialogExec() == TFileDetailsForm::kRecoverResult;
    // The preview's read has ended before the volume is used again.
    if (FileDetailsForm != nullptr) FileDetailsForm->StopPreview();
    return recover;
}

std::string TMainForm::AskSavePath(std::string_view presetName) {
    // An empty path comes back when no prompt is set or when the dialog is cancelled.
    return SaveDialogPrompt ? ToUtf8(SaveDialogPrompt(FromUtf8(presetName))) : std::string();
}

std::string TMainForm::AskFolder() { return FolderDialogPrompt ? ToUtf8(FolderDialogPrompt()) : std::string(); }

void TMainForm::SetLabelColour(QLabel* label, const QColor& colour) {
    // A copy of the label's palette is changed in WindowText only, so the label's other colours
    // stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void TMainForm::SetRecoverCaption(std::string_view caption) { RecoverBtn->setText(FromUtf8(caption)); }

void TMainForm::EnableRecoverButton(bool enabled) { RecoverBtn->setEnabled(enabled); }

bool TMainForm::AskYesNo(std::string_view caption, std::string_view text) {
    // The question goes through boxes_, so a test's service can answer it without a real dialog.
    return boxes_->AskYesNo(this, FromUtf8(caption), FromUtf8(text));
}

// ---- Reporter -----------------------------------------------------------------------

void TMainForm::ShowBox(BoxKind kind, std::string_view caption, std::string_view text) {
    boxes_->Show(this, kind, FromUtf8(caption), FromUtf8(text));
}

void TMainForm::SetDriveLabel(DriveLabel label, std::string_view text) {
    QLabel* target = nullptr;
    switch (label) {
        case DriveLabel::Name: target = Drive_NameLbl; break;
        case DriveLabel::Serial: target = Drive_SerialLbl; break;
        case DriveLabel::Size: target = Drive_SizeLbl; break;
        case DriveLabel::MftLocation: target = Drive_MFTLocationLbl; break;
        case DriveLabel::MftSize: target = Drive_MFTSizeLbl; break;
        case DriveLabel::RecordsCount: target = Drive_MFTRecordsCountLbl; break;
        case DriveLabel::Work:
            // The unreadable records' line, in black while it tells how far the work is.
            target = Drive_UnreadableRecordsLbl;
            SetLabelColour(target, Qt::black);
            target->setToolTip(QString());
            break;
    }
    // A label value that matches no case leaves target null and changes nothing.
    if (target == nullptr) return;
    target->setText(FromUtf8(text));
    // The labels size themselves to their text, as far as the panel reaches.
    target->resize(std::min(std::max(target->sizeHint().width(), 1), brevinor::app::kDrivePanelRight - target->x()),
                   target->height());
}

void TMainForm::SetStatus(std::string_view text) { presenter_->SetStatus(text); }

void TMainForm::SetProgress(std::uint64_t done, std::uint64_t total) { presenter_->SetProgress(done, total); }

void TMainForm::SetStatusText(std::string_view text) {
    // An empty text clears the label rather than setting an empty string on it.
    if (text.empty()) {
        LogLbl->clear();
    } else {
        LogLbl->setText(FromUtf8(text));
    }
}

// This handles pending events (repaints, clicks, the close) on this thread, so long work done here
// keeps the window responsive.
void TMainForm::Pump() { QCoreApplication::processEvents(); }

std::size_t TMainForm::WriteDump(std::string_view fileName, brevinor::ByteView bytes) {
    return presenter_->WriteDump(fileName, bytes);
}

// ---- The event log and debug mode ----------------------------------------------------

void TMainForm::Log(std::string_view message, LogColour colour) { presenter_->Log(message, colour); }

void TMainForm::AppendLogLine(std::string_view prefix, std::string_view message, LogColour colour) {
    // The log pane is hidden in the window's layout: its lines wait in the presenter's log
    // (which also writes LOG.RTF) until it shows or is read, since laying out a text
    // document line by line costs more than the recovery of a small file.
    if (!LogMemo->isVisible()) return;
    // Earlier lines held back while the pane was hidden are written first, so the pane keeps the
    // presenter's order.
    FlushLog();
    WriteLogLine(prefix, message, colour);
    ++logShown_;  // this line: the presenter keeps it once it has been shown
    // The pane scrolls to its end so the newest line is in view.
    LogMemo->verticalScrollBar()->setValue(LogMemo->verticalScrollBar()->maximum());
}

void TMainForm::FlushLog() {
    const std::vector<brevinor::app::RtfLogLine>& lines = presenter_->LogLines();
    // logShown_ counts the presenter's lines already in the pane, so each call writes only the
    // ones not yet shown, in order.
    for (; logShown_ < lines.size(); ++logShown_) {
        WriteLogLine(lines[logShown_].prefix, lines[logShown_].message, lines[logShown_].colour);
    }
}

void TMainForm::WriteLogLine(std::string_view prefix, std::string_view message, LogColour colour) {
    QTextCharFormat prefixFormat;
    prefixFormat.setForeground(Qt::black);
    QTextCharFormat messageFormat;
    messageFormat.setForeground(ToQColor(colour));

    // Appended at the end of the document, in one edit, so the log changes once per line
    // and the cost does not grow with the log's length.
    QTextCursor cursor(LogMemo->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // A new paragraph is started only after existing text, so the first line does not leave an
    // empty paragraph above it.
    if (!LogMemo->document()->isEmpty()) cursor.insertBlock(QTextBlockFormat(), messageFormat);
    cursor.insertText(FromUtf8(prefix), prefixFormat);
    cursor.insertText(LogMessageText(message), messageFormat);
    cursor.endEditBlock();
}

// The folder is returned with its trailing slash.
std::string TMainForm::DebugFolder() const { return ToUtf8(DebugDir); }

void TMainForm::Log_DebugModeCheckBoxClick() { presenter_->ToggleDebugMode(); }

void TMainForm::ShowDebugMode(bool on) {
    // Signals are blocked so that setting the box from the presenter's state does not toggle debug
    // mode a second time.
    const QSignalBlocker blocker(Log_DebugModeCheckBox);
    Log_DebugModeCheckBox->setChecked(on);
}
