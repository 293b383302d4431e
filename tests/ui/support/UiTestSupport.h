// Helpers for the desktop program's tests: a scripted message box service, a reader
// for the event log's document, and the fixture image.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <deque>
#include <string>
#include <vector>

#include "common/Reporter.h"
#include "ui/MessageBoxService.h"

class QPlainTextEdit;

namespace brevinor::ui::test {

struct RecordedBox {
    BoxKind kind;
    QString caption;
    QString text;
};

// Records every box and answers the Yes/No questions from a script (Yes when it runs out).
class ScriptedBoxes final : public MessageBoxService {
public:
    void Show(QWidget*, BoxKind kind, const QString& caption, const QString& text) override {
        boxes.push_back({kind, caption, text});
    }
    bool AskYesNo(QWidget*, const QString& caption, const QString& text) override {
        questions.push_back({BoxKind::Warning, caption, text});
        if (answers.empty()) return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<RecordedBox> boxes;
    std::vector<RecordedBox> questions;
    std::deque<bool> answers;
};

// One line of the log as the document shows it: the prefix and its colour, the message
// and its colour (an invalid colour when a part holds several colours).
struct ShownLogLine {
    QString prefix;
    QString message;
    QColor prefixColour;
    QColor messageColour;
};
std::vector<ShownLogLine> ReadLog(const QPlainTextEdit* log);

QColor ColourOf(LogColour colour);

// The path of the fixture image NAME (empty when it has not been unpacked).
std::string FixtureImagePath(const std::string& name);

// A fresh copy of a file in a new temporary folder.
std::string CopyToTemp(const std::string& path, const std::string& tempDir);

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

}  // namespace brevinor::ui::test
