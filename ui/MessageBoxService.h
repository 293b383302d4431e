// The one way the desktop program shows a message box: errors, warnings, information
// and the Yes/No question of debug mode. Every box is modal, on top and activated.
// Tests install a scripted service that records the boxes and gives the answers.
#pragma once

#include <QString>

#include "app/WindowReporter.h"

class QWidget;

namespace brevinor::ui {

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // A box with one OK button. The text keeps the program's CR LF line breaks.
    virtual void Show(QWidget* owner, BoxKind kind, const QString& caption, const QString& text) = 0;
    // A warning box with Yes (the default) and No; true for Yes.
    virtual bool AskYesNo(QWidget* owner, const QString& caption, const QString& text) = 0;
};

// The real boxes (QMessageBox).
class QtMessageBoxService final : public MessageBoxService {
public:
    void Show(QWidget* owner, BoxKind kind, const QString& caption, const QString& text) override;
    bool AskYesNo(QWidget* owner, const QString& caption, const QString& text) override;
};

}  // namespace brevinor::ui
