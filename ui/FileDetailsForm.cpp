#include "ui/FileDetailsForm.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <utility>

#include "app/FileDetailsLayout.h"
#include "app/FileDetailsText.h"
#include "app/FilePreview.h"
#include "app/MainView.h"
#include "app/VisibleText.h"
#include "ui/PlainHint.h"

namespace {

using namespace brevinor::app::details;
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kGray(0x80, 0x80, 0x80);

// Tahoma where it is installed, else a sans-serif of similar shape and width.
QString FormFontFamily() {
    const QStringList families = QFontDatabase::families();
    for (const char* wanted : {"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans", "Liberation Sans"}) {
        if (families.contains(QString::fromLatin1(wanted), Qt::CaseInsensitive)) return QString::fromLatin1(wanted);
    }
    return QFont().defaultFamily();
}

QFont MakeFont(const QString& family, int pixels, bool bold) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The last resort when neither the icon theme nor the style has a file icon: a plain
// page with a folded corner, drawn here.
QIcon DrawnFileIcon() {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.setBrush(Qt::white);
    const QPolygon page({QPoint(6, 2), QPoint(20, 2), QPoint(26, 8), QPoint(26, 29), QPoint(6, 29)});
    painter.drawPolygon(page);
    painter.drawPolyline(QPolygon({QPoint(20, 2), QPoint(20, 8), QPoint(26, 8)}));
    painter.end();
    return QIcon(pixmap);
}

// Without a desktop session (a bare X server, a window manager alone) the only icon theme
// is the "hicolor" base, which has no file type icons. Then an installed full theme
// becomes the fallback, which is looked in only for icons the current theme lacks; a theme
// that the desktop chose is left as it is. Done once, on the user-interface thread.
void EnsureIconThemeFallback() {
    static bool done = false;
    if (done) return;
    done = true;
    const auto isBase = [](const QString& theme) { return theme.isEmpty() || theme == QLatin1String("hicolor"); };
    if (!isBase(QIcon::themeName()) || !isBase(QIcon::fallbackThemeName())) return;
    for (const char* theme : {"Adwaita", "breeze", "oxygen", "gnome"}) {
        for (const QString& root : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(theme) + QLatin1String("/index.theme"))) {
                QIcon::setFallbackThemeName(QString::fromLatin1(theme));
                return;
            }
        }
    }
}

QIcon GenericFileIcon(const QAbstractFileIconProvider& provider) {
    QIcon icon = QIcon::fromTheme(QStringLiteral("application-x-generic"));
    if (icon.isNull()) icon = provider.icon(QAbstractFileIconProvider::File);
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    if (icon.isNull()) icon = DrawnFileIcon();
    return icon;
}

QImage DecodeOnce(brevinor::app::FilePreview& preview, const QSize& size, QString& error) {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(preview.bytes.data()),
                                              static_cast<qsizetype>(preview.bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        error = QStringLiteral("this window cannot read %1 pictures, or its start is damaged")
                    .arg(FromUtf8(brevinor::app::PictureFormatName(preview.picture)));
        return {};
    }
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > size.width() || full.height() > size.height())) {
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        error = reader.errorString();
        return {};
    }
    if (image.width() > size.width() || image.height() > size.height()) {
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const QSize shownSize = full.isValid() ? full : image.size();
    brevinor::app::NotePictureSize(preview, shownSize.width(), shownSize.height());
    return image;
}

// The picture's thumbnail, decoded from the bytes read and made to fit size; a JPEG the
// decoder stops in is tried again cut where its damage starts, and a picture that still
// does not decode becomes the hex view of its bytes, saying why.
QImage DecodeThumbnail(brevinor::app::FilePreview& preview, const QSize& size) {
    QString error;
    QImage image = DecodeOnce(preview, size, error);
    if (image.isNull() && brevinor::app::CutPictureAtDamage(preview)) image = DecodeOnce(preview, size, error);
    if (image.isNull()) brevinor::app::ShowPictureAsHex(preview, error.toStdString());
    return image;
}

}  // namespace

