// Shows the main window on the display it is given (a virtual X server under
// tools/screenshot.sh) with the volume named on the command line, and takes screenshots
// of the whole screen with ImageMagick's import:
//   1-startup            the window as it starts with the volume named (it is selected)
//   2-drive-list         the drive list open, each entry's short text in full
//   3-during-scan        the scan at its first repaint point
//   4-after-scan         the rows, partly overwritten ones maroon and overwritten ones gray
//   5-row-hint           a row's hint: its folder and condition
//   6-file-details       the details dialog of a file in a folder, with its condition
//   7-overwritten-saved  the warning after saving an overwritten file
//   8-several-files      the summary box after recovering several selected rows
//   9-last-row           a list of 100,000 rows scrolled to its end: the last row current,
//                        above the Recover button
//   10-preview-picture   with PREVIEW_VOLUME (the preview fixture): the details dialog of
//   11-preview-damaged   a picture, of a partly written-over JPEG, of a UTF-16 text and of
//   12-preview-text      a binary file, each with its preview
//   13-preview-hex
//   14-recovery-progress with LARGE_VOLUME in the environment (a volume of 10,000 or more
//   15-recovery-stopped  deleted files, bench/make-large-image.sh): the recovery of 10,000
//                        selected rows while it runs (the drive panel's work line, the
//                        button that stops it), then the summary once it was stopped
// The files are saved under OUTPUT_DIR/recovered.
//   ui_screenshot_tool VOLUME OUTPUT_DIR [PREVIEW_VOLUME]
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "ui/FileDetailsForm.h"
#include "ui/MainForm.h"
#include "ui/ResultModel.h"

namespace {

QString outputDir;

void Shoot(const QString& name) {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(60);
    }
    const QString path = outputDir + "/" + name + ".png";
    const int status = QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    std::printf("%s %s\n", status == 0 ? "wrote" : "FAILED", qPrintable(path));
}

// Shows each box without waiting for an answer: a screenshot of it when it is named,
// then it is closed.
class ShotBoxes final : public brevinor::ui::MessageBoxService {
public:
    void Show(QWidget* owner, brevinor::BoxKind kind, const QString& caption, const QString& text) override {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
        if (nextShot.isEmpty()) return;
        const QMessageBox::Icon icon = kind == brevinor::BoxKind::Error     ? QMessageBox::Critical
                                       : kind == brevinor::BoxKind::Warning ? QMessageBox::Warning
                                                                            : QMessageBox::Information;
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QMessageBox box(icon, caption, shown, QMessageBox::Ok, owner);
        box.show();
        Shoot(nextShot);
        nextShot.clear();
        box.close();
    }
    bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
    QString nextShot;  // the name of the next box's screenshot; empty: not shown
};

// Takes the "during" screenshot at the scan's first repaint point.
class ShotForm final : public TMainForm {
public:
    using TMainForm::TMainForm;
    void Pump() override {
        TMainForm::Pump();
        if (!shotDuring_ && !LogLbl->text().isEmpty()) {
            shotDuring_ = true;
            Shoot(QStringLiteral("3-during-scan"));
        }
    }

private:
    bool shotDuring_ = false;
};

// The first row that passes test.
int FirstRowWhere(const TMainForm& form, const std::function<bool(int)>& test) {
    for (int row = 0; row < form.Model()->rowCount(); ++row) {
        if (test(row)) return row;
    }
    return -1;
}

// Shows form with its boxes and details dialog; false when it did not come on screen.
bool ShowWired(TMainForm& form, ShotBoxes& boxes, TFileDetailsForm& details) {
    form.SetMessageBoxService(&boxes);
    form.SetFileDetailsForm(&details);
    form.show();
    return QTest::qWaitForWindowExposed(&form);
}

// The details dialog of each kind of file on the preview fixture, once its preview shows.
void ShootPreviews(const QString& volume) {
    TMainForm form(QStringList{volume});
    ShotBoxes boxes;
    TFileDetailsForm details(&form);
    if (!ShowWired(form, boxes, details)) return;
    form.ScanBtnClick();
    const std::pair<const char*, const char*> shots[] = {{"photo.jpg", "10-preview-picture"},
                                                         {"damaged.jpg", "11-preview-damaged"},
                                                         {"notes.txt", "12-preview-text"},
                                                         {"data.bin", "13-preview-hex"}};
    for (const auto& [name, shot] : shots) {
        const int row = FirstRowWhere(form, [&](int r) { return form.Rows().Name(static_cast<std::size_t>(r)) == name; });
        if (row < 0) {
            std::fprintf(stderr, "no %s on %s\n", name, qPrintable(volume));
            continue;
        }
        const QString shotName = QString::fromLatin1(shot);
        form.DetailsDialogExec = [&details, shotName] {
            details.show();
            if (!QTest::qWaitFor([&] { return details.PreviewShown(); }, 10000)) {
                std::fprintf(stderr, "the preview of %s did not show in time\n", qPrintable(shotName));
            }
            Shoot(shotName);
            details.hide();
            return TFileDetailsForm::kCancelResult;
        };
        form.SetCurrentGridRow(row + 1);
        form.RecoverBtnClick();
    }
}

