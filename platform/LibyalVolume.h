// A VolumeReader over a container handle of one of the libyal libraries (libewf,
// libvhdi, libvmdk, libqcow), which share one shape: read at an offset, close and free the
// handle, errors as objects with a backtrace. Each container's file supplies an Api:
//
//   struct Api {
//       using Handle = ...; using Error = ...;
//       static ssize_t Read(Handle*, void*, size_t, off64_t, Error**);
//       static void Release(Handle*);            // close and free
//       static void FreeError(Error**);
//       static int Backtrace(Error*, char*, size_t);
//       // How many of the `got` bytes read at offset are good (EWF: cut at a chunk
//       // whose checksum failed); the others count as unread.
//       static std::size_t GoodBytes(Handle*, std::uint64_t offset, std::size_t got);
//   };
//
// Reads are serialised: the libraries' handles keep caches that are not safe to share.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Utf8Path.h"
#include "platform/ImageReaders.h"
#include "platform/Volume.h"

namespace brevinor {

// path as the libraries take it: with the system's own separators (on Windows they read
// "Z:/images/disk.E01" as a path relative to the current folder), and on Windows in UTF-16
// for their _wide functions, since their narrow ones would read our UTF-8 in the ANSI code
// page and miss any name outside ASCII.
using LibraryPathChar = std::filesystem::path::value_type;
inline std::filesystem::path::string_type LibraryPath(const std::string& path) {
    return Utf8Path(path).make_preferred().native();
}

// A path a library gives back, as UTF-8.
inline std::string FromLibraryPath(const LibraryPathChar* name) {
    const std::u8string text = std::filesystem::path(name).u8string();
    return std::string(text.begin(), text.end());
}

// The libraries' function that takes a path, by its narrow name: its _wide variant on Windows.
#if defined(_WIN32)
#define BREVINOR_LIBYAL_PATH_FUNCTION(name) name##_wide
#else
#define BREVINOR_LIBYAL_PATH_FUNCTION(name) name
#endif

// "unable to read image header: unsupported signature": the two innermost messages of a
// libyal backtrace (one message a line, innermost first, each "function: text.").
std::string LibyalDetail(std::string_view backtrace);

template <typename Api>
std::string TakeLibyalError(typename Api::Error*& error) {
    if (error == nullptr) return "unknown error";
    char text[4096] = {};
    Api::Backtrace(error, text, sizeof text);
    Api::FreeError(&error);
    error = nullptr;
    return LibyalDetail(text);
}

template <typename Api>
class LibyalVolume final : public VolumeReader {
public:
    using Handle = typename Api::Handle;
    // Takes the open handle.
    LibyalVolume(Handle* handle, std::uint64_t size) : handle_(handle), size_(size) {}
    ~LibyalVolume() override { Api::Release(handle_); }
    LibyalVolume(const LibyalVolume&) = delete;
    LibyalVolume& operator=(const LibyalVolume&) = delete;

    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override {
        if (offset >= size_) return 0;
        const std::uint64_t inside = size_ - offset;
        const std::size_t wanted = buffer.size() < inside ? buffer.size() : static_cast<std::size_t>(inside);
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t done = 0;
        while (done < wanted) {
            typename Api::Error* error = nullptr;
            const ssize_t got = Api::Read(handle_, buffer.data() + done, wanted - done,
                                          static_cast<off64_t>(offset + done), &error);
            if (error != nullptr) Api::FreeError(&error);
            if (got <= 0) break;  // a read error: the caller sees a short count
            done += static_cast<std::size_t>(got);
        }
        return Api::GoodBytes(handle_, offset, done);
    }

    std::uint64_t Size() const override { return size_; }

private:
    Handle* handle_;
    std::uint64_t size_;
    std::mutex mutex_;
};

// The result of opening a container whose handle the library has opened: the reader over
// it, or a refusal with the library's reason when the disk's first sector cannot be read
// (the handle is then released). Everything starts there (the partition table, a lone
// volume's boot sector): when the image's tables send that read outside the file, the
// library's reason tells the user more than a count of unread bytes would.
template <typename Api>
OpenDiskResult LibyalDisk(const std::string& path, ImageFormat format, typename Api::Handle* handle,
                          std::uint64_t size, std::vector<std::string> files) {
    std::uint8_t sector[512];
    typename Api::Error* error = nullptr;
    const ssize_t got = Api::Read(handle, sector, size < sizeof sector ? static_cast<std::size_t>(size) : sizeof sector,
                                  0, &error);
    if (got < 0 || error != nullptr) {
        const std::string reason = TakeLibyalError<Api>(error);
        Api::Release(handle);
        return ContainerFailure(path, format, EIO, "its first sector cannot be read: " + reason);
    }
    OpenDiskResult result;
    result.format = format;
    result.files = std::move(files);
    result.disk = std::make_unique<LibyalVolume<Api>>(handle, size);
    return result;
}

}  // namespace brevinor
