// EWF images through libewf: E01, and Ex01 where the installed libewf reads it. The
// segment files are found with libewf_glob from the first one's name. An image whose
// segment files are truncated or missing is refused at opening. A chunk whose checksum
// fails is not handed out: libewf returns some bytes for it and only records the failure,
// so every read is checked against that record and cut short at the first failed chunk;
// the caller counts the rest as unread. Sectors the imaging tool could not read from the
// original disk (its acquiry errors, stored as filler) are unread in the same way.
#include <libewf.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/ImageReaders.h"
#include "platform/LibyalVolume.h"
#include "platform/SharedLibrary.h"

namespace brevinor {
namespace {

// libewf_glob's names are freed by its own function: libewf_glob_wide_free on Windows.
#if defined(_WIN32)
#define EWF_GLOB_FREE libewf_glob_wide_free
#else
#define EWF_GLOB_FREE libewf_glob_free
#endif

// The functions called, bound from libewf when the first image that needs them is opened.
#define EWF_FUNCTIONS(X) \
    X(libewf_handle_read_random) X(libewf_handle_close) X(libewf_handle_free) X(libewf_error_free) \
    X(libewf_error_backtrace_sprint) X(libewf_handle_get_bytes_per_sector) \
    X(libewf_handle_get_number_of_checksum_errors) X(libewf_handle_get_number_of_acquiry_errors) \
    X(libewf_handle_get_checksum_error) X(libewf_handle_get_acquiry_error) X(BREVINOR_LIBYAL_PATH_FUNCTION(libewf_glob)) \
    X(libewf_handle_initialize) X(EWF_GLOB_FREE) X(BREVINOR_LIBYAL_PATH_FUNCTION(libewf_handle_open)) \
    X(libewf_handle_segment_files_corrupted) X(libewf_handle_get_media_size)

BREVINOR_SHARED_LIBRARY(EwfLibrary, BREVINOR_LIBEWF_SONAME, EWF_FUNCTIONS)

struct EwfApi {
    using Handle = libewf_handle_t;
    using Error = libewf_error_t;
    static ssize_t Read(Handle* h, void* buffer, size_t size, off64_t offset, Error** error) {
        return Lib().libewf_handle_read_random(h, buffer, size, offset, error);
    }
    static void Release(Handle* h) {
        Lib().libewf_handle_close(h, nullptr);
        Lib().libewf_handle_free(&h, nullptr);
    }
    static void FreeError(Error** error) { Lib().libewf_error_free(error); }
    static int Backtrace(Error* error, char* text, size_t size) { return Lib().libewf_error_backtrace_sprint(error, text, size); }
    static std::size_t GoodBytes(Handle* h, std::uint64_t offset, std::size_t got) {
        std::uint32_t bytesPerSector = 0;
        std::uint32_t failed = 0;
        std::uint32_t unread = 0;
        if (Lib().libewf_handle_get_bytes_per_sector(h, &bytesPerSector, nullptr) != 1 ||
            Lib().libewf_handle_get_number_of_checksum_errors(h, &failed, nullptr) != 1 ||
            Lib().libewf_handle_get_number_of_acquiry_errors(h, &unread, nullptr) != 1) {
            return 0;  // the records cannot be read: trust nothing
        }
        std::uint64_t end = offset + got;  // got is bounded by the media size, itself below 2^64
        // Cuts the read short at the first bad range in it; false when the range is unusable.
        auto cutAt = [&](std::uint64_t firstSector, std::uint64_t sectors) {
            std::uint64_t badStart = 0;
            std::uint64_t badBytes = 0;
            std::uint64_t badEnd = 0;
            if (__builtin_mul_overflow(firstSector, bytesPerSector, &badStart) ||
                __builtin_mul_overflow(sectors, bytesPerSector, &badBytes) ||
                __builtin_add_overflow(badStart, badBytes, &badEnd)) {
                return false;
            }
            if (badStart < end && badEnd > offset) end = badStart > offset ? badStart : offset;
            return true;
        };
        for (std::uint32_t i = 0; i < failed; ++i) {
            std::uint64_t first = 0;
            std::uint64_t count = 0;
            if (Lib().libewf_handle_get_checksum_error(h, i, &first, &count, nullptr) != 1 || !cutAt(first, count)) return 0;
        }
        for (std::uint32_t i = 0; i < unread; ++i) {
            std::uint64_t first = 0;
            std::uint64_t count = 0;
            if (Lib().libewf_handle_get_acquiry_error(h, i, &first, &count, nullptr) != 1 || !cutAt(first, count)) return 0;
        }
        return static_cast<std::size_t>(end - offset);
    }
};

}  // namespace

OpenDiskResult OpenEwfImage(const std::string& path, ImageFormat format) {
    if (!Lib().error.empty()) return ContainerFailure(path, format, ENOTSUP, Lib().error);
    libewf_error_t* error = nullptr;
    LibraryPathChar** names = nullptr;
    int count = 0;
    const auto name = LibraryPath(path);
    if (Lib().BREVINOR_LIBYAL_PATH_FUNCTION(libewf_glob)(name.c_str(), name.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, &error) != 1) {
        return ContainerFailure(path, format, EINVAL, "cannot find its segment files: " + TakeLibyalError<EwfApi>(error));
    }
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) files.push_back(FromLibraryPath(names[i]));

    libewf_handle_t* handle = nullptr;
    if (Lib().libewf_handle_initialize(&handle, &error) != 1) {
        Lib().EWF_GLOB_FREE(names, count, nullptr);
        return ContainerFailure(path, format, ENOMEM, TakeLibyalError<EwfApi>(error));
    }
    const int opened =
        Lib().BREVINOR_LIBYAL_PATH_FUNCTION(libewf_handle_open)(handle, names, count, LIBEWF_OPEN_READ, &error);
    Lib().EWF_GLOB_FREE(names, count, nullptr);
    if (opened != 1) {
        Lib().libewf_handle_free(&handle, nullptr);
        return ContainerFailure(path, format, EINVAL, TakeLibyalError<EwfApi>(error));
    }
    if (Lib().libewf_handle_segment_files_corrupted(handle, nullptr) != 0) {
        EwfApi::Release(handle);
        return ContainerFailure(path, format, EIO,
                                "the image is incomplete: a segment file is truncated, damaged or missing");
    }
    size64_t mediaSize = 0;
    if (Lib().libewf_handle_get_media_size(handle, &mediaSize, &error) != 1 || mediaSize == 0) {
        EwfApi::Release(handle);
        return ContainerFailure(path, format, EIO,
                                error != nullptr ? TakeLibyalError<EwfApi>(error) : "the image holds no data");
    }
    return LibyalDisk<EwfApi>(path, format, handle, mediaSize, std::move(files));
}

}  // namespace brevinor
