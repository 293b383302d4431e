// The file details dialog's design, in pixels at 96 per inch, for both windows: its size,
// the places of its icon, buttons and labels, and its fonts. Two lines (folder, condition)
// are added under the record location; the buttons sit below them when they show.
#pragma once

namespace brevinor::app::details {

struct Place {
    int left, top;
};

inline constexpr int kClientWidth = 287;
inline constexpr int kDesignHeight = 180;
inline constexpr int kAddedLinesTop = 120;
inline constexpr int kAddedLineHeight = 16;
inline constexpr int kAddedLinesHeight = 2 * kAddedLineHeight;
// The dialog widens past its design width only when a text would be cut off, up to this
// width, and keeps this margin right of its widest label.
inline constexpr int kMaxClientWidth = 640;
inline constexpr int kRightMargin = 4;

inline constexpr Place kIcon{24, 16};
inline constexpr int kIconSize = 32;
inline constexpr int kButtonsTop = 136;  // without the added lines
inline constexpr Place kCancelButton{56, kButtonsTop};
inline constexpr Place kRecoverButton{168, kButtonsTop};
inline constexpr int kButtonWidth = 75;
inline constexpr int kButtonHeight = 25;

inline constexpr Place kNameLabel{72, 8};
inline constexpr Place kTypeLabel{80, 24};
inline constexpr Place kSizeLabel{72, 40};
inline constexpr Place kCreatedLabel{72, 56};
inline constexpr Place kChangedLabel{72, 72};
inline constexpr Place kLocationLabel{8, 104};
inline constexpr Place kFolderLabel{8, kAddedLinesTop};
inline constexpr Place kConditionLabel{8, kAddedLinesTop + kAddedLineHeight};

// With a preview of the file the dialog is wider, and the preview (a heading of up to
// three lines over a box with the picture, the text or the hex view) takes the buttons'
// place, the buttons moving below it.
inline constexpr int kPreviewClientWidth = 624;
inline constexpr int kPreviewLeft = 8;
inline constexpr int kPreviewWidth = kPreviewClientWidth - 2 * kPreviewLeft;
inline constexpr int kPreviewHeadingHeight = 42;
inline constexpr int kPreviewBoxHeight = 240;
inline constexpr int kPreviewHeight = kPreviewHeadingHeight + kPreviewBoxHeight + 8;

// The form's font is 11 pixels high (8 points at 96 pixels per inch), the type label's 9.
inline constexpr int kFormFontPixels = 11;
inline constexpr int kTypeFontPixels = 9;

}  // namespace brevinor::app::details
