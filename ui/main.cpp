// brevinor [VOLUME...]: the desktop program. Images or devices named on the command line
// are offered in the drive list after the fixed drives.
#include <QApplication>
#include <QStringList>

#include "ui/FileDetailsForm.h"
#include "ui/MainForm.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(brevinor);
    QApplication::setApplicationName(QStringLiteral("Brevinor Data Recovery Scanner"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brevinor Data Recovery Scanner"));

    QStringList volumes = QApplication::arguments();
    volumes.removeFirst();

    TMainForm mainForm(volumes);
    TFileDetailsForm fileDetailsForm(&mainForm);
    mainForm.SetFileDetailsForm(&fileDetailsForm);
    mainForm.show();
    return QApplication::exec();
}