// The recovery of the first 10,000 rows of volume into folder: shot while it runs (once
// the work line has passed the first files), then stopped with the button, and the
// summary box shot.
void ShootLargeRecovery(const QString& volume, const QString& folder) {
    TMainForm form(QStringList{volume});
    ShotBoxes boxes;
    TFileDetailsForm details(&form);
    if (!ShowWired(form, boxes, details)) return;
    form.ScanBtnClick();
    const brevinor::ui::ResultModel* model = form.Model();
    const int rows = std::min(model->rowCount(), 10'000);
    if (rows < 10'000) std::fprintf(stderr, "only %d rows on %s\n", rows, qPrintable(volume));
    if (rows < 2) return;
    QTableView* grid = form.FoundFilesStringGrid;
    grid->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(rows - 1, model->columnCount() - 1)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    form.FolderDialogPrompt = [&] { return folder; };
    // Polled while the recovery's own loop runs: the shot as soon as some files are done,
    // taken at once (the recovery goes on meanwhile), then the stop.
    bool shot = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString work = form.Drive_UnreadableRecordsLbl->text();
        if (shot || !work.startsWith(QStringLiteral("File ")) || work.startsWith(QStringLiteral("File 1 of"))) return;
        shot = true;
        form.repaint();
        const QString path = outputDir + "/14-recovery-progress.png";
        const int status = QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
        std::printf("%s %s (%s)\n", status == 0 ? "wrote" : "FAILED", qPrintable(path), qPrintable(work));
        boxes.nextShot = QStringLiteral("15-recovery-stopped");
        form.RecoverBtnClick();
    });
    poll.start(5);
    form.RecoverBtnClick();
    poll.stop();
    if (!shot) std::fprintf(stderr, "the recovery ended before its progress could be shot\n");
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(brevinor);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: ui_screenshot_tool VOLUME OUTPUT_DIR [PREVIEW_VOLUME]\n");
        return 2;
    }
    const QString volume = QString::fromLocal8Bit(argv[1]);
    outputDir = QString::fromLocal8Bit(argv[2]);
    const QString recovered = outputDir + QStringLiteral("/recovered");
    QDir(recovered).removeRecursively();
    QDir().mkpath(recovered);

    ShotForm form(QStringList{volume});
    ShotBoxes boxes;
    TFileDetailsForm details(&form);
    if (!ShowWired(form, boxes, details)) return 1;
    Shoot(QStringLiteral("1-startup"));

    form.DriveComboBox->showPopup();
    Shoot(QStringLiteral("2-drive-list"));
    form.DriveComboBox->hidePopup();

    form.ScanBtnClick();
    Shoot(QStringLiteral("4-after-scan"));

    // The hint of the first row in a folder below the root, or else of the first row.
    const brevinor::ui::ResultModel* model = form.Model();
    int hinted = FirstRowWhere(form, [&](int row) {
        const brevinor::app::RowDetails details = form.Rows().Facts(static_cast<std::size_t>(row));
        return details.folderComplete && details.folder.size() > 1;
    });
    if (hinted < 0) hinted = 0;
    QTableView* grid = form.FoundFilesStringGrid;
    const QRect cell = grid->visualRect(model->index(hinted, 1));
    QToolTip::showText(grid->viewport()->mapToGlobal(cell.center()), model->data(model->index(hinted, 1), Qt::ToolTipRole).toString(),
                       grid->viewport());
    Shoot(QStringLiteral("5-row-hint"));
    QToolTip::hideText();

    // The details dialog of that row, then saved under the output folder.
    form.DetailsDialogExec = [&details] {
        details.show();
        Shoot(QStringLiteral("6-file-details"));
        details.hide();
        return TFileDetailsForm::kCancelResult;
    };
    form.SetCurrentGridRow(hinted + 1);
    form.RecoverBtnClick();

    // An overwritten file saved: the warning box.
    const int gray = FirstRowWhere(form, [&](int row) {
        return form.Rows().Condition(static_cast<std::size_t>(row)).state == brevinor::Condition::Overwritten;
    });
    if (gray >= 0) {
        form.DetailsDialogExec = [] { return TFileDetailsForm::kRecoverResult; };
        form.SaveDialogPrompt = [&](const QString& preset) { return recovered + "/" + preset; };
        form.SetCurrentGridRow(gray + 1);
        boxes.nextShot = QStringLiteral("7-overwritten-saved");
        form.RecoverBtnClick();
    }

    // Several rows at once: every row, into one folder.
    grid->selectAll();
    form.FolderDialogPrompt = [&] { return recovered + "/several"; };
    QDir().mkpath(recovered + "/several");
    boxes.nextShot = QStringLiteral("8-several-files");
    form.RecoverBtnClick();

    // A long list, its last row made current.
    std::vector<brevinor::FoundFile> more;
    for (int row = model->rowCount(); row < 100'000; ++row) {
        brevinor::FoundFile file;
        file.location = 0x40000000ULL + static_cast<std::uint64_t>(row) * 1024;
        file.name = "row " + std::to_string(row + 1) + ".txt";
        file.size = static_cast<std::uint64_t>(row);
        more.push_back(std::move(file));
    }
    form.AppendRows(more);
    form.SetCurrentGridRow(model->rowCount());
    Shoot(QStringLiteral("9-last-row"));
    if (argc == 4) ShootPreviews(QString::fromLocal8Bit(argv[3]));
    const QString large = qEnvironmentVariable("LARGE_VOLUME");
    if (!large.isEmpty()) ShootLargeRecovery(large, recovered + QStringLiteral("/large"));
    return 0;
}
