/*
 * Shows a Win32 modal window with one found file's details. Fill lays out the labels, the system's
 * icon and type name for the file's extension, and the dialog's width. Show runs its own message
 * loop until Cancel, Recover, close or a quit. When the details carry a preview source,
 * StartPreview reads it on a jthread, decodes pictures with WIC, and hands the result over through
 * ready_, under readyMutex_, with a posted kPreviewReadyMessage. ShowPreview, on the window's
 * thread, uses it only while its generation still matches previewGeneration_. Shown bitmaps and
 * icons are owned through shownBitmap_ and shownIcon_, freed when replaced or on destruction.
 */
#include "ui_win32/FileDetailsDialog.h"

#include <shellapi.h>
#include <wincodec.h>

#include <algorithm>
#include <cwctype>
#include <cstdio>

#include "app/FileDetailsLayout.h"
#include "app/FileDetailsText.h"
#include "app/VisibleText.h"
#include "platform/WideText_win32.h"

namespace brevinor::win32 {
namespace {

constexpr wchar_t kClassName[] = L"BrevinorFileDetails";
using namespace app::details;
// The dialog always has room for the two added lines; the buttons sit below them.
constexpr int kClientHeight = kDesignHeight + kAddedLinesHeight;
// The buttons start below the two added lines, which push them down from their design position.
constexpr int kShownButtonsTop = kButtonsTop + kAddedLinesHeight;
// These colours are used in WM_CTLCOLORSTATIC: red for the name label, gray for the type label.
constexpr COLORREF kRed = RGB(0xFF, 0x00, 0x00);
constexpr COLORREF kGray = RGB(0x80, 0x80, 0x80);
// WS_CLIPCHILDREN keeps the dialog's own background painting off its child controls.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME;

// Pairs a label member with its design place, so the constructor's one loop creates every label
// and stores each handle in the member it names.
struct LabelPlace {
    HWND FileDetailsDialog::*member;
    Place place;
};

// The class's procedure is DefWindowProcW; each dialog swaps in WindowProc only after storing its
// this pointer.
void RegisterClassOnce() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    windowClass.cbWndExtra = sizeof(void*);
    ::RegisterClassExW(&windowClass);
    registered = true;
}

// Children start with zero size and are placed later with MoveWindow or SetLabel. The id travels
// as the HMENU and comes back in WM_COMMAND's LOWORD.
HWND MakeChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id = 0) {
    return ::CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

// A COM interface released when it goes.
template <typename Interface>
struct ComRef {
    Interface* p = nullptr;
    ~ComRef() {
        if (p != nullptr) p->Release();
    }
    // Yields the raw pointer's address so that &ref can be passed as a COM out-parameter; it does
    // not release a pointer already held, so each ComRef is filled once.
    Interface** operator&() { return &p; }
    Interface* operator->() const { return p; }
};

// Either bitmap is set, and owned by whoever receives it, or error says why decoding failed.
struct Thumbnail {
    HBITMAP bitmap = nullptr;
    UINT width = 0, height = 0;  // the picture's own size
    std::string error;           // why it could not be decoded
};

std::string HresultText(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// The picture decoded by WIC from memory, scaled down to fit box, as a top-down 24-bit
// DIB section. Runs on the preview's thread, with COM of its own.
Thumbnail DecodeWithWic(const app::FilePreview& preview, SIZE box) {
    Thumbnail out;
    // Both S_OK and S_FALSE count as success and must each be balanced by CoUninitialize; a
    // failure, such as another threading model already set, is left unbalanced.
    const HRESULT comStarted = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A missing WIC component is reported by naming the picture format; any other failure is
    // reported with its HRESULT in hex.
    const auto fail = [&](HRESULT result) {
        out.error = result == WINCODEC_ERR_COMPONENTNOTFOUND
                        ? "this system cannot read " + std::string(app::PictureFormatName(preview.picture)) + " pictures"
                        : "the system's picture decoder gave error " + HresultText(result);
    };
    // An immediately called lambda lets each early return still reach CoUninitialize, and its
    // ComRefs are released as it ends, before COM is shut down.
    [&] {
        ComRef<IWICImagingFactory> factory;
        HRESULT result = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(result)) return fail(result);
        ComRef<IWICStream> stream;
        if (FAILED(result = factory->CreateStream(&stream))) return fail(result);
        // The stream reads preview.bytes in place; the const_cast is only for the API's signature,
        // and the bytes stay alive for the whole decode.
        result = stream->InitializeFromMemory(const_cast<BYTE*>(preview.bytes.data()),
                                              static_cast<DWORD>(preview.bytes.size()));
        if (FAILED(result)) return fail(result);
        ComRef<IWICBitmapDecoder> decoder;
        result = factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
        if (FAILED(result)) return fail(result);
        ComRef<IWICBitmapFrameDecode> frame;
        // Only the first frame is decoded.
        if (FAILED(result = decoder->GetFrame(0, &frame))) return fail(result);
        if (FAILED(result = frame->GetSize(&out.width, &out.height))) return fail(result);
        // A zero dimension would divide by zero in the scale below.
        if (out.width == 0 || out.height == 0) return fail(E_FAIL);
        // Scaled down to the box, keeping its shape; never up.
        UINT width = out.width, height = out.height;
        if (width > static_cast<UINT>(box.cx) || height > static_cast<UINT>(box.cy)) {
            // The smaller ratio keeps the shape: a 1600x1600 picture in a 400x300 box gives
            // min(0.25, 0.1875), so it becomes 300x300.
            const double scale = std::min(static_cast<double>(box.cx) / width, static_cast<double>(box.cy) / height);
            // The floor of 1 keeps extreme shapes from reaching zero: a 10000x1 strip in a
            // 400-wide box scales its height to 0.04, which becomes 1.
            width = std::max(1u, static_cast<UINT>(width * scale));
            height = std::max(1u, static_cast<UINT>(height * scale));
        }
        ComRef<IWICBitmapScaler> scaler;
        if (FAILED(result = factory->CreateBitmapScaler(&scaler))) return fail(result);
        if (FAILED(result = scaler->Initialize(frame.p, width, height, WICBitmapInterpolationModeFant))) return fail(result);
        ComRef<IWICFormatConverter> converter;
        if (FAILED(result = factory->CreateFormatConverter(&converter))) return fail(result);
        // 24bpp BGR is the byte order of a 24-bit DIB's pixels.
        result = converter->Initialize(scaler.p, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom);
        if (FAILED(result)) return fail(result);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = static_cast<LONG>(width);
        info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        const HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr) return fail(E_OUTOFMEMORY);
        // DIB rows are padded to 4 bytes: a width of 301 needs 903 bytes, padded to 904.
        const UINT stride = (width * 3 + 3) & ~3u;
        // Scaling and conversion run here, pulled through the chain; on failure the section is
        // deleted so nothing leaks.
        result = converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits));
        if (FAILED(result)) {
            ::DeleteObject(bitmap);
            return fail(result);
        }
        out.bitmap = bitmap;
    }();
    if (SUCCEEDED(comStarted)) ::CoUninitialize();
    return out;
}