TFileDetailsForm::TFileDetailsForm(QWidget* parent) : QDialog(parent), clientHeight_(kDesignHeight) {
    setObjectName(QStringLiteral("FileDetailsForm"));
    setWindowTitle(FromUtf8(brevinor::app::kFileDetailsCaption));
    // A tool window: small caption bar with only a close box, not resizable.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kDesignHeight);
    setSizeGripEnabled(false);
    // The form's design position is the screen's top-left corner.
    move(0, 0);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    const QString family = FormFontFamily();
    setFont(MakeFont(family, kFormFontPixels, false));

    // The buttons come first so that they lead the tab order: "Cancel", then "Recover".
    CancelBtn = new QPushButton(FromUtf8(brevinor::app::kFileDetailsCancelText), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(kCancelButton.left, kCancelButton.top, kButtonWidth, kButtonHeight);
    RecoverBtn = new QPushButton(FromUtf8(brevinor::app::kFileDetailsRecoverText), this);
    RecoverBtn->setObjectName(QStringLiteral("RecoverBtn"));
    RecoverBtn->setGeometry(kRecoverButton.left, kRecoverButton.top, kButtonWidth, kButtonHeight);
    // Neither button is the default: Enter does not recover by accident.
    for (QPushButton* button : {CancelBtn, RecoverBtn}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setTabOrder(CancelBtn, RecoverBtn);
    connect(CancelBtn, &QPushButton::clicked, this, &TFileDetailsForm::reject);
    connect(RecoverBtn, &QPushButton::clicked, this, [this] { done(kRecoverResult); });

    IconImg = new QLabel(this);
    IconImg->setObjectName(QStringLiteral("IconImg"));
    IconImg->setGeometry(kIcon.left, kIcon.top, kIconSize, kIconSize);
    IconImg->setAlignment(Qt::AlignCenter);

    auto makeLabel = [this](const char* name, const char* caption, Place place) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        // Plain text always: a name from a disk must not be read as markup.
        label->setTextFormat(Qt::PlainText);
        // The text colour is the window text colour (else the labels would take the button
        // text colour that goes with the form's button face).
        label->setForegroundRole(QPalette::WindowText);
        label->setGeometry(place.left, place.top, 0, 0);
        SetLabelText(label, QString::fromLatin1(caption));
        return label;
    };
    FileNameLbl = makeLabel("FileNameLbl", "FileNameLbl", kNameLabel);
    CreationTimeLbl = makeLabel("CreationTimeLbl", "CreationTimeLbl", kCreatedLabel);
    ChangeTimeLbl = makeLabel("ChangeTimeLbl", "ChangeTimeLbl", kChangedLabel);
    SizeLbl = makeLabel("SizeLbl", "SizeLbl", kSizeLabel);
    RecordLocationLbl = makeLabel("RecordLocationLbl", brevinor::app::kRecordLocationCaption.data(), kLocationLabel);
    FileTypeLbl = makeLabel("FileTypeLbl", "FileTypeLbl", kTypeLabel);
    FolderLbl = makeLabel("FolderLbl", "", kFolderLabel);
    ConditionLbl = makeLabel("ConditionLbl", "", kConditionLabel);
    FolderLbl->hide();
    ConditionLbl->hide();

    FileNameLbl->setFont(MakeFont(family, kFormFontPixels, true));
    FileTypeLbl->setFont(MakeFont(family, kTypeFontPixels, false));
    for (auto [label, colour] : {std::pair{FileNameLbl, kRed}, std::pair{FileTypeLbl, kGray}}) {
        QPalette palette = label->palette();
        palette.setColor(label->foregroundRole(), colour);
        label->setPalette(palette);
        label->adjustSize();
    }

    // The preview, shown only for details that come with a source.
    PreviewHeadingLbl = new QLabel(this);
    PreviewHeadingLbl->setObjectName(QStringLiteral("PreviewHeadingLbl"));
    PreviewHeadingLbl->setTextFormat(Qt::PlainText);
    PreviewHeadingLbl->setWordWrap(true);
    PreviewHeadingLbl->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    PreviewHeadingLbl->setForegroundRole(QPalette::WindowText);
    PreviewImg = new QLabel(this);
    PreviewImg->setObjectName(QStringLiteral("PreviewImg"));
    PreviewImg->setAlignment(Qt::AlignCenter);
    PreviewImg->setFrameShape(QFrame::StyledPanel);
    PreviewImg->setBackgroundRole(QPalette::Base);
    PreviewImg->setAutoFillBackground(true);
    PreviewText = new QPlainTextEdit(this);
    PreviewText->setObjectName(QStringLiteral("PreviewText"));
    PreviewText->setReadOnly(true);
    PreviewText->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(kFormFontPixels);
    PreviewText->setFont(fixed);
    for (QWidget* widget : {static_cast<QWidget*>(PreviewHeadingLbl), static_cast<QWidget*>(PreviewImg),
                            static_cast<QWidget*>(PreviewText)}) {
        widget->hide();
    }
    setTabOrder(RecoverBtn, PreviewText);

    FormCreate();
}

TFileDetailsForm::~TFileDetailsForm() { StopPreview(); }

void TFileDetailsForm::StopPreview() {
    if (!previewReader_.joinable()) return;
    previewReader_.request_stop();
    previewReader_.join();
    // What the read handed over but has not been shown yet is dropped.
    ++previewGeneration_;
}

void TFileDetailsForm::StartPreview(const brevinor::app::FileDetails& details) {
    const unsigned generation = ++previewGeneration_;
    previewShown_ = false;
    PreviewHeadingLbl->setText(QStringLiteral("Preview: reading the file\u2026"));
    PreviewImg->clear();
    PreviewImg->hide();
    PreviewText->clear();
    PreviewText->hide();
    const QSize thumbnail(kPreviewWidth - 4, kPreviewBoxHeight - 4);
    std::shared_ptr<const brevinor::app::PreviewSource> source = details.preview;
    // Read and decoded off the window's thread; what it finds comes back as an event.
    previewReader_ = std::jthread([this, source, generation, thumbnail](std::stop_token stop) {
        brevinor::app::FilePreview preview = brevinor::app::MakePreview(*source, stop);
        if (preview.stopped || stop.stop_requested()) return;
        QImage picture;
        if (preview.kind == brevinor::app::PreviewKind::Picture) picture = DecodeThumbnail(preview, thumbnail);
        QMetaObject::invokeMethod(
            this,
            [this, generation, preview = std::move(preview), picture] {
                if (generation == previewGeneration_) ShowPreview(preview, picture);
            },
            Qt::QueuedConnection);
    });
}

void TFileDetailsForm::ShowPreview(const brevinor::app::FilePreview& preview, const QImage& picture) {
    previewShown_ = true;
    PreviewHeadingLbl->setText(FromUtf8(preview.Heading()));
    const bool isPicture = preview.kind == brevinor::app::PreviewKind::Picture && !picture.isNull();
    const bool isText = preview.kind == brevinor::app::PreviewKind::Text || preview.kind == brevinor::app::PreviewKind::Hex;
    if (isPicture) PreviewImg->setPixmap(QPixmap::fromImage(picture));
    if (isText) PreviewText->setPlainText(FromUtf8(preview.LinesText()));
    PreviewImg->setVisible(isPicture);
    PreviewText->setVisible(isText);
}

void TFileDetailsForm::SetPreviewShape(bool withPreview) {
    withPreview_ = withPreview;
    PreviewHeadingLbl->setVisible(withPreview);
    if (!withPreview) {
        ++previewGeneration_;
        PreviewImg->hide();
        PreviewText->hide();
    }
}

void TFileDetailsForm::FormCreate() {
    SysIco = std::make_unique<QFileIconProvider>();
    // Loading the MIME database takes a moment; do it now rather than in the first recovery.
    QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"));
}

void TFileDetailsForm::reject() { done(kCancelResult); }

void TFileDetailsForm::done(int result) {
    StopPreview();
    QDialog::done(result);
}

void TFileDetailsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every showing starts on "Cancel", whichever button had the focus before.
    CancelBtn->setFocus(Qt::OtherFocusReason);
}

