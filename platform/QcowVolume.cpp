// QCOW images through libqcow. An image with a backing file holds only the changes to it,
// and an encrypted one needs a key: both are refused with that reason. The L1 table is
// checked against the file's size when the image is opened (platform/ContainerTables.h).
#include <libqcow.h>

#include <cerrno>
#include <vector>

#include "platform/ImageReaders.h"
#include "platform/LibyalVolume.h"
#include "platform/SharedLibrary.h"

namespace brevinor {
namespace {

// The functions called, bound from libqcow when the first image that needs them is opened.
#define QCOW_FUNCTIONS(X) \
    X(libqcow_file_read_buffer_at_offset) X(libqcow_file_close) X(libqcow_file_free) X(libqcow_error_free) \
    X(libqcow_error_backtrace_sprint) X(libqcow_file_initialize) X(BREVINOR_LIBYAL_PATH_FUNCTION(libqcow_file_open)) \
    X(libqcow_file_get_utf8_backing_filename_size) X(libqcow_file_get_encryption_method) \
    X(libqcow_file_get_media_size) X(libqcow_file_get_utf8_backing_filename)

BREVINOR_SHARED_LIBRARY(QcowLibrary, BREVINOR_LIBQCOW_SONAME, QCOW_FUNCTIONS)

struct QcowApi {
    using Handle = libqcow_file_t;
    using Error = libqcow_error_t;
    static ssize_t Read(Handle* h, void* buffer, size_t size, off64_t offset, Error** error) {
        return Lib().libqcow_file_read_buffer_at_offset(h, buffer, size, offset, error);
    }
    static void Release(Handle* h) {
        Lib().libqcow_file_close(h, nullptr);
        Lib().libqcow_file_free(&h, nullptr);
    }
    static void FreeError(Error** error) { Lib().libqcow_error_free(error); }
    static int Backtrace(Error* error, char* text, size_t size) { return Lib().libqcow_error_backtrace_sprint(error, text, size); }
    static std::size_t GoodBytes(Handle*, std::uint64_t, std::size_t got) { return got; }
};

// " NAME" of the backing file the header names (size bytes with the terminator), or "".
std::string BackingFileName(libqcow_file_t* file, std::size_t size) {
    std::vector<std::uint8_t> name(size, 0);
    if (Lib().libqcow_file_get_utf8_backing_filename(file, name.data(), size, nullptr) != 1) return {};
    return " " + std::string(reinterpret_cast<const char*>(name.data()));
}

}  // namespace

OpenDiskResult OpenQcowImage(const std::string& path) {
    const ImageFormat format = ImageFormat::Qcow;
    if (!Lib().error.empty()) return ContainerFailure(path, format, ENOTSUP, Lib().error);
    libqcow_error_t* error = nullptr;
    libqcow_file_t* file = nullptr;
    if (Lib().libqcow_file_initialize(&file, &error) != 1) {
        return ContainerFailure(path, format, ENOMEM, TakeLibyalError<QcowApi>(error));
    }
    if (Lib().BREVINOR_LIBYAL_PATH_FUNCTION(libqcow_file_open)(file, LibraryPath(path).c_str(), LIBQCOW_OPEN_READ, &error) != 1) {
        Lib().libqcow_file_free(&file, nullptr);
        return ContainerFailure(path, format, EINVAL, TakeLibyalError<QcowApi>(error));
    }
    std::string refusal;
    std::size_t backingNameSize = 0;
    std::uint32_t encryption = LIBQCOW_ENCRYPTION_METHOD_NONE;
    size64_t mediaSize = 0;
    if (Lib().libqcow_file_get_utf8_backing_filename_size(file, &backingNameSize, nullptr) == 1 && backingNameSize > 1) {
        refusal = "the image holds only the changes to its backing file" + BackingFileName(file, backingNameSize) +
                  ", which Brevinor does not read; open them merged (qemu-img convert) instead";
    } else if (Lib().libqcow_file_get_encryption_method(file, &encryption, nullptr) == 1 &&
               encryption != LIBQCOW_ENCRYPTION_METHOD_NONE) {
        refusal = "the image is encrypted";
    } else if (Lib().libqcow_file_get_media_size(file, &mediaSize, &error) != 1) {
        refusal = TakeLibyalError<QcowApi>(error);
    } else if (mediaSize == 0) {
        refusal = "the image holds no data";
    }
    if (!refusal.empty()) {
        QcowApi::Release(file);
        return ContainerFailure(path, format, ENOTSUP, refusal);
    }
    return LibyalDisk<QcowApi>(path, format, file, mediaSize, {path});
}

}  // namespace brevinor