// The system's code page to UTF-8, for a text in neither UTF-8 nor UTF-16.
std::string SystemCodePageToUtf8(ByteView bytes) {
    // An empty input returns early, since MultiByteToWideChar fails on a length of 0.
    if (bytes.empty()) return {};
    const char* text = reinterpret_cast<const char*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    // The first call only measures the wide length and the second fills the buffer; with an
    // explicit length, no terminator is counted.
    std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0)), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), static_cast<int>(wide.size()));
    return Narrow(wide);
}

// A multiline edit control breaks lines only at CR LF, so each LF gets a CR before it; the reserve
// allows one added character per 32.
std::wstring WithCrLf(std::string_view text) {
    std::wstring wide = Widen(text);
    std::wstring out;
    out.reserve(wide.size() + wide.size() / 32);
    for (wchar_t c : wide) {
        if (c == L'\n') out += L'\r';
        out += c;
    }
    return out;
}

}  // namespace

// Carries the reader thread's result to the window's thread; generation says which StartPreview
// made it, and bitmap is owned here until shown or dropped.
struct FileDetailsDialog::ReadyPreview {
    unsigned generation = 0;
    app::FilePreview preview;
    HBITMAP bitmap = nullptr;
};

// GWLP_USERDATA is set before the procedure is swapped, because WindowProc reads it; messages sent
// during creation go to DefWindowProcW.
FileDetailsDialog::FileDetailsDialog(HWND owner) : owner_(owner) {
    RegisterClassOnce();
    dpi_ = WindowDpi(owner);
    const SIZE outer = OuterSize(kClientWidth, kClientHeight, kStyle, kExStyle, dpi_);
    // The dialog's design position is the screen's top-left corner.
    dialog_ = ::CreateWindowExW(kExStyle, kClassName, Widen(app::kFileDetailsCaption).c_str(), kStyle, 0, 0, outer.cx, outer.cy, owner,
                                nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(dialog_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(dialog_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FileDetailsDialog::WindowProc));

    font_ = MakeFont(L"Tahoma", kFormFontPixels, dpi_);
    boldFont_ = MakeFont(L"Tahoma", kFormFontPixels, dpi_, true);
    typeFont_ = MakeFont(L"Tahoma", kTypeFontPixels, dpi_);

    // The buttons first, so that they lead the tab order: "Cancel", then "Recover".
    cancelButton_ = MakeChild(dialog_, L"BUTTON", Widen(app::kFileDetailsCancelText).c_str(), WS_TABSTOP | BS_PUSHBUTTON,
                              IDCANCEL);
    // kRecoverId is the id HandleMessage looks for to finish with Recover.
    recoverButton_ = MakeChild(dialog_, L"BUTTON", Widen(app::kFileDetailsRecoverText).c_str(),
                               WS_TABSTOP | BS_PUSHBUTTON, kRecoverId);
    ::MoveWindow(cancelButton_, Scale(kCancelButton.left, dpi_), Scale(kShownButtonsTop, dpi_), Scale(kButtonWidth, dpi_),
                 Scale(kButtonHeight, dpi_), FALSE);
    ::MoveWindow(recoverButton_, Scale(kRecoverButton.left, dpi_), Scale(kShownButtonsTop, dpi_), Scale(kButtonWidth, dpi_),
                 Scale(kButtonHeight, dpi_), FALSE);
    icon_ = MakeChild(dialog_, L"STATIC", L"", SS_ICON | SS_CENTERIMAGE);
    ::MoveWindow(icon_, Scale(kIcon.left, dpi_), Scale(kIcon.top, dpi_), Scale(kIconSize, dpi_), Scale(kIconSize, dpi_), FALSE);

    static const LabelPlace places[] = {
        {&FileDetailsDialog::nameLabel_, kNameLabel},         {&FileDetailsDialog::typeLabel_, kTypeLabel},
        {&FileDetailsDialog::sizeLabel_, kSizeLabel},         {&FileDetailsDialog::createdLabel_, kCreatedLabel},
        {&FileDetailsDialog::changedLabel_, kChangedLabel},   {&FileDetailsDialog::locationLabel_, kLocationLabel},
        {&FileDetailsDialog::folderLabel_, kFolderLabel},     {&FileDetailsDialog::conditionLabel_, kConditionLabel},
    };
    for (const LabelPlace& place : places) {
        HWND label = MakeChild(dialog_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX);
        ::MoveWindow(label, Scale(place.place.left, dpi_), Scale(place.place.top, dpi_), 0, 0, FALSE);
        // The pointer-to-member puts each new label's handle into its named field.
        this->*place.member = label;
    }
    for (HWND child : {cancelButton_, recoverButton_, sizeLabel_, createdLabel_, changedLabel_, locationLabel_,
                       folderLabel_, conditionLabel_}) {
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    }
    ::SendMessageW(nameLabel_, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_.Get()), FALSE);
    ::SendMessageW(typeLabel_, WM_SETFONT, reinterpret_cast<WPARAM>(typeFont_.Get()), FALSE);

    // The preview, shown only for details that come with a source.
    previewHeading_ = MakeChild(dialog_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX);
    previewPicture_ = MakeChild(dialog_, L"STATIC", L"", SS_BITMAP | SS_CENTERIMAGE | WS_BORDER);
    // A read-only multiline edit gives the text or hex preview scroll bars and selection.
    previewText_ = MakeChild(dialog_, L"EDIT", L"",
                             WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY |
                                 ES_AUTOVSCROLL | ES_AUTOHSCROLL);
    ::SendMessageW(previewText_, EM_SETLIMITTEXT, 0, 0);
    LOGFONTW fixed{};
    // A negative height asks for that character height in pixels.
    fixed.lfHeight = -Scale(kFormFontPixels, dpi_);
    fixed.lfWeight = FW_NORMAL;
    fixed.lfCharSet = DEFAULT_CHARSET;
    fixed.lfQuality = CLEARTYPE_QUALITY;
    fixed.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    // Copying at most LF_FACESIZE - 1 leaves the zeroed last character as the terminator.
    wcsncpy(fixed.lfFaceName, L"Consolas", LF_FACESIZE - 1);
    fixedFont_ = Font(::CreateFontIndirectW(&fixed));
    ::SendMessageW(previewHeading_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    ::SendMessageW(previewText_, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont_.Get()), FALSE);
    for (HWND child : {previewHeading_, previewPicture_, previewText_}) ::ShowWindow(child, SW_HIDE);
}