void TFileDetailsForm::SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

void TFileDetailsForm::Fill(const std::string& nameUtf8, std::uint64_t size, const brevinor::LocalDateTime& created,
                            const brevinor::LocalDateTime& changed, std::uint64_t location) {
    brevinor::app::FileDetails details;
    details.name = nameUtf8;
    details.size = size;
    details.created = created;
    details.changed = changed;
    details.location = location;
    Fill(details);
}

void TFileDetailsForm::Fill(const brevinor::app::FileDetails& details) {
    StopPreview();
    SetPreviewShape(details.preview != nullptr);
    const brevinor::app::FileDetailsLines lines = brevinor::app::DetailsLines(details);
    SetElidedLabelText(FileNameLbl, FromUtf8(lines.name));
    SetLabelText(SizeLbl, FromUtf8(lines.size));
    SetLabelText(CreationTimeLbl, FromUtf8(lines.created));
    SetLabelText(ChangeTimeLbl, FromUtf8(lines.changed));
    SetLabelText(RecordLocationLbl, FromUtf8(lines.location));

    QString typeName;
    const QIcon icon = GetIconIndex(FromUtf8(brevinor::app::ExtensionOf(details.name)), typeName, *SysIco);
    IconImg->setPixmap(icon.pixmap(kIconSize, kIconSize));
    SetLabelText(FileTypeLbl, FromUtf8(brevinor::app::VisibleText(typeName.toStdString())));

    const bool addedLines = !lines.folder.empty() || !lines.condition.empty();
    if (addedLines) {
        SetElidedLabelText(FolderLbl, FromUtf8(lines.folder));
        SetElidedLabelText(ConditionLbl, FromUtf8(lines.condition));
    }
    FolderLbl->setVisible(addedLines);
    ConditionLbl->setVisible(addedLines);
    PlaceButtons(addedLines);
    FitWidth();
    if (details.preview) StartPreview(details);
}

