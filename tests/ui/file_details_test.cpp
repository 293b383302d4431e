// Tests of the file details dialog. Run with "--demo" the program instead shows the
// dialog filled with a sample file until it is closed (tools/screenshot-details.sh).
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>

#include "ui/FileDetailsForm.h"
#include "ui/PlainHint.h"
#include "volume/FileTime.h"

using brevinor::LocalDateTime;

namespace {

LocalDateTime At(int year, int month, int day, int hour, int minute, int second, int millisecond = 0) {
    return LocalDateTime{year, month, day, hour, minute, second, millisecond};
}

QImage IconImage(const QLabel* label) { return label->pixmap().toImage(); }

}  // namespace

Q_DECLARE_METATYPE(std::function<void(TFileDetailsForm&)>)

class FileDetailsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Dates are written in the C locale's short date and long time, so the texts
        // below are exact whatever locale the test is started in.
        std::setlocale(LC_TIME, "C");
    }

    void getIconIndex_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("sameAs");        // gives the same type name, "" when not checked
        QTest::addColumn<QString>("expectedType");  // "" when the desktop's own name is expected
        QTest::newRow("known, with dot") << ".txt" << "" << "";
        QTest::newRow("known, dot added") << "txt" << ".txt" << "";
        QTest::newRow("upper case") << ".TXT" << ".txt" << "";
        QTest::newRow("unknown") << ".qqqzz" << "qqqzz" << "QQQZZ File";
        QTest::newRow("fallback name's") << ".xxx" << "" << "";
        QTest::newRow("empty") << "" << "." << "File";
        QTest::newRow("bare dot") << "." << "" << "File";
    }
    void getIconIndex() {
        QFETCH(QString, extension);
        QFETCH(QString, sameAs);
        QFETCH(QString, expectedType);
        QString typeName;
        const QIcon icon = TFileDetailsForm::GetIconIndex(extension, typeName);
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.pixmap(32, 32).isNull());
        QVERIFY(!typeName.isEmpty());
        if (!expectedType.isEmpty()) QCOMPARE(typeName, expectedType);
        if (!sameAs.isEmpty()) {
            QString other;
            TFileDetailsForm::GetIconIndex(sameAs, other);
            QCOMPARE(typeName, other);
        }
    }

    void knownExtensionUsesTheDesktopsTypeName() {
        QString text, unknown;
        TFileDetailsForm::GetIconIndex(".txt", text);
        TFileDetailsForm::GetIconIndex(".qqqzz", unknown);
        QVERIFY(text != "TXT File");
        QVERIFY(text != unknown);
    }

    void fillWritesEveryText() {
        TFileDetailsForm form;
        form.Fill("report.txt", 0, At(2024, 1, 2, 0, 0, 0, 500), At(2024, 3, 15, 14, 5, 9), 0xC0012400);
        QCOMPARE(form.FileNameLbl->text(), QString("report.txt"));
        QCOMPARE(form.SizeLbl->text(), QString("0 Bytes"));
        // Midnight shows the date alone, whatever the milliseconds.
        QCOMPARE(form.CreationTimeLbl->text(), QString("Creation : 01/02/24"));
        QCOMPARE(form.ChangeTimeLbl->text(), QString("Last Change : 03/15/24 14:05:09"));
        QCOMPARE(form.RecordLocationLbl->text(), QString("MFT File Record Location on Hard Drive : $C0012400"));
        QString typeName;
        const QIcon icon = TFileDetailsForm::GetIconIndex(".txt", typeName);
        QCOMPARE(form.FileTypeLbl->text(), typeName);
        QCOMPARE(IconImage(form.IconImg), icon.pixmap(32, 32).toImage());

        form.Fill("big.bin", 18'446'744'073'709'551'615ULL, At(1601, 1, 1, 0, 0, 0), At(9999, 12, 31, 23, 59, 59), 0);
        QCOMPARE(form.SizeLbl->text(), QString("18446744073709551615 Bytes"));
        QCOMPARE(form.RecordLocationLbl->text(), QString("MFT File Record Location on Hard Drive : $00"));
    }

    void labelsSizeThemselvesToTheirText() {
        TFileDetailsForm form;
        form.Fill("a.txt", 1, At(2024, 1, 1, 0, 0, 0), At(2024, 1, 1, 0, 0, 0), 0x10);
        const int shortWidth = form.FileNameLbl->width();
        form.Fill("a considerably longer name.txt", 1, At(2024, 1, 1, 0, 0, 0), At(2024, 1, 1, 0, 0, 0), 0x10);
        QVERIFY(form.FileNameLbl->width() > shortWidth);
        for (const QLabel* label : {form.FileNameLbl, form.SizeLbl, form.CreationTimeLbl, form.ChangeTimeLbl,
                                    form.RecordLocationLbl, form.FileTypeLbl}) {
            QCOMPARE(label->size(), label->sizeHint());
        }
    }

    void nameIsShownAsPlainVisibleText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line feed") << QString("two\nlines.txt") << QString::fromUtf8("two\xE2\x90\x8Alines.txt");
        QTest::newRow("carriage return and tab")
            << QString("a\r\tb") << QString::fromUtf8("a\xE2\x90\x8D\xE2\x90\x89" "b");
        QTest::newRow("line separator") << QString::fromUtf8("a\xE2\x80\xA8" "b") << QString("a<U+2028>b");
        QTest::newRow("right-to-left override")
            << QString::fromUtf8("photo\xE2\x80\xAEgpj.exe") << QString("photo<U+202E>gpj.exe");
        QTest::newRow("markup stays text") << QString("<b>bold</b>.txt") << QString("<b>bold</b>.txt");
    }
    void nameIsShownAsPlainVisibleText() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        TFileDetailsForm form;
        form.Fill(name.toStdString(), 1, At(2024, 1, 1, 0, 0, 0), At(2024, 1, 1, 0, 0, 0), 0x10);
        QCOMPARE(form.FileNameLbl->text(), shown);
        QCOMPARE(form.FileNameLbl->textFormat(), Qt::PlainText);
    }

    void secondFillReplacesEverything() {
        TFileDetailsForm form;
        form.Fill("first long name of a text file.txt", 123456, At(2020, 5, 6, 7, 8, 9), At(2021, 6, 7, 8, 9, 10),
                  0xABCDEF00);
        const int firstWidth = form.FileNameLbl->width();
        form.Fill("UntitledFile.qqqzz", 7, At(2024, 1, 2, 0, 0, 0), At(2024, 1, 2, 0, 0, 0), 0x4000);

        QCOMPARE(form.FileNameLbl->text(), QString("UntitledFile.qqqzz"));
        QVERIFY(form.FileNameLbl->width() < firstWidth);
        QCOMPARE(form.SizeLbl->text(), QString("7 Bytes"));
        QCOMPARE(form.CreationTimeLbl->text(), QString("Creation : 01/02/24"));
        QCOMPARE(form.ChangeTimeLbl->text(), QString("Last Change : 01/02/24"));
        QCOMPARE(form.RecordLocationLbl->text(), QString("MFT File Record Location on Hard Drive : $4000"));
        QCOMPARE(form.FileTypeLbl->text(), QString("QQQZZ File"));
        QString typeName;
        const QIcon icon = TFileDetailsForm::GetIconIndex(".qqqzz", typeName);
        QCOMPARE(IconImage(form.IconImg), icon.pixmap(32, 32).toImage());
    }

    void longNameElidedInTheMiddle() {
        TFileDetailsForm form;
        const std::string name = std::string(120, 'a') + "-middle-" + std::string(123, 'z') + ".txt";
        QCOMPARE(name.size(), std::size_t{255});
        form.Fill(name, 1, At(2024, 1, 1, 0, 0, 0), At(2024, 1, 1, 0, 0, 0), 0x10);
        const QString shown = form.FileNameLbl->text();
        QVERIFY(shown.contains(QChar(0x2026)));  // the ellipsis
        QVERIFY(shown.startsWith("aaa"));
        QVERIFY(shown.endsWith("zzz.txt"));
        QCOMPARE(form.FileNameLbl->toolTip(), brevinor::ui::PlainHint(QString::fromStdString(name)));
        QVERIFY(form.FileNameLbl->geometry().right() < form.width());
        QVERIFY(form.width() <= 640);

        // A short name is shown whole, with itself as the hint.
        form.Fill("short.txt", 1, At(2024, 1, 1, 0, 0, 0), At(2024, 1, 1, 0, 0, 0), 0x10);
        QCOMPARE(form.FileNameLbl->text(), QStringLiteral("short.txt"));
        QCOMPARE(form.FileNameLbl->toolTip(), brevinor::ui::PlainHint(QStringLiteral("short.txt")));
    }

    void widensOnlyWhenATextWouldBeCut() {
        TFileDetailsForm form;
        form.Fill("a name long enough to reach well past the right edge of the dialog.txt", 1,
                  At(2024, 1, 1, 0, 0, 0), At(2024, 1, 1, 0, 0, 0), 0x7FFFFFFFFFFFFC00);
        QVERIFY(form.width() > 287);
        QCOMPARE(form.height(), 180);
        QCOMPARE(form.minimumSize(), form.maximumSize());
        for (const QLabel* label : form.findChildren<QLabel*>()) QVERIFY(label->geometry().right() < form.width());

        form.Fill("short.txt", 1, At(2024, 1, 1, 0, 0, 0), At(2024, 1, 1, 0, 0, 0), 0x10);
        QCOMPARE(form.size(), QSize(287, 180));
    }

    void formShape() {
        TFileDetailsForm form;
        QCOMPARE(form.windowTitle(), QString("File Details"));
        QCOMPARE(form.size(), QSize(287, 180));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(form.windowFlags().testFlag(Qt::Tool));
        QVERIFY(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.size(), QSize(287, 180));

        for (QPushButton* button : {form.CancelBtn, form.RecoverBtn}) {
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        QCOMPARE(form.CancelBtn->text(), QString("Cancel"));
        QCOMPARE(form.RecoverBtn->text(), QString("Recover"));
        QCOMPARE(form.CancelBtn->nextInFocusChain(), form.RecoverBtn);
    }

    void controlsAtTheirPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QSize>("size");  // empty when the control sizes itself
        QTest::newRow("IconImg") << "IconImg" << QPoint(24, 16) << QSize(32, 32);
        QTest::newRow("FileNameLbl") << "FileNameLbl" << QPoint(72, 8) << QSize();
        QTest::newRow("FileTypeLbl") << "FileTypeLbl" << QPoint(80, 24) << QSize();
        QTest::newRow("SizeLbl") << "SizeLbl" << QPoint(72, 40) << QSize();
        QTest::newRow("CreationTimeLbl") << "CreationTimeLbl" << QPoint(72, 56) << QSize();
        QTest::newRow("ChangeTimeLbl") << "ChangeTimeLbl" << QPoint(72, 72) << QSize();
        QTest::newRow("RecordLocationLbl") << "RecordLocationLbl" << QPoint(8, 104) << QSize();
        QTest::newRow("CancelBtn") << "CancelBtn" << QPoint(56, 136) << QSize(75, 25);
        QTest::newRow("RecoverBtn") << "RecoverBtn" << QPoint(168, 136) << QSize(75, 25);
    }
    void controlsAtTheirPlaces() {
        QFETCH(QString, name);
        QFETCH(QPoint, position);
        QFETCH(QSize, size);
        TFileDetailsForm form;
        form.Fill("sample.txt", 1, At(2024, 1, 1, 0, 0, 0), At(2024, 1, 1, 0, 0, 0), 0x10);
        const QWidget* control = form.findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->pos(), position);
        if (size.isValid()) QCOMPARE(control->size(), size);
    }

    void nameLabelIsBoldRedTypeLabelSmallGray() {
        TFileDetailsForm form;
        QVERIFY(form.FileNameLbl->font().bold());
        // The colour of the role the label is drawn with, not merely one set in its palette.
        const auto drawnColour = [](const QLabel* label) { return label->palette().color(label->foregroundRole()); };
        QCOMPARE(drawnColour(form.FileNameLbl), QColor(255, 0, 0));
        QCOMPARE(drawnColour(form.FileTypeLbl), QColor(128, 128, 128));
        QCOMPARE(drawnColour(form.SizeLbl), form.palette().color(QPalette::WindowText));
        QVERIFY(form.FileTypeLbl->font().pixelSize() < form.SizeLbl->font().pixelSize());
    }

    void focusStartsOnCancelEachTime() {
        TFileDetailsForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTRY_COMPARE(QApplication::focusWidget(), form.CancelBtn);
        form.RecoverBtn->setFocus();
        QCOMPARE(QApplication::focusWidget(), form.RecoverBtn);
        form.hide();
        form.show();
        // The window's own focus child: the offscreen platform does not activate a window
        // again after it was hidden.
        QCOMPARE(form.focusWidget(), form.CancelBtn);
    }

    void modalResult_data() {
        using Action = std::function<void(TFileDetailsForm&)>;
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("Recover") << Action([](TFileDetailsForm& f) { QTest::mouseClick(f.RecoverBtn, Qt::LeftButton); })
                                 << 1;
        QTest::newRow("Cancel") << Action([](TFileDetailsForm& f) { QTest::mouseClick(f.CancelBtn, Qt::LeftButton); })
                                << 2;
        QTest::newRow("Esc") << Action([](TFileDetailsForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }) << 2;
        QTest::newRow("close box") << Action([](TFileDetailsForm& f) { f.close(); }) << 2;
        QTest::newRow("Space on the focused Cancel")
            << Action([](TFileDetailsForm& f) { QTest::keyClick(f.focusWidget(), Qt::Key_Space); }) << 2;
    }
    void modalResult() {
        using Action = std::function<void(TFileDetailsForm&)>;
        QFETCH(Action, action);
        QFETCH(int, result);
        TFileDetailsForm form;
        form.Fill("sample.txt", 1, At(2024, 1, 1, 0, 0, 0), At(2024, 1, 1, 0, 0, 0), 0x10);
        QTimer::singleShot(0, &form, [&form, action] {
            if (QTest::qWaitForWindowActive(&form)) action(form);
        });
        // Ends a dialog that the action failed to close, so a fault fails instead of hanging.
        QTimer::singleShot(10000, &form, [&form] { form.done(-1); });
        QCOMPARE(form.exec(), result);
        // The dialog is reusable: a second showing gives its own result.
        QTimer::singleShot(0, &form, [&form] {
            if (QTest::qWaitForWindowActive(&form)) QTest::mouseClick(form.RecoverBtn, Qt::LeftButton);
        });
        QCOMPARE(form.exec(), 1);
    }
};

namespace {

// Shows the dialog as a recovery would, prints "ready" once it is on screen, and runs
// until it is closed.
int RunDemo() {
    TFileDetailsForm form;
    form.Fill("Quarterly report 2024.pdf", 184320, At(2024, 3, 15, 14, 32, 7), At(2024, 4, 2, 0, 0, 0), 0xC0012400);
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    if (!QTest::qWaitForWindowActive(&form)) std::fprintf(stderr, "The dialog did not become the active window.\n");
    QTest::qWait(200);
    std::printf("ready\n");
    std::fflush(stdout);
    return form.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--demo") == 0) return RunDemo();
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_DISABLE_KEYPAD_NAVIGATION
    FileDetailsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "file_details_test.moc"
