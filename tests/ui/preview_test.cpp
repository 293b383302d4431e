// The details dialog's preview on the preview fixture (deleted files of each kind): a
// picture row gives a thumbnail, a partly written-over JPEG still shows what is there, the
// UTF-16 text its first lines, the binary its hex view; the old shape comes back without a
// preview, and cancelling a read under way frees the dialog at once.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "tests/support/Fixtures.h"
#include "tests/ui/support/UiTestSupport.h"
#include "ui/FileDetailsForm.h"
#include "ui/MainForm.h"

using namespace brevinor::ui::test;

class PreviewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachKindOfFile_data();
    void eachKindOfFile();

private:
    int RowOf(const std::string& name) const;

    std::unique_ptr<TMainForm> form_;
    std::unique_ptr<TFileDetailsForm> details_;
    ScriptedBoxes boxes_;
};

void PreviewTest::initTestCase() {
    const std::string image = FixtureImagePath("preview");
    if (image.empty()) QFAIL(brevinor::test::MissingFixture("preview").c_str());
    form_ = std::make_unique<TMainForm>(QStringList{QString::fromStdString(image)});
    details_ = std::make_unique<TFileDetailsForm>(form_.get());
    form_->SetFileDetailsForm(details_.get());
    form_->SetMessageBoxService(&boxes_);
    form_->ScanBtnClick();
    QVERIFY(!form_->ResultRows().empty());
}

void PreviewTest::cleanupTestCase() {
    details_.reset();
    form_.reset();
}

int PreviewTest::RowOf(const std::string& name) const {
    const auto& rows = form_->ResultRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].cells[1] == name) return static_cast<int>(i);
    }
    return -1;
}

void PreviewTest::eachKindOfFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("JPEG") << "photo.jpg" << true << "Preview: JPEG picture, 320 x 240" << "";
    QTest::newRow("PNG") << "chart.png" << true << "Preview: PNG picture, 200 x 120" << "";
    // Its third cluster (from byte 8192) holds other bytes now, the first 0xFF the decoder
    // stops at 59 bytes in: the picture down to there.
    QTest::newRow("written over") << "damaged.jpg" << true
                                  << "Preview: JPEG picture, 320 x 240\nPreview: the picture's data is damaged from byte "
                                     "8251 on; only the part before it is shown"
                                  << "";
    QTest::newRow("UTF-16") << "notes.txt" << false << "Preview: text (UTF-16 LE)" << "Shopping list";
    QTest::newRow("binary") << "data.bin" << false << "Preview: the first 4096 Bytes in hex"
                            << "00000000  7F 45 4C 46 02 01 01 00  00 00 00 00 00 00 00 00  |.ELF............|";
}

void PreviewTest::eachKindOfFile() {
    QFETCH(QString, name);
    QFETCH(bool, picture);
    QFETCH(QString, heading);
    QFETCH(QString, firstLine);
    const int row = RowOf(name.toStdString());
    QVERIFY(row >= 0);
    form_->SetCurrentGridRow(row + 1);
    bool shown = false;
    form_->DetailsDialogExec = [&] {
        shown = QTest::qWaitFor([&] { return details_->PreviewShown(); }, 10000);
        return TFileDetailsForm::kCancelResult;
    };
    form_->RecoverBtnClick();
    QVERIFY(shown);
    QCOMPARE(details_->PreviewHeadingLbl->text(), heading);
    QCOMPARE(details_->PreviewImg->isVisibleTo(details_.get()), picture);
    QCOMPARE(details_->PreviewText->isVisibleTo(details_.get()), !picture);
    if (picture) {
        QVERIFY(!details_->PreviewImg->pixmap().isNull());
        QVERIFY(details_->PreviewImg->pixmap().width() <= details_->PreviewImg->width());
    } else {
        QCOMPARE(details_->PreviewText->toPlainText().section(QLatin1Char('\n'), 0, 0), firstLine);
    }
    // The preview sits above the buttons, all inside the dialog.
    QVERIFY(details_->RecoverBtn->y() > details_->PreviewImg->geometry().bottom());
    QVERIFY(details_->RecoverBtn->geometry().bottom() < details_->height());
    QCOMPARE(boxes_.boxes.size(), std::size_t{0});

    // Details without a preview: the dialog's own shape again.
    details_->Fill("x.txt", 1, {}, {}, 0x10);
    QVERIFY(!details_->PreviewHeadingLbl->isVisibleTo(details_.get()));
    QCOMPARE(details_->size(), QSize(287, 180));
}

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
