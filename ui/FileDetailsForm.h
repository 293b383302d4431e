// The file details dialog: what a recovery has found about one deleted file (its name,
// the desktop's type name and icon for its extension, the size of the recovered data, its
// two dates and where its MFT record lies), shown modally before anything is written.
//
// One instance is created at start-up and reused: every Fill overwrites all texts, the
// type name and the icon. exec() returns 1 for "Recover" and 2 for "Cancel", Esc or the
// close box. The client area is 287 x 180 pixels, not resizable; it is only made wider
// (up to 640) when a text would otherwise be cut off. A name or folder too long even for
// that is elided in the middle, with the whole text as the label's hint.
//
// The texts are the window's shared ones (app/FileDetailsText.h). A file's folder and
// condition, when the details have them, are two lines added under the record location,
// the dialog made taller to hold them; a Fill without them takes them away again.
//
// Details that come with a preview source make the dialog wider and taller, with a preview
// of the file under the lines: a thumbnail of a picture, the first lines of a text, or the
// hex view of the first bytes (app/FilePreview.h). It is read and decoded on a thread of
// its own while the dialog shows; StopPreview (the dialog closing, the next Fill) stops it
// and waits for it, so the volume is free again when it returns.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <QImage>

#include <memory>
#include <string>
#include <thread>

class QAbstractFileIconProvider;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace brevinor {
struct LocalDateTime;
namespace app {
struct FileDetails;
struct FilePreview;
}
}  // namespace brevinor

class TFileDetailsForm : public QDialog {
    Q_OBJECT
public:
    // The modal results of the two buttons.
    static constexpr int kRecoverResult = 1;
    static constexpr int kCancelResult = 2;

    explicit TFileDetailsForm(QWidget* parent = nullptr);
    ~TFileDetailsForm() override;

    // Fills the labels and the icon from a recovery's findings, with the added lines when
    // the details have a folder or condition line.
    void Fill(const brevinor::app::FileDetails& details);
    // The same without the added lines. nameUtf8 is the file name.
    void Fill(const std::string& nameUtf8, std::uint64_t size, const brevinor::LocalDateTime& created,
              const brevinor::LocalDateTime& changed, std::uint64_t location);

    // Icon and type name for an extension ("." is put in front when missing), looked up by
    // the extension alone in the desktop's MIME database and icon theme. Never gives a null
    // icon or an empty type name: an extension the desktop does not know gets the generic
    // file icon and the type name app::UnknownTypeName gives.
    static QIcon GetIconIndex(const QString& extension, QString& typeName);

    // The controls, in the order of the form's design. The dialog owns them.
    QPushButton* CancelBtn = nullptr;
    QPushButton* RecoverBtn = nullptr;
    QLabel* IconImg = nullptr;
    QLabel* FileNameLbl = nullptr;
    QLabel* CreationTimeLbl = nullptr;
    QLabel* ChangeTimeLbl = nullptr;
    QLabel* SizeLbl = nullptr;
    QLabel* RecordLocationLbl = nullptr;
    QLabel* FileTypeLbl = nullptr;
    QLabel* FolderLbl = nullptr;
    QLabel* ConditionLbl = nullptr;
    // The preview: its heading (what is shown, and what could not be read), and the
    // picture or the text and hex box under it.
    QLabel* PreviewHeadingLbl = nullptr;
    QLabel* PreviewImg = nullptr;
    QPlainTextEdit* PreviewText = nullptr;

    // Stops the preview's read and waits for it; nothing when none runs.
    void StopPreview();
    // Whether the preview's read has ended and what it found is shown.
    bool PreviewShown() const { return previewShown_; }

public slots:
    // Esc, "Cancel" and the close box all end the dialog with kCancelResult.
    void reject() override;
    // Ending the dialog stops the preview's read first.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One-time setup when the form is made: the icon provider the dialog keeps for its
    // icon look-ups, and a first touch of the MIME database so the first recovery does not
    // wait for it to load.
    void FormCreate();
    void SetLabelText(QLabel* label, const QString& text);
    // The text whole when it fits within the widest dialog, else elided in the middle; the
    // whole text is the label's hint either way.
    void SetElidedLabelText(QLabel* label, const QString& text);
    // The buttons' place and the dialog's height: the design's, or lower and taller with
    // the two added lines.
    void PlaceButtons(bool withAddedLines);
    // The design width, or wider when a label would reach past the right edge.
    void FitWidth();
    void StartPreview(const brevinor::app::FileDetails& details);
    void ShowPreview(const brevinor::app::FilePreview& preview, const QImage& picture);
    void SetPreviewShape(bool withPreview);
    int clientHeight_;
    bool withPreview_ = false;
    bool previewShown_ = false;
    // Each Fill's read has its number; what an earlier one finds is dropped.
    unsigned previewGeneration_ = 0;
    std::jthread previewReader_;
    static QIcon GetIconIndex(const QString& extension, QString& typeName, const QAbstractFileIconProvider& provider);

    std::unique_ptr<QAbstractFileIconProvider> SysIco;
};
