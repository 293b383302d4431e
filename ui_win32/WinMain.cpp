// brevinor.exe [VOLUME...]: the desktop program for Windows. Volumes named on the command
// line (drive letters such as X:, \\.\X:, image files) come first in the drive box, the
// first of them selected, and the fixed drives follow; each NTFS partition of a whole disk
// image is an entry of its own.
//
// brevinor.exe --self-test STAGE [FILE_NAME [OUT_FOLDER]] VOLUME drives the window through
// its own handlers, for the screenshot script and the Windows tests, and says on standard
// output when it has reached each step ("self-test: shown", "self-test: scanned N rows",
// "self-test: details shown", "self-test: recovered"):
//   shown      the window with VOLUME in its drive box;
//   scanned    and then scanned ("Scan Drive");
//   sorted     and then "by Name" clicked: says "self-test: sorted" and the names in the
//              grid's order, one "self-test: row NAME" line each;
//   details    and then the row of FILE_NAME current and "Recover the Selected File"
//              pressed: the details dialog stays on screen; once its preview shows, says
//              "self-test: preview shown, picture|no picture: HEADING";
//   preview    the same, but the dialog is cancelled once its preview shows and the
//              program ends, 0 when a preview showed;
//   recovered  but the details opened with Enter on the list, then "Recover" pressed in the
//              details dialog and the file saved into OUT_FOLDER under its own name; the
//              exit status is 0 when the recovery ended with its success box, else 1;
//   last-row   and then the list made 100,000 rows long (made-up rows after the scanned
//              ones) and its last row made current: says "self-test: last row above the
//              button" when all of it shows above the Recover button, else "self-test: last
//              row covered";
//   recovering and then the first 10,000 rows selected and recovered into OUT_FOLDER:
//              once the work line has passed the first file, says "self-test: recovering
//              WORK LINE" and holds the window still for 5 seconds (a screenshot shows the
//              progress and the button that stops it), then presses that button; says
//              "self-test: recovery ended" after the summary.
// The window stays open after the first three, last-row and recovering until it is closed. The boxes go to the
// standard error instead of the screen.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/FilePreview.h"
#include "platform/VolumeSelection.h"
#include "platform/WideText_win32.h"
#include "ui_win32/MainWindow.h"
#include "ui_win32/MainWindowParts.h"

namespace {

using brevinor::Narrow;
using brevinor::Widen;

// One line on standard output (or standard error), written whole and at once, when the
// program has such a handle (a console or a pipe, as under Wine or a test).
void Say(DWORD stream, const std::string& line) {
    const HANDLE handle = ::GetStdHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::FlushFileBuffers(handle);
}

std::vector<std::string> Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) arguments.push_back(Narrow(list[i]));
        ::LocalFree(list);
    }
    return arguments;
}

struct SelfTest {
    enum class Stage { Shown, Scanned, Sorted, Details, Preview, Recovered, LastRow, Recovering } stage = Stage::Shown;
    std::string fileName;
    std::string outFolder;
};

// Parses "--self-test STAGE [FILE_NAME [OUT_FOLDER]] VOLUME" off the front of arguments.
std::optional<SelfTest> TakeSelfTest(std::vector<std::string>& arguments) {
    if (arguments.size() < 3 || arguments[0] != "--self-test") return std::nullopt;
    SelfTest test;
    const std::string& stage = arguments[1];
    std::size_t used = 2;
    if (stage == "shown") {
        test.stage = SelfTest::Stage::Shown;
    } else if (stage == "scanned") {
        test.stage = SelfTest::Stage::Scanned;
    } else if (stage == "sorted") {
        test.stage = SelfTest::Stage::Sorted;
    } else if (stage == "last-row") {
        test.stage = SelfTest::Stage::LastRow;
    } else if (stage == "recovering" && arguments.size() >= 4) {
        test.stage = SelfTest::Stage::Recovering;
        test.outFolder = arguments[2];
        used = 3;
    } else if ((stage == "details" || stage == "preview") && arguments.size() >= 4) {
        test.stage = stage == "details" ? SelfTest::Stage::Details : SelfTest::Stage::Preview;
        test.fileName = arguments[2];
        used = 3;
    } else if (stage == "recovered" && arguments.size() >= 5) {
        test.stage = SelfTest::Stage::Recovered;
        test.fileName = arguments[2];
        test.outFolder = arguments[3];
        used = 4;
    } else {
        return std::nullopt;
    }
    arguments.erase(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(used));
    return test;
}

