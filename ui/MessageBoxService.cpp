#include "ui/MessageBoxService.h"

#include <QMessageBox>
#include <QPushButton>

namespace brevinor::ui {
namespace {

// CR LF and lone CR become the line breaks a Qt label understands.
QString DisplayText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // After every CR LF has become one LF, any lone CR left over becomes LF too; doing it in this
    // order keeps "a\r\nb" from turning into two breaks.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

int Run(QMessageBox& box) {
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.show();
    box.raise();
    box.activateWindow();
    return box.exec();
}

}  // namespace

void QtMessageBoxService::Show(QWidget* owner, BoxKind kind, const QString& caption, const QString& text) {
    const QMessageBox::Icon icon = kind == BoxKind::Error     ? QMessageBox::Critical
                                   : kind == BoxKind::Warning ? QMessageBox::Warning
                                                              : QMessageBox::Information;
    QMessageBox box(icon, caption, DisplayText(text), QMessageBox::Ok, owner);
    Run(box);
}

bool QtMessageBoxService::AskYesNo(QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, DisplayText(text), QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::Yes);
    // Any result other than No counts as Yes, so only the No button gives false.
    return Run(box) != QMessageBox::No;
}

}  // namespace brevinor::ui
