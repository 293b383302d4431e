// The RTF writer of LOG.RTF: escaping of the characters RTF gives a meaning to, text
// beyond ASCII, line breaks inside a message, and the colour of each part.
#include <QTest>

#include "tests/ui/support/RtfReader.h"
#include "tests/ui/support/UiTestSupport.h"
#include "app/RtfWriter.h"

using brevinor::LogColour;
using brevinor::app::RtfLogLine;
using namespace brevinor::ui::test;

// Each case writes a two-line log, reads it back with the test's RTF reader and checks the second
// paragraph's text and colours. The black first line makes the tested line a later paragraph.
class RtfWriterTest : public QObject {
    Q_OBJECT
private slots:
    void textSurvivesTheRoundTrip_data();
    void textSurvivesTheRoundTrip();
    void emptyLogIsAnEmptyDocument();
};

// The expected text differs from the message wherever the writer changes it: CRLF and LF each
// become U+2028 inside one paragraph, and \x01 is dropped while the tab stays. The literal is
// split after "\x01" so that "c" is not read as part of the hex escape.
void RtfWriterTest::textSurvivesTheRoundTrip_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("colour");
    QTest::newRow("plain") << "Drives List Updated" << "Drives List Updated" << int(LogColour::Green);
    QTest::newRow("braces and backslash") << "Drive C:\\ {x} \\par" << "Drive C:\\ {x} \\par" << int(LogColour::Red);
    QTest::newRow("latin-1") << QString::fromUtf8("Été 2010.txt") << QString::fromUtf8("Été 2010.txt")
                             << int(LogColour::Maroon);
    QTest::newRow("beyond the basic plane") << QString::fromUtf8("😀 smile 日本") << QString::fromUtf8("😀 smile 日本")
                                            << int(LogColour::Blue);
    QTest::newRow("line breaks") << "one\r\ntwo\nthree" << QStringLiteral("one\u2028two\u2028three") << int(LogColour::Gray);
    QTest::newRow("tab and controls") << QStringLiteral("a\tb\x01" "c") << "a\tbc" << int(LogColour::Black);
    QTest::newRow("empty") << "" << "" << int(LogColour::Green);
}

void RtfWriterTest::textSurvivesTheRoundTrip() {
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QFETCH(int, colour);
    const auto lineColour = static_cast<LogColour>(colour);
    const std::vector<RtfLogLine> lines = {{"12/16/26 10:00:00 | ", "first", LogColour::Black},
                                           {"12/16/26 10:00:01 | ", message.toStdString(), lineColour}};
    const RtfDocument doc = ReadRtf(brevinor::app::WriteRtf(lines));
    QVERIFY2(doc.wellFormed, doc.error.c_str());
    // Seven table entries, whatever the lines hold.
    QCOMPARE(doc.colourTable.size(), std::size_t{7});
    QCOMPARE(doc.paragraphs.size(), std::size_t{2});
    const auto& runs = doc.paragraphs[1];
    QString text;
    for (const auto& run : runs) text += run.text;
    QCOMPARE(text, QStringLiteral("12/16/26 10:00:01 | ") + expected);
    // The prefix run is black. The last run takes the line's colour, a check skipped for an empty
    // message, where no run holds message text.
    QCOMPARE(runs.front().colour, ColourOf(LogColour::Black));
    if (!expected.isEmpty()) QCOMPARE(runs.back().colour, ColourOf(lineColour));
}

void RtfWriterTest::emptyLogIsAnEmptyDocument() {
    // An empty vector must still give well-formed RTF, with no paragraph.
    const RtfDocument doc = ReadRtf(brevinor::app::WriteRtf({}));
    QVERIFY2(doc.wellFormed, doc.error.c_str());
    QVERIFY(doc.paragraphs.empty());
}

QTEST_MAIN(RtfWriterTest)
#include "rtf_writer_test.moc"
