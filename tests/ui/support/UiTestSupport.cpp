/*
 * Converts packed log colours to QColor, and reads the event log's text blocks back as a prefix
 * and a message with one colour for each part. It also finds fixture images, copies files into a
 * folder and reads files as bytes.
 */
#include "tests/ui/support/UiTestSupport.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/Fixtures.h"
#include "ui/MainForm.h"

namespace brevinor::ui::test {

QColor ColourOf(LogColour colour) {
    // Red is the low byte, green the next and blue the third: 0x336699 gives red 0x99, green 0x66,
    // blue 0x33.
    const auto value = static_cast<std::uint32_t>(colour);
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

std::vector<ShownLogLine> ReadLog(const QPlainTextEdit* log) {
    // The window fills its hidden log pane when it is read.
    if (auto* form = qobject_cast<TMainForm*>(log->window())) form->FlushLog();
    std::vector<ShownLogLine> lines;
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        ShownLogLine line;
        const qsizetype separator = text.indexOf(QStringLiteral(" | "));
        // The prefix includes the " | " separator: "12:00 | Done" gives the prefix "12:00 | " of
        // length 8. With no separator the prefix is empty and the whole line is the message.
        const qsizetype prefixLength = separator < 0 ? 0 : separator + 3;
        line.prefix = text.left(prefixLength);
        line.message = text.mid(prefixLength);
        bool prefixSeen = false;
        bool messageSeen = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QColor colour = fragment.charFormat().foreground().color();
            // Fragment positions are document-wide, so they are made relative to the block to
            // compare with prefixLength.
            const qsizetype start = fragment.position() - block.position();
            const qsizetype end = start + fragment.length();
            // A fragment may hold both parts only if they share a colour.
            if (start < prefixLength) {
                // Once a part has seen two colours it stays invalid, because later colours never
                // match the invalid one.
                if (prefixSeen && line.prefixColour != colour) line.prefixColour = QColor();
                else if (!prefixSeen) line.prefixColour = colour;
                prefixSeen = true;
            }
            if (end > prefixLength) {
                if (messageSeen && line.messageColour != colour) line.messageColour = QColor();
                else if (!messageSeen) line.messageColour = colour;
                messageSeen = true;
            }
        }
        lines.push_back(line);
    }
    // An empty document still has one empty block, which is reported as no lines.
    if (lines.size() == 1 && lines.front().prefix.isEmpty() && lines.front().message.isEmpty()) lines.clear();
    return lines;
}

std::string FixtureImagePath(const std::string& name) {
    const std::string path = brevinor::test::FixtureImage(name);
    return std::filesystem::exists(path) ? path : std::string();
}

std::string CopyToTemp(const std::string& path, const std::string& tempDir) {
    // The copy keeps the source's file name, and overwrite_existing replaces an earlier copy.
    const std::string target = tempDir + "/" + std::filesystem::path(path).filename().string();
    std::filesystem::copy_file(path, target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file unformatted; a file that cannot be opened yields an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace brevinor::ui::test
