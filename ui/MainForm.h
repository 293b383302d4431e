// The main window: the drive panel, the result grid, the report search panel and the
// (hidden) event log. Its handlers forward to the window's presenter (app/MainPresenter.h),
// which holds their logic and the run's state; this window is the presenter's view
// (app/MainView.h) over Qt widgets, and the Reporter tests and tools may call, forwarded
// to the presenter.
//
// ScanBtnClick returns once the scan has ended; closing the window during a scan stops it
// at its next repaint point.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ConditionStyle.h"
#include "app/MainPresenter.h"
#include "app/MainView.h"
#include "app/ScanHandOver.h"
#include "app/WindowReporter.h"
#include "scan/MftScanner.h"
#include "scan/ResultList.h"
#include "ui/MessageBoxService.h"
#include "volume/BootSector.h"

class QCheckBox;
class QCloseEvent;
class QEventLoop;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TFileDetailsForm;

namespace brevinor::ui {
class LocaleCollation;
class ResultModel;
class TShape;
class TClickLabel;
}  // namespace brevinor::ui

class TMainForm : public QWidget, public brevinor::Reporter, public brevinor::app::MainView {
    Q_OBJECT
    // First of the members: the state below refers into it.
    std::unique_ptr<brevinor::app::MainPresenter> presenter_;

public:
    // extraVolumes: images or devices named on the command line; they come first in the
    // drive list, the first of them selected, and the fixed drives follow. Each entry shows
    // a short text (app/DriveEntryText.h); the volume it opens is the entry's data.
    explicit TMainForm(const QStringList& extraVolumes = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- Handlers -------------------------------------------------------------------
    void FormCreate();
    void DriveComboBoxChange();
    void ChangeUIEnableStatus(bool enabled, bool hideGrid);
    void ScanBtnClick();
    // The Scan button's right-click menu: the usual scan or a deep scan.
    void ScanBtnMenu(const QPoint& at);
    void SortRadioGroupClick();
    void SortStringGrid(int column);
    void ScannedFiles_FileNameSearchBtnClick();
    void ScannedFiles_OffsetSearchBtnClick();
    void ScannedFiles_FileNameEditKeyPress(QChar key);
    void ScannedFiles_OffsetEditKeyPress(QChar key);
    void RecoverBtnClick();
    void Log_DebugModeCheckBoxClick();
    void Label2Click();
    void Image1Click();
    void ScannedFiles_DollarSignClick();

    // --- Reporter (the presenter's; ShowBox, SetDriveLabel and Pump are the view's) ---
    void Log(std::string_view message, brevinor::LogColour colour) override;
    void ShowBox(brevinor::BoxKind kind, std::string_view caption, std::string_view text) override;
    void SetDriveLabel(brevinor::DriveLabel label, std::string_view text) override;
    void SetStatus(std::string_view text) override;
    // The status text while a scan runs gets the percentage done after it.
    void SetProgress(std::uint64_t done, std::uint64_t total) override;
    // A repaint point of the scan (reached on the window's thread) or of another operation.
    void Pump() override;
    bool DebugMode() const override { return presenter_->DebugMode(); }
    std::size_t WriteDump(std::string_view fileName, brevinor::ByteView bytes) override;

    // --- The presenter's view -------------------------------------------------------
    void SetDriveEntries(const std::vector<brevinor::app::DriveEntry>& entries) override;
    void SetScanCounts(std::string_view listed, std::string_view unreadable, std::string_view unreadableHint) override;
    void SetStatusText(std::string_view text) override;
    bool ShowInvalidRecordWarnings() const override;
    void EnableControls(bool enabled, bool hideGrid) override;
    void ShowRows(const brevinor::app::ResultTable& table) override;
    void RowsAppended(const brevinor::app::ResultTable& table, std::size_t first) override;
    void RowsReordered(const brevinor::app::ResultTable& table) override;
    const brevinor::app::SortCollation* Collation() const override;
    int CurrentRow() const override { return CurrentGridRow(); }
    void SetCurrentRow(int row) override { SetCurrentGridRow(row); }
    std::vector<std::size_t> SelectedRows() const override;
    void SelectRows(const std::vector<std::size_t>& rows, int currentRow) override;
    void ShowSortByLocation() override { SetSortItemIndex(0); }
    bool AskYesNo(std::string_view caption, std::string_view text) override;
    std::string AskSavePath(std::string_view presetName) override;
    std::string AskFolder() override;
    void SetRecoverCaption(std::string_view caption) override;
    void EnableRecoverButton(bool enabled) override;
    static void SetLabelColour(QLabel* label, const QColor& colour);
    bool ShowDetails(const brevinor::app::FileDetails& details) override;
    void AppendLogLine(std::string_view prefix, std::string_view message, brevinor::LogColour colour) override;
    std::string DebugFolder() const override;
    void ShowDebugMode(bool on) override;
    void RunLoop(const std::function<bool()>& tick) override;

    // --- State kept for the whole run (the presenter's) ------------------------------
    std::string& ScannedDrive;
    brevinor::VolumeGeometry& Geometry;
    bool& UiBusy;
    QString DebugDir;  // ends with "/"

    // --- Collaborators, replaceable by tests ---------------------------------------
    void SetMessageBoxService(brevinor::ui::MessageBoxService* service);  // not owned; null: the real boxes
    void SetFileDetailsForm(TFileDetailsForm* form) { FileDetailsForm = form; }
    TFileDetailsForm* FileDetailsForm = nullptr;
    // Shows the filled details dialog; by default FileDetailsForm->exec().
    std::function<int()> DetailsDialogExec;
    // Asks for the path to save a recovered file to, preset with a file name; an empty
    // text means the user cancelled. By default the platform's save dialog, which asks
    // before an existing file is replaced.
    std::function<QString(const QString& presetName)> SaveDialogPrompt;
    // Asks for the folder that several recovered files go into; an empty text means the
    // user cancelled. By default the platform's folder dialog.
    std::function<QString()> FolderDialogPrompt;

    // --- Read-only views for tests and tools ----------------------------------------
    const std::vector<brevinor::app::RtfLogLine>& LogLines() const { return presenter_->LogLines(); }
    // Puts the lines logged while the log pane was hidden into it (for a reader of the pane).
    void FlushLog();
    // The rows' texts in grid order (made anew at each call).
    std::vector<brevinor::ResultRow> ResultRows() const;
    const brevinor::app::ResultTable& Rows() const { return presenter_->Rows(); }
    // Appends listed files as a scan's batch would.
    void AppendRows(const std::vector<brevinor::FoundFile>& files) { presenter_->AppendRows(files); }
    // The grid's current row as the program counts it: 0 none, 1 the first result row.
    int CurrentGridRow() const;
    void SetCurrentGridRow(int gridRow);
    // The volume the drive box's entry opens (a device or image path, PATH@N); empty
    // when nothing is selected.
    QString SelectedDriveText() const;
    bool HeaderRowFixed() const { return presenter_->HeaderRowFixed; }
    brevinor::ui::ResultModel* Model() const { return model_; }

    // --- Controls (object names as the window's design names them) -------------------
    QComboBox* DriveComboBox = nullptr;
    QLabel* LogLbl = nullptr;
    QPlainTextEdit* LogMemo = nullptr;
    QTableView* FoundFilesStringGrid = nullptr;
    QLabel* ScannedFiles_Icon = nullptr;
    brevinor::ui::TShape* Drive_Background = nullptr;
    QLabel* Drive_Title = nullptr;
    QLabel* Drive_MFTLocationLbl = nullptr;
    QLabel* Drive_SerialLbl = nullptr;
    QLabel* Drive_SizeLbl = nullptr;
    QLabel* Drive_NameLbl = nullptr;
    QLabel* Drive_MFTSizeLbl = nullptr;
    QLabel* Drive_MFTRecordsCountLbl = nullptr;
    // After a scan: how many deleted files it listed, and how many MFT records it could
    // not read (hidden when none).
    QLabel* Drive_DeletedFilesLbl = nullptr;
    QLabel* Drive_UnreadableRecordsLbl = nullptr;
    brevinor::ui::TShape* ScannedFiles_Background = nullptr;
    QLabel* ScannedFiles_Title = nullptr;
    brevinor::ui::TShape* Drive_BackgroundSeparator = nullptr;
    brevinor::ui::TShape* ScannedFiles_BackgroundSeparator = nullptr;
    QLabel* ScannedFiles_Subtitle1 = nullptr;
    QLineEdit* ScannedFiles_FileNameEdit = nullptr;
    QPushButton* ScannedFiles_FileNameSearchBtn = nullptr;
    QPushButton* ScanBtn = nullptr;
    QLabel* ScannedFiles_Subtitle2 = nullptr;
    QLineEdit* ScannedFiles_OffsetEdit = nullptr;
    brevinor::ui::TClickLabel* ScannedFiles_DollarSign = nullptr;
    QPushButton* ScannedFiles_OffsetSearchBtn = nullptr;
    QPushButton* RecoverBtn = nullptr;
    QGroupBox* SortRadioGroup = nullptr;
    QRadioButton* SortByLocationRadio = nullptr;
    QRadioButton* SortByNameRadio = nullptr;
    QCheckBox* Log_ShowWarningsCheckBox = nullptr;
    QCheckBox* Log_DebugModeCheckBox = nullptr;
    brevinor::ui::TShape* Log_Background = nullptr;
    brevinor::ui::TShape* Shape1 = nullptr;
    QLabel* Label1 = nullptr;
    brevinor::ui::TClickLabel* Label2 = nullptr;
    brevinor::ui::TClickLabel* Image1 = nullptr;
    brevinor::ui::TClickLabel* Label3 = nullptr;
    QLabel* Image2 = nullptr;

    // The selected sort item: 0 "by Location", 1 "by Name".
    int SortItemIndex() const;
    // Selects a sort item as the program does; a change runs SortRadioGroupClick.
    void SetSortItemIndex(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void WriteLogLine(std::string_view prefix, std::string_view message, brevinor::LogColour colour);
    std::size_t logShown_ = 0;  // the presenter's log lines the log pane holds
    void BuildControls();
    void ConnectHandlers();
    void OpenAddress(const char* address);

    QStringList extraVolumes_;
    brevinor::ui::ResultModel* model_ = nullptr;
    // The collation of the locale the last sort used, made again when the locale changes.
    mutable std::unique_ptr<brevinor::ui::LocaleCollation> collation_;
    mutable QString collationLocale_;
    // The window's loop that runs while a scan does.
    QEventLoop* scanLoop_ = nullptr;
    brevinor::ui::MessageBoxService* boxes_ = nullptr;
    std::unique_ptr<brevinor::ui::QtMessageBoxService> realBoxes_;
};
