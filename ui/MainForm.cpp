// The main window's handlers: start-up, the drive box, the controls' enabled state, the
// scan, sorting and searching, the recovery, the event log and debug mode.
#include "ui/MainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <thread>

#include "app/DriveEntryText.h"
#include "app/OpenErrorText.h"
#include "app/RecoverSelection.h"
#include "app/ScanStatusText.h"
#include "common/TextFormat.h"
#include "platform/FixedDrives.h"
#include "platform/OutputFile.h"
#include "recovery/RecoveredFileWriter.h"
#include "recovery/Recovery.h"
#include "recovery/SafeFileName.h"
#include "scan/MftScanner.h"
#include "ui/FileDetailsForm.h"
#include "ui/Links.h"
#include "ui/PlainHint.h"
#include "ui/ResultModel.h"
#include "ui/Widgets.h"
#include "volume/FileTime.h"
#include "volume/VolumeOpening.h"

using brevinor::BoxKind;
using brevinor::DriveLabel;
using brevinor::LogColour;

namespace {

// How often the window takes what the scan's worker handed over.
constexpr int kScanDrainMilliseconds = 25;

// The log line of a scan stopped by closing the window.
constexpr const char* kScanStoppedMessage = "Scan stopped before the end: the list is not complete";

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QColor ToQColor(LogColour colour) {
    const auto value = static_cast<std::uint32_t>(colour);
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

// A message's own line breaks (CR LF, CR or LF) become line separators: the log line stays
// one paragraph, drawn over several lines, in one colour after its prefix.
QString LogMessageText(std::string_view message) {
    QString text = FromUtf8(message);
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

}  // namespace

TMainForm::TMainForm(const QStringList& extraVolumes, QWidget* parent)
    : QWidget(parent), extraVolumes_(extraVolumes), realBoxes_(std::make_unique<brevinor::ui::QtMessageBoxService>()) {
    boxes_ = realBoxes_.get();
    DetailsDialogExec = [this]() { return FileDetailsForm != nullptr ? FileDetailsForm->exec() : 2; };
    SaveDialogPrompt = [this](const QString& presetName) {
        // The platform's save dialog asks before an existing file is replaced.
        return QFileDialog::getSaveFileName(this, QString(), presetName);
    };
    FolderDialogPrompt = [this]() { return QFileDialog::getExistingDirectory(this); };
    BuildControls();
    ConnectHandlers();
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::ConnectHandlers() {
    connect(DriveComboBox, qOverload<int>(&QComboBox::activated), this, [this](int) { DriveComboBoxChange(); });
    connect(ScanBtn, &QPushButton::clicked, this, [this] { ScanBtnClick(); });
    connect(RecoverBtn, &QPushButton::clicked, this, [this] { RecoverBtnClick(); });
    connect(SortByLocationRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on && sortItem_ != 0) {
            sortItem_ = 0;
            SortRadioGroupClick();
        }
    });
    connect(SortByNameRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on && sortItem_ != 1) {
            sortItem_ = 1;
            SortRadioGroupClick();
        }
    });
    connect(ScannedFiles_FileNameSearchBtn, &QPushButton::clicked, this, [this] { ScannedFiles_FileNameSearchBtnClick(); });
    connect(ScannedFiles_OffsetSearchBtn, &QPushButton::clicked, this, [this] { ScannedFiles_OffsetSearchBtnClick(); });
    connect(ScannedFiles_FileNameEdit, &QLineEdit::returnPressed, this,
            [this] { ScannedFiles_FileNameEditKeyPress(QChar(13)); });
    connect(ScannedFiles_OffsetEdit, &QLineEdit::returnPressed, this,
            [this] { ScannedFiles_OffsetEditKeyPress(QChar(13)); });
    connect(Log_DebugModeCheckBox, &QCheckBox::toggled, this, [this](bool) { Log_DebugModeCheckBoxClick(); });
    connect(LogMemo, &QPlainTextEdit::textChanged, this, [this] { LogChange(); });
    connect(Label2, &brevinor::ui::TClickLabel::clicked, this, [this] { Label2Click(); });
    connect(Label3, &brevinor::ui::TClickLabel::clicked, this, [this] { Label2Click(); });
    connect(Image1, &brevinor::ui::TClickLabel::clicked, this, [this] { Image1Click(); });
    connect(ScannedFiles_DollarSign, &brevinor::ui::TClickLabel::clicked, this, [this] { ScannedFiles_DollarSignClick(); });
}