// The reader is stopped first so it cannot write ready_ during teardown; the window goes before
// the icon and bitmap that its controls still hold.
FileDetailsDialog::~FileDetailsDialog() {
    StopPreview();
    if (ready_ && ready_->bitmap != nullptr) ::DeleteObject(ready_->bitmap);
    if (dialog_ != nullptr) ::DestroyWindow(dialog_);
    if (shownIcon_ != nullptr) ::DestroyIcon(shownIcon_);
    if (shownBitmap_ != nullptr) ::DeleteObject(shownBitmap_);
}

// After a join, bumping the generation makes an already posted ready message stale, so ShowPreview
// drops what it carries.
void FileDetailsDialog::StopPreview() {
    if (!previewReader_.joinable()) return;
    previewReader_.request_stop();
    previewReader_.join();
    // What the read handed over but has not been shown yet is dropped.
    ++previewGeneration_;
}

void FileDetailsDialog::StartPreview(const app::FileDetails& details) {
    // The same number goes to the thread and back in the message's wParam, tying each result to
    // this start.
    const unsigned generation = ++previewGeneration_;
    ::SetWindowTextW(previewHeading_, L"Preview: reading the file\u2026");
    ::ShowWindow(previewPicture_, SW_HIDE);
    ::ShowWindow(previewText_, SW_HIDE);
    SetPicture(nullptr);
    ::SetWindowTextW(previewText_, L"");
    const SIZE box{Scale(kPreviewWidth, dpi_) - 4, Scale(kPreviewBoxHeight, dpi_) - 4};
    // A copy of the shared_ptr keeps the source alive for the thread, whatever happens to details.
    std::shared_ptr<const app::PreviewSource> source = details.preview;
    const HWND dialog = dialog_;
    // The thread posts to a copied HWND and touches the object only under readyMutex_.
    previewReader_ = std::jthread([this, source, generation, box, dialog](std::stop_token stop) {
        auto ready = std::make_unique<ReadyPreview>();
        ready->generation = generation;
        ready->preview = app::MakePreview(*source, stop, app::kPreviewTimeLimit, SystemCodePageToUtf8);
        // A stopped or timed-out-by-stop read posts nothing; the result is simply dropped.
        if (ready->preview.stopped || stop.stop_requested()) return;
        app::FilePreview& preview = ready->preview;
        if (preview.kind == app::PreviewKind::Picture) {
            Thumbnail thumbnail = DecodeWithWic(preview, box);
            // A JPEG the decoder stops in is tried again cut where its damage starts.
            if (thumbnail.bitmap == nullptr && app::CutPictureAtDamage(preview)) {
                const std::string firstError = thumbnail.error;
                thumbnail = DecodeWithWic(preview, box);
                if (thumbnail.bitmap == nullptr) thumbnail.error = firstError;
            }
            if (thumbnail.bitmap == nullptr) {
                // An undecodable picture is turned into a hex preview with the reason attached.
                app::ShowPictureAsHex(preview, thumbnail.error);
            } else {
                ready->bitmap = thumbnail.bitmap;
                app::NotePictureSize(preview, static_cast<int>(thumbnail.width), static_cast<int>(thumbnail.height));
            }
        }
        {
            // ready_ is shared with ShowPreview; a result never claimed has its bitmap deleted
            // before it is replaced.
            const std::lock_guard<std::mutex> lock(readyMutex_);
            if (ready_ && ready_->bitmap != nullptr) ::DeleteObject(ready_->bitmap);
            ready_ = std::move(ready);
        }
        ::PostMessageW(dialog, kPreviewReadyMessage, generation, 0);
    });
}