// The self-test's recovery of many rows: the window being recovered into, and the work
// line seen last.
brevinor::win32::MainWindow* recoveringWindow = nullptr;
std::string recoveringWork;

// Once the work line is painted: says it, holds the window still for the screenshot, then
// presses the button, now "Stop the Recovery". A timer procedure of its own, as the 32-bit
// build's timers are called with the system's calling convention.
void CALLBACK StopTheRecoveryShown(HWND handle, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(handle, id);
    ::UpdateWindow(handle);
    Say(STD_OUTPUT_HANDLE, "self-test: recovering " + recoveringWork);
    ::Sleep(5000);
    recoveringWindow->Presenter().Recover();
}

// The first 10,000 rows recovered into outFolder, held still on screen once the work line
// shows the recovery under way, then stopped with the button.
void RecoverManyFiles(brevinor::win32::MainWindow& window, const std::string& outFolder) {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < window.Rows().Size() && row < 10'000; ++row) rows.push_back(row);
    window.SelectRows(rows, 1);
    window.FolderOverride = [&] { return outFolder; };
    recoveringWindow = &window;
    window.OnDriveLabelSet = [&](brevinor::DriveLabel label, std::string_view text) {
        if (label != brevinor::DriveLabel::Work || !text.starts_with("File ") || text.starts_with("File 1 of")) return;
        window.OnDriveLabelSet = nullptr;
        recoveringWork = text;
        // On the next turn of the window's loop, once the line is painted.
        ::SetTimer(window.Handle(), 1, 50, StopTheRecoveryShown);
    };
    window.RecoverBtnClick();
    Say(STD_OUTPUT_HANDLE, "self-test: recovery ended");
}

