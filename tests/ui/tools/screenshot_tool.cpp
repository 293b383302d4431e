// Shows the main window on the display it is given (a virtual X server under
// tools/screenshot.sh), scans the volume named on the command line and takes screenshots
// of the whole screen with ImageMagick's import: before the scan, while it runs (the
// grid hidden behind its "Scanning for Deleted Files..." field), after it, and of the
// file details dialog for the first listed file.
//   ui_screenshot_tool VOLUME OUTPUT_DIR
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <cstdio>

#include "ui/FileDetailsForm.h"
#include "ui/MainForm.h"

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

class NoBoxes final : public brevinor::ui::MessageBoxService {
public:
    void Show(QWidget*, brevinor::BoxKind, const QString& caption, const QString& text) override {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
    }
    bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
};

// Takes the "during" screenshot at the scan's first repaint point.
class ShotForm final : public TMainForm {
public:
    using TMainForm::TMainForm;
    void Pump() override {
        TMainForm::Pump();
        if (!shotDuring_ && !LogLbl->text().isEmpty()) {
            shotDuring_ = true;
            Shoot(QStringLiteral("2-during-scan"));
        }
    }

private:
    bool shotDuring_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(brevinor);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ui_screenshot_tool VOLUME OUTPUT_DIR\n");
        return 2;
    }
    const QString volume = QString::fromLocal8Bit(argv[1]);
    outputDir = QString::fromLocal8Bit(argv[2]);

    ShotForm form(QStringList{volume});
    NoBoxes boxes;
    form.SetMessageBoxService(&boxes);
    TFileDetailsForm details(&form);
    form.SetFileDetailsForm(&details);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    form.DriveComboBox->setCurrentIndex(form.DriveComboBox->findData(volume));
    form.DriveComboBoxChange();
    Shoot(QStringLiteral("1-before-scan"));

    form.ScanBtnClick();
    Shoot(QStringLiteral("3-after-scan"));

    // The details dialog of the first row, shown without waiting for an answer.
    form.DetailsDialogExec = [&details] {
        details.show();
        Shoot(QStringLiteral("4-file-details"));
        details.hide();
        return TFileDetailsForm::kCancelResult;
    };
    form.SetCurrentGridRow(1);
    form.RecoverBtnClick();
    return 0;
}