// STM_SETIMAGE returns the control's previous image. Passing nullptr clears the picture and frees
// the last one.
void FileDetailsDialog::SetPicture(HBITMAP bitmap) {
    const auto previous = reinterpret_cast<HBITMAP>(
        ::SendMessageW(previewPicture_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    // A control that made its own copy of the last picture gives the copy back: it is ours to delete.
    if (previous != nullptr && previous != shownBitmap_) ::DeleteObject(previous);
    // The bitmap handed in becomes ours and is freed at the next SetPicture or in the destructor.
    if (shownBitmap_ != nullptr) ::DeleteObject(shownBitmap_);
    shownBitmap_ = bitmap;
}

void FileDetailsDialog::ShowPreview(unsigned generation) {
    std::unique_ptr<ReadyPreview> ready;
    {
        const std::lock_guard<std::mutex> lock(readyMutex_);
        // A result from another generation is left in place for the message that matches it.
        if (!ready_ || ready_->generation != generation) return;
        ready = std::move(ready_);
    }
    // previewGeneration_ may have moved on since the post, through Fill or StopPreview; such a
    // stale result is freed, not shown.
    if (generation != previewGeneration_ || !withPreview_) {
        if (ready->bitmap != nullptr) ::DeleteObject(ready->bitmap);
        return;
    }
    const app::FilePreview& preview = ready->preview;
    ::SetWindowTextW(previewHeading_, Widen(preview.Heading()).c_str());
    // A picture that failed to decode has become Hex, so isText covers it and no bitmap is set.
    const bool isPicture = ready->bitmap != nullptr;
    const bool isText = preview.kind == app::PreviewKind::Text || preview.kind == app::PreviewKind::Hex;
    if (isPicture) SetPicture(ready->bitmap);
    if (isText) ::SetWindowTextW(previewText_, WithCrLf(preview.LinesText()).c_str());
    ::ShowWindow(previewPicture_, isPicture ? SW_SHOW : SW_HIDE);
    ::ShowWindow(previewText_, isText ? SW_SHOW : SW_HIDE);
    if (OnPreviewShown) OnPreviewShown(dialog_, preview, isPicture);
}

// Measures the label's place in dialog coordinates. room runs from its left edge to the widest
// dialog less the right margin; the text is elided in the middle when asked, and the label is
// sized to the text's extent plus 1, capped at room.
void FileDetailsDialog::SetLabel(HWND label, const std::wstring& text, bool elide) {
    RECT place{};
    ::GetWindowRect(label, &place);
    ::MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&place), 2);
    const HDC dc = ::GetDC(label);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0));
    const int room = Scale(kMaxClientWidth - kRightMargin, dpi_) - place.left - 1;
    const std::wstring shown = elide ? ElideMiddle(dc, font, text, room) : text;
    // The label's own font is selected so that the measured extent matches what it draws, then
    // restored before the DC is released.
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, shown.data(), static_cast<int>(shown.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(label, dc);
    ::SetWindowTextW(label, shown.c_str());
    ::MoveWindow(label, place.left, place.top, std::min<int>(size.cx + 1, room), size.cy, TRUE);
}

