// A minimal Rich Text Format reader for the tests: checks that a document is one
// balanced group starting with \rtf1, reads its colour table and gives the text of
// each paragraph as runs of one colour.
#pragma once

#include <QColor>
#include <QString>

#include <string>
#include <vector>

namespace brevinor::ui::test {

struct RtfRun {
    QString text;
    QColor colour;
};

struct RtfDocument {
    bool wellFormed = false;
    std::string error;
    std::vector<QColor> colourTable;               // index 0 is the "auto" entry
    std::vector<std::vector<RtfRun>> paragraphs;  // runs of one colour each
};

RtfDocument ReadRtf(const std::string& rtf);

}  // namespace brevinor::ui::test