void TMainForm::SetMessageBoxService(brevinor::ui::MessageBoxService* service) {
    boxes_ = service != nullptr ? service : realBoxes_.get();
}

// ---- Start-up, drive box, enabled state, links ------------------------------------

void TMainForm::FormCreate() {
    Log("File Recovery Software Started ...", LogColour::Black);
    DebugDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Debug")) + QLatin1Char('/');
    SuppressDebugToggle = false;
    debugMode_ = false;

    FillDriveList();
    Log("Drives List Updated", LogColour::Green);

    ClearResultRows();
    UiBusy = false;
}

void TMainForm::FillDriveList() {
    // The volumes the user named come first, so the first of them is the one selected.
    QStringList drives = extraVolumes_;
    for (const std::string& drive : brevinor::ListFixedDrives()) drives << FromUtf8(drive);
    // The program's own selection does not count as the user picking a drive.
    const QSignalBlocker blocker(DriveComboBox);
    DriveComboBox->clear();
    int widest = 0;
    const QFontMetrics metrics(DriveComboBox->font());
    for (const QString& drive : drives) {
        const QString text = FromUtf8(brevinor::app::DriveEntryText(brevinor::app::ReadDriveFacts(ToUtf8(drive))));
        DriveComboBox->addItem(text, drive);
        DriveComboBox->setItemData(DriveComboBox->count() - 1, brevinor::ui::PlainHint(text + QLatin1Char('\n') + drive),
                                   Qt::ToolTipRole);
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    // The list is as wide as its widest entry: each shows in full.
    DriveComboBox->view()->setMinimumWidth(std::max(220, widest + 32));
    DriveComboBox->setCurrentIndex(drives.isEmpty() ? -1 : 0);
    DriveComboBox->setToolTip(DriveComboBox->currentData(Qt::ToolTipRole).toString());
}

QString TMainForm::SelectedDriveText() const { return DriveComboBox->currentData().toString(); }

void TMainForm::DriveComboBoxChange() {
    // On this system a drive text is a device or image path; its label is looked up whole.
    const std::string label = brevinor::GetVolumeLabel(ToUtf8(SelectedDriveText()));
    SetDriveLabel(DriveLabel::Name, label.empty() ? std::string("Name : Unknown") : "Name : " + label);
    SetDriveLabel(DriveLabel::Serial, "Serial : Unknown");
    SetDriveLabel(DriveLabel::Size, "Size : Unknown");
    SetDriveLabel(DriveLabel::MftLocation, "MFT Location : Unknown");
    SetDriveLabel(DriveLabel::MftSize, "MFT Size : Unknown");
    SetDriveLabel(DriveLabel::RecordsCount, "Number of Records : Unknown");
    Drive_DeletedFilesLbl->clear();
    Drive_UnreadableRecordsLbl->clear();
    ClearResultRows();
}

void TMainForm::ChangeUIEnableStatus(bool enabled, bool hideGrid) {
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
    FoundFilesStringGrid->setVisible(!hideGrid);
    if (enabled) LogLbl->clear();
    UiBusy = !enabled;
}

void TMainForm::OpenAddress(const char* address) { QDesktopServices::openUrl(QUrl(QString::fromUtf8(address))); }
void TMainForm::Label2Click() { OpenAddress(brevinor::ui::kVendorWebAddress); }
void TMainForm::Image1Click() { OpenAddress(brevinor::ui::kVendorProductPageAddress); }
void TMainForm::ScannedFiles_DollarSignClick() { OpenAddress(brevinor::ui::kMakerNoticeAddress); }

// ---- The result grid ----------------------------------------------------------------

const std::vector<brevinor::ResultRow>& TMainForm::ResultRows() const { return model_->Rows(); }

int TMainForm::CurrentGridRow() const {
    const QModelIndex current = FoundFilesStringGrid->selectionModel()->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void TMainForm::SetCurrentGridRow(int gridRow) {
    if (gridRow < 1 || gridRow > model_->rowCount()) return;
    const QModelIndex index = model_->index(gridRow - 1, 0);
    FoundFilesStringGrid->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FoundFilesStringGrid->scrollTo(index);
}

std::vector<std::size_t> TMainForm::SelectedRows() const {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : FoundFilesStringGrid->selectionModel()->selectedRows()) {
        rows.push_back(static_cast<std::size_t>(index.row()));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TMainForm::ClearResultRows() {
    model_->Clear();
    FoundFilesStringGrid->selectionModel()->clear();
    headerFixed_ = false;
}

int TMainForm::SortItemIndex() const { return sortItem_; }

void TMainForm::SetSortItemIndex(int index) {
    (index == 1 ? SortByNameRadio : SortByLocationRadio)->setChecked(true);
}

// ---- The scan -----------------------------------------------------------------------

void TMainForm::ScanBtnClick() {
    std::uint64_t unreadableRecords = 0;
    bool scanned = false;
    ScannedDrive = ToUtf8(SelectedDriveText());
    if (ScannedDrive.empty()) {
        ShowBox(BoxKind::Error, "Error", "No Drive Detected !\r\nUnable to continue.");
        return;
    }
    const std::string gathering = brevinor::GatheringMessage(ScannedDrive);
    Log(gathering, LogColour::Black);
    SetStatus(gathering);
    ChangeUIEnableStatus(false, true);

    try {
        // Opened here rather than by OpenVolumeForScan, so that a failure is said in words.
        brevinor::OpenVolumeResult open = brevinor::app::OpenVolumeExplained(ScannedDrive, *this, " \r\n ");
        brevinor::OpenOutcome outcome;
        if (open.volume) {
            outcome = brevinor::ReadVolumeGeometry(std::move(open.volume), ScannedDrive,
                                                   brevinor::GetVolumeLabel(ScannedDrive), *this);
        }
        if (!outcome.opened) {
            ChangeUIEnableStatus(true, false);
            return;
        }
        // The opening phase gives the first five values; the MFT's size and record count
        // keep the last scan's values until this scan replaces them.
        brevinor::VolumeGeometry geometry = outcome.opened->geometry;
        geometry.MftSizeClusters = Geometry.MftSizeClusters;
        geometry.RecordCount = Geometry.RecordCount;
        Geometry = geometry;

        brevinor::ScanOptions options;
        options.logInvalidRecordWarnings = Log_ShowWarningsCheckBox->isChecked();
        const ScanRun run = RunScanOnWorker(*outcome.opened->volume, options);
        if (run.error) {
            // Whatever the core could not handle (memory exhausted, say) ends the scan here.
            Log(std::string("Error : ") + *run.error, LogColour::Red);
            ShowBox(BoxKind::Error, "Error", *run.error + "\r\nUnable to continue.");
        } else if (run.stopped) {
            Log(kScanStoppedMessage, LogColour::Maroon);
        } else if (run.outcome) {
            scanned = run.outcome->pastMftRecord;
            if (run.outcome->pastMftRecord && model_->rowCount() > 0) {
                headerFixed_ = true;
                SetCurrentGridRow(1);
            }
            unreadableRecords = run.outcome->unreadableRecords;
        }
    } catch (const std::exception& error) {
        Log(std::string("Error : ") + error.what(), LogColour::Red);
        ShowBox(BoxKind::Error, "Error", std::string(error.what()) + "\r\nUnable to continue.");
    }
    ChangeUIEnableStatus(true, false);
    if (scanned) ShowScanCounts(unreadableRecords);
    // A loss is always said: files in unreadable records are not in the list.
    if (unreadableRecords != 0) SetStatus(brevinor::UnreadableRecordsText(unreadableRecords));
}

TMainForm::ScanRun TMainForm::RunScanOnWorker(brevinor::VolumeReader& volume, const brevinor::ScanOptions& options) {
    ScanRun run;
    const auto writeDump = [this](std::string_view name, brevinor::ByteView bytes) { return WriteDump(name, bytes); };
    brevinor::app::ScanHandOver handOver(debugMode_, nullptr, writeDump);
    brevinor::VolumeGeometry geometry = Geometry;
    QEventLoop loop;
    handOver_ = &handOver;
    scanLoop_ = &loop;
    // The window takes what the worker handed over at a steady pace, not for every batch:
    // a window that showed each batch at once would spend the scan repainting.
    QTimer drainTimer;
    drainTimer.setInterval(kScanDrainMilliseconds);
    connect(&drainTimer, &QTimer::timeout, this, [this] { DrainScanEvents(); });
    drainTimer.start();

    std::thread worker([&] {
        try {
            brevinor::ScanCallbacks callbacks;
            callbacks.onResetRows = [&] { handOver.ResetRows(); };
            callbacks.onFound = [&](const brevinor::FoundFile& file) {
                handOver.AddRow(brevinor::MakeResultRow(file), {file.folder, file.folderComplete, file.condition});
            };
            run.outcome = brevinor::ScanForDeletedFiles(volume, geometry, handOver, options, callbacks);
        } catch (const brevinor::app::ScanStopped&) {
            run.stopped = true;
        } catch (const std::exception& error) {
            run.error = error.what();
        }
        handOver.Finish();
    });
    // The window's own loop runs while the worker scans: it repaints, and takes the rows
    // and texts as they come. It also ends when the program is quitting; the scan is
    // then stopped at its next repaint point.
    loop.exec();
    drainTimer.stop();
    if (!handOver.Finished()) handOver.RequestStop();
    worker.join();
    DrainScanEvents();
    handOver_ = nullptr;
    scanLoop_ = nullptr;
    Geometry = geometry;
    if (handOver.StopRequested() && !run.error) run.stopped = true;
    return run;
}

void TMainForm::DrainScanEvents() {
    if (handOver_ == nullptr || draining_) return;
    draining_ = true;
    for (;;) {
        // Read before taking: once finished, one more take holds every event.
        const bool finished = handOver_->Finished();
        std::vector<brevinor::app::ScanEvent> events = handOver_->Take();
        ApplyScanEvents(events);
        if (finished) {
            if (scanLoop_ != nullptr) scanLoop_->quit();
            break;
        }
        if (events.empty()) break;
    }
    draining_ = false;
}

void TMainForm::ApplyScanEvents(std::vector<brevinor::app::ScanEvent>& events) {
    using Kind = brevinor::app::ScanEvent::Kind;
    // When the window lags behind the worker, what piled up is shown at once: the newest
    // status and progress, one repaint point. Lines, boxes, labels and rows keep their order.
    const brevinor::app::ScanEvent* status = nullptr;
    const brevinor::app::ScanEvent* progress = nullptr;
    bool pump = false;
    for (brevinor::app::ScanEvent& event : events) {
        switch (event.kind) {
            case Kind::Log: Log(event.text, event.colour); break;
            case Kind::Box:
                ShowBox(event.box, event.caption, event.text);
                handOver_->BoxAnswered();
                break;
            case Kind::DriveLabel: SetDriveLabel(event.label, event.text); break;
            case Kind::Status:
                status = &event;
                progress = nullptr;
                break;
            case Kind::Progress: progress = &event; break;
            case Kind::ResetRows:
                ClearResultRows();
                SetSortItemIndex(0);
                break;
            case Kind::Rows: model_->Append(event.rows, event.details); break;
            case Kind::Pump: pump = true; break;
        }
    }
    if (status != nullptr) SetStatus(status->text);
    if (progress != nullptr) SetProgress(progress->done, progress->total);
    if (pump) Pump();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Closing the window during a scan stops the scan; the window closes as usual.
    if (handOver_ != nullptr) handOver_->RequestStop();
    QWidget::closeEvent(event);
}

void TMainForm::ShowScanCounts(std::uint64_t unreadableRecords) {
    Drive_DeletedFilesLbl->setText(FromUtf8(brevinor::app::ListedFilesText(ResultRows().size())));
    Drive_UnreadableRecordsLbl->setText(FromUtf8(brevinor::app::UnreadableRecordsShortText(unreadableRecords)));
    Drive_UnreadableRecordsLbl->setToolTip(
        unreadableRecords != 0 ? FromUtf8(brevinor::UnreadableRecordsText(unreadableRecords)) : QString());
}

// ---- Sorting and searching ---------------------------------------------------------

void TMainForm::SortRadioGroupClick() { SortStringGrid(sortItem_); }

void TMainForm::SortStringGrid(int column) { model_->SortByColumn(column == 1 ? 1 : 0); }

void TMainForm::ScannedFiles_FileNameSearchBtnClick() {
    if (UiBusy) return;
    ChangeUIEnableStatus(false, false);
    const std::string text = ToUtf8(ScannedFiles_FileNameEdit->text());
    const brevinor::SearchAnnouncement announcement = brevinor::AnnounceNameSearch(text);
    Log(announcement.logText, LogColour::Gray);
    SetStatus(announcement.statusText);
    Pump();
    const brevinor::SearchOutcome outcome =
        brevinor::FindNextByName(model_->Rows(), static_cast<std::size_t>(CurrentGridRow()), text);
    if (outcome.foundRow) SetCurrentGridRow(static_cast<int>(*outcome.foundRow));
    Log(outcome.logText, outcome.logColour);
    if (outcome.boxText) ShowBox(BoxKind::Information, "", *outcome.boxText);
    ChangeUIEnableStatus(true, false);
}

void TMainForm::ScannedFiles_OffsetSearchBtnClick() {
    if (UiBusy) return;
    ChangeUIEnableStatus(false, false);
    const std::string text = ToUtf8(ScannedFiles_OffsetEdit->text());
    const brevinor::SearchAnnouncement announcement = brevinor::AnnounceLocationSearch(text);
    Log(announcement.logText, LogColour::Gray);
    SetStatus(announcement.statusText);
    Pump();
    const brevinor::SearchOutcome outcome = brevinor::FindByLocation(model_->Rows(), text);
    if (outcome.foundRow) SetCurrentGridRow(static_cast<int>(*outcome.foundRow));
    Log(outcome.logText, outcome.logColour);
    if (outcome.boxText) ShowBox(BoxKind::Information, "", *outcome.boxText);
    ChangeUIEnableStatus(true, false);
}

void TMainForm::ScannedFiles_FileNameEditKeyPress(QChar key) {
    if (key == QChar(13)) ScannedFiles_FileNameSearchBtnClick();
}

void TMainForm::ScannedFiles_OffsetEditKeyPress(QChar key) {
    if (key == QChar(13)) ScannedFiles_OffsetSearchBtnClick();
}

// ---- The recovery -------------------------------------------------------------------

void TMainForm::RecoverBtnClick() {
    const std::vector<std::size_t> selected = SelectedRows();
    if (selected.size() > 1) {
        RecoverSelectedFiles(selected);
    } else {
        RecoverCurrentFile();
    }
}

void TMainForm::RecoverCurrentFile() {
    const std::vector<brevinor::ResultRow>& rows = model_->Rows();
    const int current = CurrentGridRow();
    const std::string firstLocation = rows.empty() ? std::string() : rows.front().cells[0];
    if (!brevinor::SelectionAllowsRecovery(current, firstLocation)) return;
    if (current < 1 || static_cast<std::size_t>(current) > rows.size()) return;
    const std::size_t row = static_cast<std::size_t>(current) - 1;
    const std::optional<std::uint64_t> location = brevinor::ParseLocation(rows[row].cells[0]);
    if (!location) return;
    const brevinor::app::RowDetails details = model_->Details(row);

    std::optional<brevinor::RecoveredFile> file;
    try {
        // The road of RecoverFromDrive, with the open failure said in words.
        Log(brevinor::AttemptingRecoveryMessage(*location), LogColour::Black);
        brevinor::OpenVolumeResult open = brevinor::app::OpenVolumeExplained(ScannedDrive, *this, "\r\n");
        if (!open.volume) return;
        Log("Drive " + ScannedDrive + "\\ Successfully Opened", LogColour::Green);
        std::shared_ptr<brevinor::VolumeReader> volume = std::move(open.volume);
        file = brevinor::RecoverRecord(*volume, Geometry, *location, *this);
        if (file) file->source = std::move(volume);
    } catch (const std::exception& error) {
        Log(std::string("Error : ") + error.what(), LogColour::Red);
        ShowBox(BoxKind::Error, "Error", std::string(error.what()) + "\r\nUnable to continue.");
        return;
    }
    if (!file) return;

    if (FileDetailsForm != nullptr) {
        FileDetailsForm->Fill(file->name, file->Size(), file->creation, file->change, file->location);
        FileDetailsForm->ShowFolderAndCondition(FromUtf8(brevinor::app::FolderLine(details)),
                                                FromUtf8(brevinor::app::ConditionLine(details.condition)));
    }
    if (!DetailsDialogExec || DetailsDialogExec() != TFileDetailsForm::kRecoverResult) return;

    // The name comes from the disk: the dialog is preset with a plain file name only.
    const QString path = SaveDialogPrompt ? SaveDialogPrompt(FromUtf8(brevinor::SafeFileName(file->name))) : QString();
    if (path.isEmpty()) return;
    const std::string target = ToUtf8(path);
    if (brevinor::OutputIsOnVolume(target, ScannedDrive)) {
        const std::string text = "The recovered file cannot be saved on the scanned volume itself :\r\n" + target +
                                 "\r\nPlease choose a folder on another drive.";
        Log("Error : The recovered file cannot be saved on the scanned volume itself : " + target, LogColour::Red);
        ShowBox(BoxKind::Error, "Error", text);
        return;
    }
    const brevinor::RecoveredWrite write =
        brevinor::WriteRecoveredFile(target, *file->source, *file, Geometry.BytesPerSector, *this);
    if (write.written.status != brevinor::WriteStatus::Written) return;
    // A file written with zeros for data that could not be had, or from clusters that other
    // files have taken since, is not a plain success.
    const std::string shortcoming = brevinor::ConditionShortcoming(details.condition);
    if (!shortcoming.empty()) Log("Warning : " + shortcoming, LogColour::Maroon);
    if (const auto warning = brevinor::app::RecoveredWarningText(target, write, details.condition)) {
        ShowBox(BoxKind::Warning, "Warning", *warning);
    } else {
        ShowBox(BoxKind::Information, "", brevinor::RecoveredAndSavedText(target));
    }
}

void TMainForm::RecoverSelectedFiles(const std::vector<std::size_t>& rows) {
    std::vector<brevinor::app::SelectedFile> files;
    for (std::size_t row : rows) {
        const std::optional<std::uint64_t> location = brevinor::ParseLocation(model_->Rows()[row].cells[0]);
        if (location) files.push_back({*location, model_->Details(row)});
    }
    if (files.empty()) return;
    const QString folder = FolderDialogPrompt ? FolderDialogPrompt() : QString();
    if (folder.isEmpty()) return;
    ChangeUIEnableStatus(false, false);
    std::optional<brevinor::app::SelectionSummary> summary;
    try {
        summary = brevinor::app::RecoverSelection(ScannedDrive, Geometry, files, ToUtf8(folder), *this);
    } catch (const std::exception& error) {
        ChangeUIEnableStatus(true, false);
        Log(std::string("Error : ") + error.what(), LogColour::Red);
        ShowBox(BoxKind::Error, "Error", std::string(error.what()) + "\r\nUnable to continue.");
        return;
    }
    ChangeUIEnableStatus(true, false);
    brevinor::app::ReportSelectionSummary(*summary, *this);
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
    }
    if (target == nullptr) return;
    target->setText(FromUtf8(text));
    // The labels size themselves to their text, as far as the panel reaches.
    target->resize(std::min(std::max(target->sizeHint().width(), 1), 272 - target->x()), target->height());
}

void TMainForm::SetStatus(std::string_view text) {
    lastStatus_ = text;
    LogLbl->setText(FromUtf8(text));
}

void TMainForm::SetProgress(std::uint64_t done, std::uint64_t total) {
    LogLbl->setText(FromUtf8(brevinor::app::StatusWithPercentage(lastStatus_, done, total)));
}

void TMainForm::Pump() { QCoreApplication::processEvents(); }

std::size_t TMainForm::WriteDump(std::string_view fileName, brevinor::ByteView bytes) {
    QFile file(DebugDir + FromUtf8(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    const qint64 written =
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    file.close();
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

// ---- The event log and debug mode ----------------------------------------------------

void TMainForm::Log(std::string_view message, LogColour colour) {
    if (colour == LogColour::Blue && !debugMode_) return;
    const std::string prefix = brevinor::FormatDateTimeC(brevinor::CurrentLocalDateTime()) + " | ";
    logLines_.push_back({prefix, std::string(message), colour});

    QTextCharFormat prefixFormat;
    prefixFormat.setForeground(Qt::black);
    QTextCharFormat messageFormat;
    messageFormat.setForeground(ToQColor(colour));

    // Appended at the end of the document, in one edit, so the log changes once per line
    // and the cost does not grow with the log's length.
    QTextCursor cursor(LogMemo->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    if (logLines_.size() > 1) cursor.insertBlock(QTextBlockFormat(), messageFormat);
    cursor.insertText(FromUtf8(prefix), prefixFormat);
    cursor.insertText(LogMessageText(message), messageFormat);
    cursor.endEditBlock();

    LogMemo->verticalScrollBar()->setValue(LogMemo->verticalScrollBar()->maximum());
}

void TMainForm::LogChange() {
    if (debugMode_) SaveLogFile();
}

void TMainForm::SaveLogFile() {
    const std::string rtf = brevinor::ui::WriteRtf(logLines_);
    QSaveFile file(DebugDir + QStringLiteral("LOG.RTF"));
    bool saved = file.open(QIODevice::WriteOnly);
    if (saved) {
        saved = file.write(rtf.data(), static_cast<qint64>(rtf.size())) == static_cast<qint64>(rtf.size());
        saved = file.commit() && saved;
    }
    if (saved) {
        logSaveFailed_ = false;
        return;
    }
    // Reported once until a save succeeds again, so that a folder that cannot be written
    // does not raise a box for every line of a scan.
    if (!logSaveFailed_) {
        logSaveFailed_ = true;
        ShowBox(BoxKind::Error, "Error", "Unable to write " + ToUtf8(file.fileName()) + " :\r\n" + ToUtf8(file.errorString()));
    }
}

void TMainForm::Log_DebugModeCheckBoxClick() {
    if (SuppressDebugToggle) return;
    if (debugMode_) {
        debugMode_ = false;
    } else {
        const bool yes = boxes_->AskYesNo(
            this, QStringLiteral("Warning"),
            QStringLiteral("Enabling Debug Mode will lead to file creation processes, which may clash with the data "
                           "recovery process :\r\nThe new files may overlap deleted data and lead to data "
                           "corruption.\r\nDo NOT enable Debug Mode when attempting to recover important "
                           "data.\r\n\r\nYou will be able to find Debug files in the subdiretory named "
                           "\"Debug\"\r\nDo you want to continue ?"));
        if (!yes) {
            SuppressDebugToggle = true;
            Log_DebugModeCheckBox->setChecked(false);
            SuppressDebugToggle = false;
        } else {
            debugMode_ = true;
        }
    }
    if (debugMode_) QDir().mkpath(DebugDir);
}