void FileDetailsDialog::Fill(const app::FileDetails& details) {
    StopPreview();
    // StopPreview bumps the generation only when a reader was running; this bump also makes stale
    // any message queued from a reader that had already finished.
    ++previewGeneration_;
    withPreview_ = details.preview != nullptr;
    const app::FileDetailsLines lines = app::DetailsLines(details);
    SetLabel(nameLabel_, Widen(lines.name), true);
    SetLabel(sizeLabel_, Widen(lines.size), false);
    SetLabel(createdLabel_, Widen(lines.created), false);
    SetLabel(changedLabel_, Widen(lines.changed), false);
    SetLabel(locationLabel_, Widen(lines.location), false);
    SetLabel(folderLabel_, Widen(lines.folder), true);
    SetLabel(conditionLabel_, Widen(lines.condition), true);

    // The system's icon and type name for the extension alone: it does not look for a file.
    std::wstring extension = Widen(app::ExtensionOf(details.name));
    // Adds a missing dot: "txt" becomes ".txt", and an empty extension becomes ".".
    if (extension.empty() || extension.front() != L'.') extension.insert(extension.begin(), L'.');
    SHFILEINFOW info{};
    // SHGFI_USEFILEATTRIBUTES looks up the extension alone, and the returned hIcon belongs to the
    // caller, who must destroy it.
    const DWORD_PTR found = ::SHGetFileInfoW(extension.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                                             SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_LARGEICON | SHGFI_TYPENAME);
    std::wstring typeName = found != 0 ? std::wstring(info.szTypeName) : std::wstring();
    if (typeName.empty()) {
        // Unknown to the system: named from the extension in the system's capitals.
        std::wstring upper = extension;
        for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
        typeName = Widen(app::UnknownTypeName(Narrow(upper)));
    }
    // The new icon is set before the old one is destroyed, so the control never holds a destroyed
    // icon.
    const HICON icon = found != 0 ? info.hIcon : nullptr;
    ::SendMessageW(icon_, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    if (shownIcon_ != nullptr) ::DestroyIcon(shownIcon_);
    shownIcon_ = icon;
    SetLabel(typeLabel_, Widen(app::VisibleText(Narrow(typeName))), true);

    // As wide as the widest label needs, from the design width (or the preview's) up to the
    // widest dialog.
    int needed = Scale(withPreview_ ? kPreviewClientWidth : kClientWidth, dpi_);
    for (HWND label : {nameLabel_, typeLabel_, sizeLabel_, createdLabel_, changedLabel_, locationLabel_, folderLabel_,
                       conditionLabel_}) {
        RECT place{};
        ::GetWindowRect(label, &place);
        ::MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&place), 2);
        // Each label's right edge plus the right margin can widen the dialog.
        needed = std::max<int>(needed, place.right + Scale(kRightMargin, dpi_));
    }
    needed = std::min(needed, Scale(kMaxClientWidth, dpi_));
    // The preview takes the buttons' place; they move below it.
    const int previewHeight = withPreview_ ? kPreviewHeight : 0;
    // With a preview, the buttons move down by the preview's height.
    const int buttonsTop = Scale(kShownButtonsTop + previewHeight, dpi_);
    ::SetWindowPos(cancelButton_, nullptr, Scale(kCancelButton.left, dpi_), buttonsTop, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(recoverButton_, nullptr, Scale(kRecoverButton.left, dpi_), buttonsTop, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (withPreview_) {
        const int boxTop = Scale(kShownButtonsTop + kPreviewHeadingHeight + 2, dpi_);
        ::MoveWindow(previewHeading_, Scale(kPreviewLeft, dpi_), Scale(kShownButtonsTop, dpi_), Scale(kPreviewWidth, dpi_),
                     Scale(kPreviewHeadingHeight, dpi_), FALSE);
        ::MoveWindow(previewPicture_, Scale(kPreviewLeft, dpi_), boxTop, Scale(kPreviewWidth, dpi_),
                     Scale(kPreviewBoxHeight, dpi_), FALSE);
        ::MoveWindow(previewText_, Scale(kPreviewLeft, dpi_), boxTop, Scale(kPreviewWidth, dpi_),
                     Scale(kPreviewBoxHeight, dpi_), FALSE);
        ::ShowWindow(previewHeading_, SW_SHOW);
    } else {
        for (HWND child : {previewHeading_, previewPicture_, previewText_}) ::ShowWindow(child, SW_HIDE);
    }
    // The pixel width is turned back into 96-dpi design units, as OuterSize scales them: 900
    // pixels at 144 dpi gives 600.
    const SIZE outer = OuterSize(::MulDiv(needed, 96, static_cast<int>(dpi_)), kClientHeight + previewHeight, kStyle,
                                 kExStyle, dpi_);
    ::SetWindowPos(dialog_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The read starts only after the layout, so the box size taken from dpi_ matches the controls.
    if (withPreview_) StartPreview(details);
}

bool FileDetailsDialog::Show(const app::FileDetails& details) {
    Fill(details);
    recover_ = false;
    running_ = true;
    ::EnableWindow(owner_, FALSE);
    ::ShowWindow(dialog_, SW_SHOW);
    ::SetForegroundWindow(dialog_);
    ::SetFocus(cancelButton_);
    if (OnShown) OnShown(dialog_);

    // The dialog's own modal loop; a quit asked for meanwhile ends it as "Cancel" and is
    // passed on to the window's loop.
    MSG message;
    while (running_) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW returns 0 for WM_QUIT, which is posted again with its exit code so the outer
        // loop also ends, and -1 on error; both finish as Cancel.
        if (got <= 0) {
            if (got == 0) ::PostQuitMessage(static_cast<int>(message.wParam));
            running_ = false;
            recover_ = false;
            break;
        }
        // IsDialogMessageW handles Tab between the controls and turns Esc into IDCANCEL.
        if (::IsDialogMessageW(dialog_, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // The preview's read ends before the volume is used again.
    StopPreview();
    ::EnableWindow(owner_, TRUE);
    ::ShowWindow(dialog_, SW_HIDE);
    ::SetActiveWindow(owner_);
    // true only when Recover ended the loop.
    return recover_;
}

// Only sets flags; the loop ends once the current message has been handled.
void FileDetailsDialog::Finish(bool recover) {
    recover_ = recover;
    running_ = false;
}

// Finds the dialog through the pointer stored in GWLP_USERDATA; without it, the default procedure
// answers.
LRESULT CALLBACK FileDetailsDialog::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<FileDetailsDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT FileDetailsDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // Esc comes as IDCANCEL; Enter's IDOK is no button's: it does nothing.
            if (LOWORD(wParam) == IDCANCEL) Finish(false);
            if (LOWORD(wParam) == kRecoverId) Finish(true);
            return 0;
        case WM_CLOSE: Finish(false); return 0;
        case kPreviewReadyMessage: ShowPreview(static_cast<unsigned>(wParam)); return 0;
        // Static controls and the read-only edit both ask for their colours here.
        case WM_CTLCOLORSTATIC: {
            const auto dc = reinterpret_cast<HDC>(wParam);
            const auto control = reinterpret_cast<HWND>(lParam);
            // The read-only preview box and the picture's frame on the window colour.
            if (control == previewText_ || control == previewPicture_) {
                ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
                ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
            }
            ::SetTextColor(dc, control == nameLabel_   ? kRed
                               : control == typeLabel_ ? kGray
                                                       : ::GetSysColor(COLOR_WINDOWTEXT));
            ::SetBkMode(dc, TRANSPARENT);
            // The other labels draw transparently on the button-face brush, the same as the class
            // background.
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        default: return ::DefWindowProcW(dialog_, message, wParam, lParam);
    }
}

}  // namespace brevinor::win32
