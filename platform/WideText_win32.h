// UTF-8 to UTF-16 and back at the Win32 calls, the system's error texts, and paths that
// may pass MAX_PATH. Only the *_win32.cpp files use this header: the rest of the program
// holds every text in UTF-8.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace brevinor {

// UTF-8 to UTF-16; malformed bytes become U+FFFD.
std::wstring Widen(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

// The system's text for a Win32 error code, in UTF-8, without the trailing line break
// ("The system cannot find the file specified.").
std::string SystemErrorText(DWORD code);

// A UTF-8 path as a Win32 call takes it: UTF-16, made absolute, and given the \\?\ prefix
// when it is long enough to need it, so a deep output folder is not cut at MAX_PATH.
// Device paths (\\.\C:) and paths that have the prefix already pass unchanged.
std::wstring Win32Path(std::string_view utf8);

// A handle that closes itself.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = other.Release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    void Reset() {
        if (Valid()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace brevinor
