// VHD and VHDX images through libvhdi. A differencing image needs its parent's bytes,
// which this program does not look for: it is refused with that reason.
#include <libvhdi.h>

#include <cerrno>

#include "platform/ImageReaders.h"
#include "platform/LibyalVolume.h"
#include "platform/SharedLibrary.h"

namespace brevinor {
namespace {

// The functions called, bound from libvhdi when the first image that needs them is opened.
#define VHDI_FUNCTIONS(X) \
    X(libvhdi_file_read_buffer_at_offset) X(libvhdi_file_close) X(libvhdi_file_free) X(libvhdi_error_free) \
    X(libvhdi_error_backtrace_sprint) X(libvhdi_file_initialize) X(BREVINOR_LIBYAL_PATH_FUNCTION(libvhdi_file_open)) \
    X(libvhdi_file_get_disk_type) X(libvhdi_file_get_media_size)

// OpenVhdiImage treats a nonempty Lib().error as the library being unavailable and fails with
// ENOTSUP and that text.
BREVINOR_SHARED_LIBRARY(VhdiLibrary, BREVINOR_LIBVHDI_SONAME, VHDI_FUNCTIONS)

struct VhdiApi {
    using Handle = libvhdi_file_t;
    using Error = libvhdi_error_t;
    // These static members give LibyalDisk<VhdiApi> and TakeLibyalError<VhdiApi> the libvhdi calls
    // they make; Read passes offset and size straight through.
    static ssize_t Read(Handle* h, void* buffer, size_t size, off64_t offset, Error** error) {
        return Lib().libvhdi_file_read_buffer_at_offset(h, buffer, size, offset, error);
    }
    // Used only once the file has opened; the path where the open itself failed frees without
    // closing.
    static void Release(Handle* h) {
        Lib().libvhdi_file_close(h, nullptr);
        Lib().libvhdi_file_free(&h, nullptr);
    }
    static void FreeError(Error** error) { Lib().libvhdi_error_free(error); }
    static int Backtrace(Error* error, char* text, size_t size) { return Lib().libvhdi_error_backtrace_sprint(error, text, size); }
    // Every byte the library returns counts as good, whatever the offset.
    static std::size_t GoodBytes(Handle*, std::uint64_t, std::size_t got) { return got; }
};

}  // namespace

OpenDiskResult OpenVhdiImage(const std::string& path, ImageFormat format) {
    if (!Lib().error.empty()) return ContainerFailure(path, format, ENOTSUP, Lib().error);
    libvhdi_error_t* error = nullptr;
    libvhdi_file_t* file = nullptr;
    // libvhdi calls return 1 on success, so any other value is failure and error is handed to
    // TakeLibyalError for its text.
    if (Lib().libvhdi_file_initialize(&file, &error) != 1) {
        return ContainerFailure(path, format, ENOMEM, TakeLibyalError<VhdiApi>(error));
    }
    if (Lib().BREVINOR_LIBYAL_PATH_FUNCTION(libvhdi_file_open)(file, LibraryPath(path).c_str(), LIBVHDI_OPEN_READ, &error) != 1) {
        // The open failed, so the file is only freed, not closed.
        Lib().libvhdi_file_free(&file, nullptr);
        return ContainerFailure(path, format, EINVAL, TakeLibyalError<VhdiApi>(error));
    }
    std::uint32_t diskType = 0;
    size64_t mediaSize = 0;
    // Either query failing releases the opened file and reports the library's error as EINVAL.
    if (Lib().libvhdi_file_get_disk_type(file, &diskType, &error) != 1 ||
        Lib().libvhdi_file_get_media_size(file, &mediaSize, &error) != 1) {
        VhdiApi::Release(file);
        return ContainerFailure(path, format, EINVAL, TakeLibyalError<VhdiApi>(error));
    }
    // A differencing image is refused before any read, since its bytes depend on a parent image
    // that is never opened here.
    if (diskType == LIBVHDI_DISK_TYPE_DIFFERENTIAL) {
        VhdiApi::Release(file);
        return ContainerFailure(path, format, ENOTSUP,
                                "a differencing image holds only the changes to its parent image; open the parent "
                                "merged with it (qemu-img convert) instead");
    }
    // A media size of 0 is refused rather than opened as an empty volume.
    if (mediaSize == 0) {
        VhdiApi::Release(file);
        return ContainerFailure(path, format, EINVAL, "the image holds no data");
    }
    // file and mediaSize pass to LibyalDisk, and the list of files holds just path.
    return LibyalDisk<VhdiApi>(path, format, file, mediaSize, {path});
}

}  // namespace brevinor
