// Output files over Win32: a temporary file created with CREATE_NEW beside the output,
// WriteFile, FlushFileBuffers, SetFileTime, then MoveFileExW onto the chosen name (with
// MOVEFILE_REPLACE_EXISTING only when a regular file may be replaced).
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "platform/OutputFile.h"
#include "platform/OutputFileSteps.h"
#include "platform/WideText_win32.h"

namespace brevinor {
namespace {

// The largest piece one WriteFile is given (its count is a DWORD).
constexpr std::size_t kMaxWritePiece = 1u << 30;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string(".");  // "C:name"
    }
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);  // "\" or "C:\"
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || IsSeparator(folder.back()) || folder.back() == ':') return folder + name;
    return folder + "\\" + name;
}

// What a file handle of this type is, for a refusal; empty for a file on a disk.
std::string NotRegularReason(const std::string& path) {
    const std::wstring wide = Win32Path(path);
    // A reserved device name (NUL, CON, COM1, ...) is turned into the device's own path.
    if (wide.rfind(L"\\\\.\\", 0) == 0 && Widen(path).rfind(L"\\\\.\\", 0) != 0) {
        return "it is a device, not a regular file";
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "it is a symbolic link or junction, not a regular file";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder, not a regular file";
    UniqueHandle handle(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) return {};
    switch (::GetFileType(handle.Get())) {
        case FILE_TYPE_DISK: return {};
        case FILE_TYPE_CHAR: return "it is a device, not a regular file";
        case FILE_TYPE_PIPE: return "it is a named pipe, not a regular file";
        default: return "it is something other than a file, not a regular file";
    }
}

// Creates a new, empty temporary file in folder; returns its handle and sets path.
UniqueHandle CreateTemporary(const std::string& folder, std::string& path, DWORD& error) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        char name[64];
        std::snprintf(name, sizeof name, ".brevinor-%lu-%llx-%u.tmp", static_cast<unsigned long>(::GetCurrentProcessId()),
                      tick, ++counter);
        path = JoinPath(folder, name);
        UniqueHandle handle(::CreateFileW(Win32Path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (handle.Valid()) return handle;
        error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return handle;
    }
    return UniqueHandle();
}

bool WriteAll(HANDLE handle, ByteView data, DWORD& error) {
    std::size_t done = 0;
    while (done < data.size()) {
        const auto piece = static_cast<DWORD>(std::min(data.size() - done, kMaxWritePiece));
        DWORD written = 0;
        if (!::WriteFile(handle, data.data() + done, piece, &written, nullptr)) {
            error = ::GetLastError();
            return false;
        }
        if (written == 0) {
            error = ERROR_WRITE_FAULT;
            return false;
        }
        done += written;
    }
    return true;
}

bool IsAlreadyExists(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

}  // namespace

bool PathExists(const std::string& path) {
    return ::GetFileAttributesW(Win32Path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string WhyNotReplaceable(const std::string& path) { return NotRegularReason(path); }

std::string AlreadyExistsText() { return SystemErrorText(ERROR_FILE_EXISTS); }

TemporaryFile::TemporaryFile(const std::string& outputPath) {
    DWORD error = 0;
    UniqueHandle file = CreateTemporary(FolderOf(outputPath), path_, error);
    if (!file.Valid()) {
        systemError_ = error;
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file.Release());
    created_ = true;
}

TemporaryFile::~TemporaryFile() { Close(); }

bool TemporaryFile::Write(ByteView piece) {
    DWORD error = 0;
    if (WriteAll(reinterpret_cast<HANDLE>(handle_), piece, error)) return true;
    systemError_ = error;
    return false;
}

bool TemporaryFile::Finish(const WriteFileOptions& options) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // Every file is flushed, syncEachFile or not: flushing a whole volume takes a handle to
    // the volume itself, which only an administrator may open (see FlushFileSystemOf).
    bool ok = ::FlushFileBuffers(file) != 0;
    if (ok && options.modificationFileTime) {
        // NTFS time stamps and FILETIME count the same 100 ns from the same day in 1601.
        FILETIME time{};
        time.dwLowDateTime = static_cast<DWORD>(*options.modificationFileTime & 0xFFFFFFFFu);
        time.dwHighDateTime = static_cast<DWORD>(*options.modificationFileTime >> 32);
        ok = ::SetFileTime(file, nullptr, nullptr, &time) != 0;
    }
    if (!ok) systemError_ = ::GetLastError();
    Close();
    return ok;
}

void TemporaryFile::Close() {
    if (handle_ == -1) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

void TemporaryFile::Remove() { ::DeleteFileW(Win32Path(path_).c_str()); }

Placement TemporaryFile::MoveTo(const std::string& outputPath, bool replaceExisting) {
    Placement placement;
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (replaceExisting) {
        // Checked again right before the move; the move itself replaces a directory
        // entry only, never what a link points to.
        placement.refusal = WhyNotReplaceable(outputPath);
        if (!placement.refusal.empty()) return placement;
        flags |= MOVEFILE_REPLACE_EXISTING;
    }
    if (!::MoveFileExW(Win32Path(path_).c_str(), Win32Path(outputPath).c_str(), flags)) {
        const DWORD error = ::GetLastError();
        placement.alreadyExists = IsAlreadyExists(error) && !replaceExisting;
        placement.error = SystemErrorText(error);
    }
    return placement;
}

std::string TemporaryFile::FailureText() const {
    return systemError_ != 0 ? SystemErrorText(systemError_) : std::string("the data could not be produced");
}

// The files of a batch were each flushed as they were written (WriteFileAtomically), so
// there is nothing left to flush.
bool FlushFileSystemOf(const std::string&, std::string& error) {
    error.clear();
    return true;
}

}  // namespace brevinor
