// The main window's look: every control at its place with its text, font, colours,
// hint, tab order and stacking. Labels, shapes and pictures are made first, so that the
// controls with a window of their own are stacked above them; within each group a
// control made later lies above one made earlier.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <algorithm>

#include "app/Links.h"
#include "app/MainLayout.h"
#include "app/WindowTexts.h"
#include "ui/MainForm.h"
#include "ui/ResultGrid.h"
#include "ui/ResultModel.h"
#include "ui/Widgets.h"

using brevinor::ui::ResultGrid;
using brevinor::ui::TClickLabel;
using brevinor::ui::TShape;

namespace {

// The fill of the window, of the two panel frames and of the sort group.
const QColor kSkyBlue(166, 202, 240);
// The fill of the two separator shapes, which get an empty QColor as their second colour.
const QColor kGray(128, 128, 128);
// The desktop-background colour the "Scanning for Deleted Files..." text is drawn in.
const QColor kDesktopBackground(58, 110, 165);

// Chooses the family list in MakeFont: every font set in this file comes from MakeFont, so each
// one uses one of these two faces.
enum class Face { Tahoma, Verdana };

// The window's two faces, with close sans-serif faces where they are not installed.
QFont MakeFont(Face face, int pixelHeight, bool bold = false, bool underline = false) {
    QFont font;
    // Qt takes the first family in the list that is installed, so the named face is used wherever
    // it is present.
    font.setFamilies(face == Face::Tahoma
                         ? QStringList{"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans", "Liberation Sans", "Sans Serif"}
                         : QStringList{"Verdana", "DejaVu Sans", "Liberation Sans", "Sans Serif"});
    // Sizes are in pixels, not points, to match the layout's fixed pixel geometry; for example, 13
    // asks for text 13 pixels tall.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setUnderline(underline);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Names the control and puts it at its place in the window's layout (app/MainLayout.h).
template <typename W>
W* Place(W* widget, const char* name) {
    // The same name is the key for PlaceOf below, so a widget's object name and its layout entry
    // always match.
    widget->setObjectName(QString::fromLatin1(name));
    const brevinor::app::ControlPlace& place = brevinor::app::PlaceOf(name);
    // The geometry is in parent coordinates: the radio buttons' parent is the sort group, so their
    // places count from the group's corner. With no layout manager, a widget keeps this size
    // unless code resizes it, as the link loop does.
    widget->setGeometry(place.left, place.top, place.width, place.height);
    return widget;
}

// Text labels are made here, placed by name and then given their font; alignment and colours are
// left to the caller.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font) {
    auto* label = Place(new QLabel(text, parent), name);
    label->setFont(font);
    return label;
}

// The size is passed explicitly, so the view need not end in a zero byte.
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The control's text from the window's texts (app/WindowTexts.h), its CR LF line breaks
// as Qt's.
QString Text(const char* name) {
    // Only CR LF pairs are replaced here, not lone CRs; for example, "a\r\nb" becomes "a\nb".
    return FromUtf8(brevinor::app::TextOf(name)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
// Hints are used as they are, with no line-break change.
QString Hint(const char* name) { return FromUtf8(brevinor::app::HintOf(name)); }

// Window colours the fill of labels and plain widgets, and Button colours the fill of buttons.
// Without autoFillBackground, a child widget paints no fill and its parent shows through.
void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// WindowText colours the text of labels and check boxes, and Text colours the text of edit and
// view widgets.
void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

}  // namespace

// Every widget pointer the form keeps, and model_, is first set here, so this must run before any
// of them is read.
void TMainForm::BuildControls() {
    setObjectName("MainForm");
    setWindowTitle(FromUtf8(brevinor::app::kMainWindowTitle));
    // Only a title, system menu, minimize and close are requested; with the fixed size below, the
    // window can be neither maximized nor resized.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(brevinor::app::kMainWindowWidth, brevinor::app::kMainWindowHeight);
    // Sets the window's first top-left corner from the layout values.
    move(brevinor::app::kMainWindowLeft, brevinor::app::kMainWindowTop);
    SetBackground(this, kSkyBlue);
    // Children that set no font of their own, such as the two search buttons, inherit Tahoma 11;
    // the radio buttons inherit Verdana 13 from their group instead.
    setFont(MakeFont(Face::Tahoma, 11));
    QIcon icon;
    // Holding two sizes in one icon lets the system choose the 16-pixel file for small places,
    // such as the title bar, and the 32-pixel file for larger ones.
    icon.addFile(QStringLiteral(":/window32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/window16.png"), QSize(16, 16));
    setWindowIcon(icon);

    // Fonts that several controls share are made once; QFont shares its data, so each copy is
    // cheap.
    const QFont verdana13 = MakeFont(Face::Verdana, 13);
    const QFont verdana15Bold = MakeFont(Face::Verdana, 15, true);
    const QFont tahoma9 = MakeFont(Face::Tahoma, 9);
    // This one pixmap serves both ScannedFiles_Icon and Image2.
    const QPixmap driveIcon(QStringLiteral(":/drive.jpg"));
    const QIcon searchPicture(QPixmap(QStringLiteral(":/search.png")));

    // Labels, shapes and pictures, bottom to top.
    LogLbl = MakeLabel(this, "LogLbl", Text("LogLbl"), tahoma9);
    LogLbl->setAlignment(Qt::AlignCenter);
    SetBackground(LogLbl, Qt::white);
    SetTextColour(LogLbl, QColor(255, 0, 0));
    // Hidden at start, like LogMemo and the two log check boxes.
    LogLbl->setVisible(false);

    // Drive_Background must be made before every Drive_ label; if it were made later, it would
    // hide them.
    Drive_Background = Place(new TShape(kSkyBlue, Qt::black, this), "Drive_Background");
    Drive_Title = MakeLabel(this, "Drive_Title", Text("Drive_Title"), verdana15Bold);
    Drive_Title->setAlignment(Qt::AlignCenter);
    Drive_MFTLocationLbl = MakeLabel(this, "Drive_MFTLocationLbl", Text("Drive_MFTLocationLbl"), verdana13);
    Drive_SerialLbl = MakeLabel(this, "Drive_SerialLbl", Text("Drive_SerialLbl"), verdana13);
    Drive_SizeLbl = MakeLabel(this, "Drive_SizeLbl", Text("Drive_SizeLbl"), verdana13);
    Drive_NameLbl = MakeLabel(this, "Drive_NameLbl", Text("Drive_NameLbl"), verdana13);
    Drive_MFTSizeLbl = MakeLabel(this, "Drive_MFTSizeLbl", Text("Drive_MFTSizeLbl"), verdana13);
    Drive_MFTRecordsCountLbl = MakeLabel(this, "Drive_MFTRecordsCountLbl", Text("Drive_MFTRecordsCountLbl"), verdana13);
    // Under the six design labels, inside the panel: the scan's counts, empty until a scan.
    Drive_DeletedFilesLbl = MakeLabel(this, "Drive_DeletedFilesLbl", Text("Drive_DeletedFilesLbl"), verdana13);
    Drive_UnreadableRecordsLbl =
        MakeLabel(this, "Drive_UnreadableRecordsLbl", Text("Drive_UnreadableRecordsLbl"), tahoma9);
    // Dark red sets this count apart from the Verdana counts above it.
    SetTextColour(Drive_UnreadableRecordsLbl, QColor(128, 0, 0));
    // The scanned-files frame is made before its title, icon, subtitles and link so that they
    // stack over it.
    ScannedFiles_Background =
        Place(new TShape(kSkyBlue, Qt::black, this), "ScannedFiles_Background");
    ScannedFiles_Title =
        MakeLabel(this, "ScannedFiles_Title", Text("ScannedFiles_Title"), verdana15Bold);
    ScannedFiles_Title->setAlignment(Qt::AlignCenter);
    // A picture with no text or font, so it goes through Place directly rather than MakeLabel.
    ScannedFiles_Icon = Place(new QLabel(this), "ScannedFiles_Icon");
    ScannedFiles_Icon->setPixmap(driveIcon);
    ScannedFiles_Icon->setAlignment(Qt::AlignCenter);
    // Both separators come after both panel frames, so each line lies over a panel's fill.
    Drive_BackgroundSeparator = Place(new TShape(kGray, QColor(), this), "Drive_BackgroundSeparator");
    ScannedFiles_BackgroundSeparator =
        Place(new TShape(kGray, QColor(), this), "ScannedFiles_BackgroundSeparator");
    ScannedFiles_Subtitle1 =
        MakeLabel(this, "ScannedFiles_Subtitle1", Text("ScannedFiles_Subtitle1"), verdana13);
    ScannedFiles_Subtitle2 =
        MakeLabel(this, "ScannedFiles_Subtitle2", Text("ScannedFiles_Subtitle2"), verdana13);
    // The link text comes from kMakerNoticeText rather than from the window texts, so it gets no
    // CR LF change.
    ScannedFiles_DollarSign = Place(new TClickLabel(QString::fromUtf8(brevinor::app::kMakerNoticeText), this),
                                    "ScannedFiles_DollarSign");
    // The font is set after Place, so the placed width may be too narrow for the text; the loop
    // below widens it.
    ScannedFiles_DollarSign->setFont(MakeFont(Face::Verdana, 11, true));
    ScannedFiles_DollarSign->setCursor(Qt::PointingHandCursor);
    // Made after the panel frames and separators, so where they overlap, the log area lies on top.
    Log_Background = Place(new TShape(Qt::white, Qt::white, this), "Log_Background");
    Shape1 = Place(new TShape(Qt::white, Qt::black, this), "Shape1");
    Label1 = MakeLabel(this, "Label1", Text("Label1"), MakeFont(Face::Tahoma, 19, true));
    Label1->setAlignment(Qt::AlignCenter);
    // Shape1 was made just before Label1, so this text lies over it.
    SetTextColour(Label1, kDesktopBackground);
    // Label2 takes its text through Text, so its line breaks are converted, unlike those of the
    // two links built from app/Links.h constants.
    Label2 = Place(new TClickLabel(Text("Label2"), this), "Label2");
    Label2->setFont(MakeFont(Face::Verdana, 11, true));
    Label2->setCursor(Qt::PointingHandCursor);
    // Built with no text and then given the banner pixmap, this label reacts like the text links.
    Image1 = Place(new TClickLabel(this), "Image1");
    Image1->setPixmap(QPixmap(QStringLiteral(":/banner.gif")));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setCursor(Qt::PointingHandCursor);
    Label3 = Place(new TClickLabel(QString::fromUtf8(brevinor::app::kVendorWebAddressText), this), "Label3");
    Label3->setFont(MakeFont(Face::Verdana, 11, true, true));
    Label3->setCursor(Qt::PointingHandCursor);
    // The link texts are settings: like the other labels, these two grow with their text.
    for (QLabel* link : {static_cast<QLabel*>(ScannedFiles_DollarSign), static_cast<QLabel*>(Label3)}) {
        // The width can only grow. For example, a placed width of 120 and a text needing 150
        // pixels gives 150, while a text needing 90 keeps 120. The height stays as placed.
        link->resize(std::max(link->width(), link->sizeHint().width()), link->height());
    }
    Image2 = Place(new QLabel(this), "Image2");
    Image2->setPixmap(driveIcon);
    // Unlike ScannedFiles_Icon, this copy of the drive picture sits in the top-left corner of its
    // area instead of being centred.
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Controls with a window of their own, bottom to top.
    Log_DebugModeCheckBox =
        Place(new QCheckBox(Text("Log_DebugModeCheckBox"), this), "Log_DebugModeCheckBox");
    Log_DebugModeCheckBox->setFont(tahoma9);
    SetBackground(Log_DebugModeCheckBox, Qt::white);
    // Debug mode starts off, and the box starts hidden; its white fill matches the log area under
    // it.
    Log_DebugModeCheckBox->setChecked(false);
    Log_DebugModeCheckBox->setVisible(false);

    DriveComboBox = Place(new QComboBox(this), "DriveComboBox");
    DriveComboBox->setFont(MakeFont(Face::Tahoma, 13));
    // A pick list only: the user cannot type an entry.
    DriveComboBox->setEditable(false);
    DriveComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    // Device paths are longer than a drive letter: the drop-down list may be wider than the box.
    DriveComboBox->view()->setMinimumWidth(brevinor::app::kDriveListMinWidth);
    // Long entries are not shortened with an ellipsis in the list.
    DriveComboBox->view()->setTextElideMode(Qt::ElideNone);
    // The box's hint is the selected entry's whole text and the volume it opens.
    connect(DriveComboBox, qOverload<int>(&QComboBox::currentIndexChanged), DriveComboBox,
            [this](int) { DriveComboBox->setToolTip(DriveComboBox->currentData(Qt::ToolTipRole).toString()); });

    // The form owns the model through Qt's parent, and keeps it in model_.
    model_ = new brevinor::ui::ResultModel(this);
    // grid keeps the ResultGrid type, which SetCover needs.
    auto* const grid = Place(new ResultGrid(this), "FoundFilesStringGrid");
    FoundFilesStringGrid = grid;
    FoundFilesStringGrid->setModel(model_);
    FoundFilesStringGrid->setFont(tahoma9);
    FoundFilesStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole rows, several at once with Ctrl and Shift: "Recover the Selected File" then
    // recovers them all into one folder.
    FoundFilesStringGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are read-only, so Enter reaches ResultGrid's own key handling, which emits RowOpened.
    FoundFilesStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FoundFilesStringGrid->setShowGrid(true);
    FoundFilesStringGrid->setWordWrap(false);
    // Columns wider than the grid cannot be scrolled to with a bar; they can be narrowed by
    // dragging, since the sections are Interactive below.
    FoundFilesStringGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A vertical scroll bar, so that every row can be reached with the mouse.
    FoundFilesStringGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FoundFilesStringGrid->verticalHeader()->setVisible(false);
    // Fixed rows of one size make verticalHeader()->length() equal to the row count times
    // kGridRowHeight; for example, 40 rows at 16 pixels give 640, the length ResultGrid measures
    // its reach from.
    FoundFilesStringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FoundFilesStringGrid->verticalHeader()->setDefaultSectionSize(brevinor::app::kGridRowHeight);
    FoundFilesStringGrid->verticalHeader()->setMinimumSectionSize(brevinor::app::kGridRowHeight);
    FoundFilesStringGrid->horizontalHeader()->setFont(tahoma9);
    // Each column starts 90 pixels wide.
    FoundFilesStringGrid->horizontalHeader()->setDefaultSectionSize(90);
    FoundFilesStringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    FoundFilesStringGrid->horizontalHeader()->setStretchLastSection(false);
    // Column edges can be dragged, but a click on a header neither selects nor highlights
    // anything.
    FoundFilesStringGrid->horizontalHeader()->setHighlightSections(false);
    FoundFilesStringGrid->horizontalHeader()->setSectionsClickable(false);
    // A fixed 19-pixel header keeps the rows' area starting at the same height whatever the header
    // font would ask for.
    FoundFilesStringGrid->horizontalHeader()->setFixedHeight(19);
    FoundFilesStringGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    ScannedFiles_FileNameEdit = Place(new QLineEdit(this), "ScannedFiles_FileNameEdit");
    ScannedFiles_FileNameEdit->setFont(tahoma9);

    ScannedFiles_FileNameSearchBtn =
        Place(new QPushButton(this), "ScannedFiles_FileNameSearchBtn");
    ScannedFiles_FileNameSearchBtn->setIcon(searchPicture);
    ScannedFiles_FileNameSearchBtn->setIconSize(QSize(15, 15));
    ScannedFiles_FileNameSearchBtn->setToolTip(Hint("ScannedFiles_FileNameSearchBtn"));
    ScannedFiles_FileNameSearchBtn->setCursor(Qt::PointingHandCursor);

    ScanBtn = Place(new QPushButton(Text("ScanBtn"), this), "ScanBtn");
    ScanBtn->setFont(MakeFont(Face::Verdana, 13, true));
    ScanBtn->setCursor(Qt::PointingHandCursor);
    ScanBtn->setToolTip(Hint("ScanBtn"));
    // With CustomContextMenu, a right-click only emits customContextMenuRequested; no default menu
    // appears.
    ScanBtn->setContextMenuPolicy(Qt::CustomContextMenu);

    ScannedFiles_OffsetEdit = Place(new QLineEdit(this), "ScannedFiles_OffsetEdit");
    ScannedFiles_OffsetEdit->setFont(tahoma9);
    ScannedFiles_OffsetEdit->setToolTip(Hint("ScannedFiles_OffsetEdit"));

    ScannedFiles_OffsetSearchBtn = Place(new QPushButton(this), "ScannedFiles_OffsetSearchBtn");
    ScannedFiles_OffsetSearchBtn->setIcon(searchPicture);
    ScannedFiles_OffsetSearchBtn->setIconSize(QSize(15, 15));
    ScannedFiles_OffsetSearchBtn->setToolTip(Hint("ScannedFiles_OffsetSearchBtn"));
    ScannedFiles_OffsetSearchBtn->setCursor(Qt::PointingHandCursor);

    // RecoverBtn is made after the grid, so as a later sibling it lies over the grid's bottom
    // rows, and it exists by the time SetCover is given it.
    RecoverBtn = Place(new QPushButton(Text("RecoverBtn"), this), "RecoverBtn");
    RecoverBtn->setIcon(QIcon(QPixmap(QStringLiteral(":/recover.png"))));
    RecoverBtn->setIconSize(QSize(24, 24));
    RecoverBtn->setFont(MakeFont(Face::Tahoma, 11, true));
    RecoverBtn->setCursor(Qt::PointingHandCursor);
    // The button lies over the grid's bottom rows: the grid scrolls them up above it.
    grid->SetCover(RecoverBtn);

    // The two radio buttons share this parent, so Qt keeps them exclusive: checking one unchecks
    // the other.
    SortRadioGroup = Place(new QGroupBox(Text("SortRadioGroup"), this), "SortRadioGroup");
    SortRadioGroup->setFont(verdana13);
    // The group fills its own area with the window's blue.
    SetBackground(SortRadioGroup, kSkyBlue);
    SortRadioGroup->setFlat(false);
    SortByLocationRadio =
        Place(new QRadioButton(Text("SortRadioGroup_Item0"), SortRadioGroup), "SortRadioGroup_Item0");
    SortByNameRadio =
        Place(new QRadioButton(Text("SortRadioGroup_Item1"), SortRadioGroup), "SortRadioGroup_Item1");
    // Exactly one button starts checked: sorting by location.
    SortByLocationRadio->setChecked(true);

    Log_ShowWarningsCheckBox = Place(new QCheckBox(Text("Log_ShowWarningsCheckBox"), this),
                                     "Log_ShowWarningsCheckBox");
    Log_ShowWarningsCheckBox->setFont(tahoma9);
    SetBackground(Log_ShowWarningsCheckBox, Qt::white);
    // Warnings start switched on, though the box starts hidden with the rest of the log.
    Log_ShowWarningsCheckBox->setChecked(true);
    Log_ShowWarningsCheckBox->setVisible(false);

    LogMemo = Place(new QPlainTextEdit(this), "LogMemo");
    LogMemo->setFont(tahoma9);
    LogMemo->setReadOnly(true);
    // With no wrapping, a long log line stays one line and scrolls sideways; both bars always
    // shown keep the text area the same size, whether or not the text overflows.
    LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Undo is off, so appended log text builds up no undo history.
    LogMemo->setUndoRedoEnabled(false);
    LogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogMemo->setVisible(false);

    // Tab order: the drive box, the grid, the log, the name search, the scan button, the
    // location search, the recover button, the sort group and the two log switches.
    QWidget* const tabOrder[] = {DriveComboBox,
                                 FoundFilesStringGrid,
                                 LogMemo,
                                 ScannedFiles_FileNameEdit,
                                 ScannedFiles_FileNameSearchBtn,
                                 ScanBtn,
                                 ScannedFiles_OffsetEdit,
                                 ScannedFiles_OffsetSearchBtn,
                                 RecoverBtn,
                                 SortByLocationRadio,
                                 Log_ShowWarningsCheckBox,
                                 Log_DebugModeCheckBox};
    // Links each control to the next: twelve controls give eleven setTabOrder calls.
    // SortByNameRadio is left out of the chain, since within an exclusive group Qt moves between
    // the radio buttons with the arrow keys.
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) setTabOrder(tabOrder[i], tabOrder[i + 1]);
}