void TFileDetailsForm::SetElidedLabelText(QLabel* label, const QString& text) {
    const int room = kMaxClientWidth - label->x() - kRightMargin - 1;
    const QFontMetrics metrics(label->font());
    label->setText(metrics.horizontalAdvance(text) <= room ? text : metrics.elidedText(text, Qt::ElideMiddle, room));
    label->setToolTip(brevinor::ui::PlainHint(text));
    label->adjustSize();
    if (label->width() > room) label->resize(room, label->height());
}

void TFileDetailsForm::PlaceButtons(bool withAddedLines) {
    int shift = withAddedLines ? kAddedLinesHeight : 0;
    if (withPreview_) {
        const int top = kButtonsTop + shift;
        PreviewHeadingLbl->setGeometry(kPreviewLeft, top, kPreviewWidth, kPreviewHeadingHeight);
        const QRect box(kPreviewLeft, top + kPreviewHeadingHeight + 2, kPreviewWidth, kPreviewBoxHeight);
        PreviewImg->setGeometry(box);
        PreviewText->setGeometry(box);
        shift += kPreviewHeight;
    }
    CancelBtn->move(CancelBtn->x(), kButtonsTop + shift);
    RecoverBtn->move(RecoverBtn->x(), kButtonsTop + shift);
    clientHeight_ = kDesignHeight + shift;
}

void TFileDetailsForm::FitWidth() {
    int needed = withPreview_ ? kPreviewClientWidth : kClientWidth;
    for (const QLabel* label : {FileNameLbl, FileTypeLbl, SizeLbl, CreationTimeLbl, ChangeTimeLbl, RecordLocationLbl,
                                FolderLbl, ConditionLbl}) {
        if (label->isHidden()) continue;
        needed = std::max(needed, label->geometry().right() + 1 + kRightMargin);
    }
    setFixedSize(std::min(needed, kMaxClientWidth), clientHeight_);
}

QIcon TFileDetailsForm::GetIconIndex(const QString& extension, QString& typeName) {
    const QFileIconProvider provider;
    return GetIconIndex(extension, typeName, provider);
}

QIcon TFileDetailsForm::GetIconIndex(const QString& extension, QString& typeName,
                                     const QAbstractFileIconProvider& provider) {
    const QString dotted = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;

    // A made-up stem in front of the extension: the MIME database matches the name's glob
    // patterns only, it never looks for a file.
    EnsureIconThemeFallback();
    const QMimeDatabase mimeDatabase;
    const QList<QMimeType> types = mimeDatabase.mimeTypesForFileName(QStringLiteral("file") + dotted);
    if (!types.isEmpty() && !types.front().isDefault()) {
        const QMimeType& type = types.front();
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
        if (icon.isNull()) icon = GenericFileIcon(provider);
        typeName = type.comment();
        if (typeName.isEmpty()) typeName = type.name();
        return icon;
    }

    // Unknown to the desktop: named from the extension in the desktop's capitals.
    typeName = FromUtf8(brevinor::app::UnknownTypeName(dotted.toUpper().toStdString()));
    return GenericFileIcon(provider);
}
