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
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QAbstractFileIconProvider;
class QLabel;
class QPushButton;

namespace brevinor {
struct LocalDateTime;
namespace app {
struct FileDetails;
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

public slots:
    // Esc, "Cancel" and the close box all end the dialog with kCancelResult.
    void reject() override;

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
    int clientHeight_;
    static QIcon GetIconIndex(const QString& extension, QString& typeName, const QAbstractFileIconProvider& provider);

    std::unique_ptr<QAbstractFileIconProvider> SysIco;
};