// Drives the window to the stage; the exit status when the program ends here.
std::optional<int> RunSelfTest(brevinor::win32::MainWindow& window, const SelfTest& test) {
    bool succeeded = false;
    window.BoxOverride = [&](brevinor::BoxKind kind, std::string_view caption, std::string_view text) {
        std::string line = "[";
        line.append(caption).append("] ").append(text);
        Say(STD_ERROR_HANDLE, line);
        // The recovery's closing box: information when the file was saved whole, a warning or
        // an error otherwise.
        succeeded = kind == brevinor::BoxKind::Information;
    };
    window.Pump();
    Say(STD_OUTPUT_HANDLE, "self-test: shown");
    if (test.stage == SelfTest::Stage::Shown) return std::nullopt;

    window.ScanBtnClick();
    Say(STD_OUTPUT_HANDLE, "self-test: scanned " + std::to_string(window.Rows().Size()) + " rows");
    if (test.stage == SelfTest::Stage::Scanned) return std::nullopt;
    if (test.stage == SelfTest::Stage::Sorted) {
        // As a click on the item does it: the window's own command, then its repaint.
        const HWND byName = ::GetDlgItem(window.Handle(), brevinor::win32::kSortByNameId);
        ::SendMessageW(byName, BM_CLICK, 0, 0);
        window.Pump();
        std::string said = "self-test: sorted";
        for (std::size_t i = 0; i < window.Rows().Size(); ++i) said.append("\nself-test: row ").append(window.Rows().Name(i));
        Say(STD_OUTPUT_HANDLE, said);
        return std::nullopt;
    }
    if (test.stage == SelfTest::Stage::LastRow) {
        std::vector<brevinor::FoundFile> more;
        for (std::size_t row = window.Rows().Size(); row < 100'000; ++row) {
            brevinor::FoundFile file;
            file.location = 0x40000000ULL + row * 1024;
            file.name = "row " + std::to_string(row + 1) + ".txt";
            file.size = row;
            more.push_back(std::move(file));
        }
        window.Presenter().AppendRows(more);
        window.SetCurrentRow(static_cast<int>(window.Rows().Size()));
        window.Pump();
        const HWND list = ::GetDlgItem(window.Handle(), brevinor::win32::kListId);
        const HWND button = ::GetDlgItem(window.Handle(), brevinor::win32::kRecoverId);
        RECT row{};
        RECT buttonRect{};
        ListView_GetItemRect(list, static_cast<int>(window.Rows().Size()) - 1, &row, LVIR_BOUNDS);
        ::MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
        ::GetWindowRect(button, &buttonRect);
        Say(STD_OUTPUT_HANDLE, row.bottom <= buttonRect.top && row.top < row.bottom ? "self-test: last row above the button"
                                                                                   : "self-test: last row covered");
        return std::nullopt;
    }
    if (test.stage == SelfTest::Stage::Recovering) {
        RecoverManyFiles(window, test.outFolder);
        return std::nullopt;
    }

    std::optional<std::size_t> row;
    for (std::size_t i = 0; i < window.Rows().Size() && !row; ++i) {
        if (window.Rows().Name(i) == test.fileName) row = i;
    }
    if (!row) {
        Say(STD_ERROR_HANDLE, "self-test: no row named " + test.fileName);
        return 1;
    }
    window.SetCurrentRow(static_cast<int>(*row) + 1);
    window.Pump();
    window.DetailsDialog().OnShown = [&](HWND dialog) {
        Say(STD_OUTPUT_HANDLE, "self-test: details shown");
        // The recovery goes on as if "Recover" were pressed.
        if (test.stage == SelfTest::Stage::Recovered) {
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(brevinor::win32::FileDetailsDialog::kRecoverId, BN_CLICKED), 0);
        }
    };
    bool previewShown = false;
    window.DetailsDialog().OnPreviewShown = [&](HWND dialog, const brevinor::app::FilePreview& preview, bool picture) {
        previewShown = true;
        std::string heading = preview.Heading();
        for (char& c : heading) {
            if (c == '\n') c = ' ';
        }
        Say(STD_OUTPUT_HANDLE,
            std::string("self-test: preview shown, ") + (picture ? "picture: " : "no picture: ") + heading);
        if (test.stage == SelfTest::Stage::Preview) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    if (test.stage == SelfTest::Stage::Recovered) {
        window.SavePathOverride = [&](std::string_view presetName) {
            return test.outFolder + "\\" + std::string(presetName);
        };
    }
    succeeded = false;  // the last box of the recovery tells
    if (test.stage == SelfTest::Stage::Recovered) {
        // Enter on the list opens the row's details, as the Recover button does.
        const HWND list = ::GetDlgItem(window.Handle(), brevinor::win32::kListId);
        ::SetFocus(list);
        ::SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    } else {
        window.RecoverBtnClick();
    }
    if (test.stage == SelfTest::Stage::Details) return std::nullopt;
    if (test.stage == SelfTest::Stage::Preview) return previewShown ? 0 : 1;
    Say(STD_OUTPUT_HANDLE, succeeded ? "self-test: recovered" : "self-test: not recovered");
    return succeeded ? 0 : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES |
                                                       ICC_TAB_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);

    std::vector<std::string> arguments = Arguments();
    const std::optional<SelfTest> selfTest = TakeSelfTest(arguments);
    int status = 0;
    try {
        // Each NTFS partition of a disk or disk image named here is an entry of its own.
        std::vector<std::string> volumes;
        for (const std::string& argument : arguments) {
            for (std::string& name : brevinor::NtfsVolumeNames(argument)) volumes.push_back(std::move(name));
        }
        brevinor::win32::MainWindow window(volumes);
        ::ShowWindow(window.Handle(), showCommand == SW_HIDE ? SW_SHOWNORMAL : showCommand);
        ::UpdateWindow(window.Handle());
        if (selfTest) {
            if (const std::optional<int> ended = RunSelfTest(window, *selfTest)) {
                ::CoUninitialize();
                return *ended;
            }
        }
        status = window.Run();
    } catch (const std::exception& error) {
        ::MessageBoxW(nullptr, Widen(error.what()).c_str(), L"Error", MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
        status = 1;
    }
    ::CoUninitialize();
    return status;
}
