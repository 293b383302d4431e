/*
 * Checks that a Rich Text Format string starts with {\rtf1 and is one balanced group, then reads
 * it in a single pass over the bytes. Brace depth tracks groups, and the depths of the
 * colour-table and font-table groups decide where text is dropped. Colour-table entries are built
 * from \red, \green and \blue and closed by ';'. Text goes to addText, which merges it into runs
 * by the colour that \cf picks, and \par closes each paragraph. Any failure returns early with
 * error set and wellFormed left false.
 */
#include "tests/ui/support/RtfReader.h"

#include <cctype>

namespace brevinor::ui::test {

RtfDocument ReadRtf(const std::string& rtf) {
    RtfDocument doc;
    if (rtf.rfind("{\\rtf1", 0) != 0) {
        doc.error = "no {\\rtf1 header";
        return doc;
    }
    int depth = 0;
    int colourTableDepth = -1;
    int skipDepth = -1;  // inside the font table
    int currentColour = 0;
    int red = 0, green = 0, blue = 0;
    std::vector<RtfRun> paragraph;
    bool ended = false;
    auto addText = [&](const QString& text) {
        // Text inside the colour table or font table is not document text, so it is dropped.
        if (colourTableDepth >= 0 || skipDepth >= 0) return;
        // A \cf index outside the table gives an invalid QColor rather than failing.
        const QColor colour = currentColour >= 0 && static_cast<std::size_t>(currentColour) < doc.colourTable.size()
                                  ? doc.colourTable[static_cast<std::size_t>(currentColour)]
                                  : QColor();
        // Adjacent text of the same colour extends the last run, so a paragraph holds one run per
        // colour change.
        if (!paragraph.empty() && paragraph.back().colour == colour) paragraph.back().text += text;
        else paragraph.push_back({text, colour});
    };
    std::size_t i = 0;
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (ended) {
            if (!std::isspace(static_cast<unsigned char>(c))) {
                doc.error = "text after the document's end";
                return doc;
            }
            ++i;
            continue;
        }
        if (c == '{') {
            ++depth;
            ++i;
        } else if (c == '}') {
            // The table ends when the group that held \colortbl or \fonttbl closes, because that
            // group's depth was recorded before this decrement.
            if (depth == colourTableDepth) colourTableDepth = -1;
            if (depth == skipDepth) skipDepth = -1;
            --depth;
            ++i;
            // Closing the outermost group ends the document; after it only whitespace is accepted.
            if (depth == 0) ended = true;
            if (depth < 0) {
                doc.error = "unbalanced braces";
                return doc;
            }
        } else if (c == '\\') {
            ++i;
            if (i >= rtf.size()) break;
            if (!std::isalpha(static_cast<unsigned char>(rtf[i]))) {
                addText(QString(QChar(rtf[i])));
                ++i;
                continue;
            }
            std::string word;
            while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i]))) word += rtf[i++];
            std::string number;
            if (i < rtf.size() && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) {
                number += rtf[i++];
                while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i]))) number += rtf[i++];
            }
            // One space after a control word is its delimiter and is not text.
            if (i < rtf.size() && rtf[i] == ' ') ++i;
            const int value = number.empty() ? 0 : std::stoi(number);
            if (word == "colortbl") {
                colourTableDepth = depth;
            } else if (word == "fonttbl") {
                skipDepth = depth;
            } else if (colourTableDepth >= 0 && word == "red") {
                red = value;
            } else if (colourTableDepth >= 0 && word == "green") {
                green = value;
            } else if (colourTableDepth >= 0 && word == "blue") {
                blue = value;
            } else if (word == "cf") {
                currentColour = value;
            } else if (word == "par") {
                // Only \par closes a paragraph, so runs after the last \par are not added.
                doc.paragraphs.push_back(paragraph);
                paragraph.clear();
            } else if (word == "line") {
                addText(QString(QChar::LineSeparator));
            } else if (word == "tab") {
                addText(QStringLiteral("\t"));
            } else if (word == "u") {
                addText(QString(QChar(static_cast<char16_t>(static_cast<std::int16_t>(value)))));
                if (i < rtf.size() && rtf[i] == '?') ++i;  // the one fallback character
            }
        } else if (c == ';' && colourTableDepth >= 0) {
            // Each ';' closes one entry from the components seen since the last one:
            // "\red255\green0\blue0;" gives (255,0,0), and a bare ';' gives black.
            doc.colourTable.emplace_back(red, green, blue);
            red = green = blue = 0;
            ++i;
        } else if (c == '\r' || c == '\n') {
            ++i;
        } else {
            std::string text;
            while (i < rtf.size() && rtf[i] != '\\' && rtf[i] != '{' && rtf[i] != '}' && rtf[i] != '\r' &&
                   rtf[i] != '\n' && !(colourTableDepth >= 0 && rtf[i] == ';')) {
                text += rtf[i++];
            }
            // Plain bytes are taken as Latin-1, one character each.
            addText(QString::fromLatin1(text));
        }
    }
    if (!ended) {
        doc.error = "the document's group is not closed";
        return doc;
    }
    // Surrogate pairs were read as two units: QString keeps them as UTF-16, so nothing to join.
    doc.wellFormed = true;
    return doc;
}

}  // namespace brevinor::ui::test
