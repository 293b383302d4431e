// The file details dialog of the Win32 window: what a recovery has found about one deleted
// file (its name, the system's type name and icon for its extension, the size of the
// recovered data, its two dates, where its MFT record lies, its folder and condition),
// shown modally before anything is written. Its texts are the windows' shared ones
// (app/FileDetailsText.h).
//
// Made once at start-up, hidden, and reused: every Show overwrites all texts, the type
// name and the icon. Show returns true for "Recover"; "Cancel", Esc and the close box give
// false. Neither button is the default: Enter does not recover by accident, and every
// showing starts with the focus on "Cancel". The client area is 287 x 212 pixels at 96 DPI
// (the design's 287 x 180 and the folder and condition lines), widened up to 640 when a
// text would be cut off; a name or folder too long even for that is cut in the middle.
//
// Details that come with a preview source make the dialog wider and taller, with a preview
// of the file under the lines: a thumbnail of a picture (decoded by WIC), the first lines
// of a text, or the hex view of the first bytes (app/FilePreview.h). It is read and decoded
// on a thread of its own while the dialog shows, and stopped and waited for before Show
// returns, so the volume is free again then.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/FilePreview.h"
#include "app/MainView.h"
#include "ui_win32/Gdi.h"

namespace brevinor::win32 {

class FileDetailsDialog {
public:
    explicit FileDetailsDialog(HWND owner);
    ~FileDetailsDialog();
    FileDetailsDialog(const FileDetailsDialog&) = delete;
    FileDetailsDialog& operator=(const FileDetailsDialog&) = delete;

    bool Show(const app::FileDetails& details);

    // Called once the dialog is on screen, with its window (the tests answer it).
    std::function<void(HWND dialog)> OnShown;
    // Called once the preview's read has ended and what it found shows, with whether a
    // picture is shown (the self-test and the screenshots wait for it).
    std::function<void(HWND dialog, const app::FilePreview& preview, bool pictureShown)> OnPreviewShown;
    // The command id of the "Recover" button, for a test that presses it.
    static constexpr int kRecoverId = 101;

private:
    // The worker's "the preview is read" message to the dialog; its wParam is the read's number.
    static constexpr UINT kPreviewReadyMessage = WM_APP + 1;
    struct ReadyPreview;
    void StartPreview(const app::FileDetails& details);
    void StopPreview();
    void ShowPreview(unsigned generation);
    void SetPicture(HBITMAP bitmap);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Fill(const app::FileDetails& details);
    void SetLabel(HWND label, const std::wstring& text, bool elide);
    void Finish(bool recover);

    HWND owner_ = nullptr;
    HWND dialog_ = nullptr;
    HWND cancelButton_ = nullptr, recoverButton_ = nullptr;
    HWND icon_ = nullptr;
    HWND nameLabel_ = nullptr, typeLabel_ = nullptr, sizeLabel_ = nullptr, createdLabel_ = nullptr,
         changedLabel_ = nullptr, locationLabel_ = nullptr, folderLabel_ = nullptr, conditionLabel_ = nullptr;
    UINT dpi_ = 96;
    Font font_, boldFont_, typeFont_;
    HICON shownIcon_ = nullptr;
    HWND previewHeading_ = nullptr, previewPicture_ = nullptr, previewText_ = nullptr;
    Font fixedFont_;
    HBITMAP shownBitmap_ = nullptr;
    bool withPreview_ = false;
    unsigned previewGeneration_ = 0;
    std::mutex readyMutex_;
    std::unique_ptr<ReadyPreview> ready_;
    std::jthread previewReader_;
    bool running_ = false;
    bool recover_ = false;
};

}  // namespace brevinor::win32
