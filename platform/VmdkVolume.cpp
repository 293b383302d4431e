// VMDK images through libvmdk: a descriptor file and its extent files (or one file that
// holds both), the extents looked for beside the descriptor. A differencing image (one
// with a parent) holds only the changes to its parent: it is refused with that reason.
#if defined(_WIN32)
// libvmdk.h declares libvmdk_handle_set_extent_data_files_path_wide under the library's own
// build flag, not under LIBVMDK_HAVE_WIDE_CHARACTER_TYPE as its other _wide functions; the
// Windows library has it.
#define HAVE_WIDE_CHARACTER_TYPE 1
#endif
#include <libvmdk.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/Utf8Path.h"
#include "platform/ImageReaders.h"
#include "platform/LibyalVolume.h"
#include "platform/SharedLibrary.h"

namespace brevinor {
namespace {

// The functions called, bound from libvmdk when the first image that needs them is opened.
#define VMDK_FUNCTIONS(X) \
    X(libvmdk_handle_read_buffer_at_offset) X(libvmdk_handle_close) X(libvmdk_handle_free) X(libvmdk_error_free) \
    X(libvmdk_error_backtrace_sprint) X(libvmdk_handle_get_number_of_extents) \
    X(libvmdk_handle_get_extent_descriptor) X(libvmdk_extent_descriptor_get_utf8_filename_size) \
    X(libvmdk_extent_descriptor_get_utf8_filename) X(libvmdk_extent_descriptor_free) \
    X(libvmdk_handle_initialize) X(BREVINOR_LIBYAL_PATH_FUNCTION(libvmdk_handle_open)) X(libvmdk_handle_get_utf8_parent_filename_size) \
    X(BREVINOR_LIBYAL_PATH_FUNCTION(libvmdk_handle_set_extent_data_files_path)) X(libvmdk_handle_open_extent_data_files) \
    X(libvmdk_handle_get_media_size) X(libvmdk_handle_get_disk_type)

BREVINOR_SHARED_LIBRARY(VmdkLibrary, BREVINOR_LIBVMDK_SONAME, VMDK_FUNCTIONS)

struct VmdkApi {
    using Handle = libvmdk_handle_t;
    using Error = libvmdk_error_t;
    static ssize_t Read(Handle* h, void* buffer, size_t size, off64_t offset, Error** error) {
        return Lib().libvmdk_handle_read_buffer_at_offset(h, buffer, size, offset, error);
    }
    static void Release(Handle* h) {
        Lib().libvmdk_handle_close(h, nullptr);
        Lib().libvmdk_handle_free(&h, nullptr);
    }
    static void FreeError(Error** error) { Lib().libvmdk_error_free(error); }
    static int Backtrace(Error* error, char* text, size_t size) { return Lib().libvmdk_error_backtrace_sprint(error, text, size); }
    static std::size_t GoodBytes(Handle*, std::uint64_t, std::size_t got) { return got; }
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The extent files the descriptor names, as paths beside it.
std::vector<std::string> ExtentFiles(libvmdk_handle_t* handle, const std::string& folder) {
    std::vector<std::string> files;
    int count = 0;
    if (Lib().libvmdk_handle_get_number_of_extents(handle, &count, nullptr) != 1) return files;
    for (int i = 0; i < count; ++i) {
        libvmdk_extent_descriptor_t* extent = nullptr;
        if (Lib().libvmdk_handle_get_extent_descriptor(handle, i, &extent, nullptr) != 1) continue;
        std::size_t size = 0;
        if (Lib().libvmdk_extent_descriptor_get_utf8_filename_size(extent, &size, nullptr) == 1 && size > 1) {
            std::vector<std::uint8_t> name(size, 0);
            if (Lib().libvmdk_extent_descriptor_get_utf8_filename(extent, name.data(), size, nullptr) == 1) {
                const std::string text(reinterpret_cast<const char*>(name.data()));
                files.push_back(!text.empty() && text[0] == '/' ? text : folder + "/" + text);
            }
        }
        Lib().libvmdk_extent_descriptor_free(&extent, nullptr);
    }
    return files;
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(Utf8Path(path), error);
}

// Why the image cannot be read when the descriptor names extent, which does not exist. A
// sparse image in one file names itself in its descriptor: renamed, it names a file that
// is no longer there.
std::string MissingExtent(libvmdk_handle_t* handle, const std::string& extent) {
    std::string detail = "its descriptor names the extent file " + extent + ", which does not exist";
    int diskType = LIBVMDK_DISK_TYPE_UNDEFINED;
    if (Lib().libvmdk_handle_get_disk_type(handle, &diskType, nullptr) == 1 &&
        (diskType == LIBVMDK_DISK_TYPE_MONOLITHIC_SPARSE || diskType == LIBVMDK_DISK_TYPE_STREAM_OPTIMIZED)) {
        const std::size_t slash = extent.find_last_of('/');
        detail += "; an image in one file must keep the name it was made with: rename it " +
                  (slash == std::string::npos ? extent : extent.substr(slash + 1));
    }
    return detail;
}

}  // namespace

OpenDiskResult OpenVmdkImage(const std::string& path) {
    const ImageFormat format = ImageFormat::Vmdk;
    if (!Lib().error.empty()) return ContainerFailure(path, format, ENOTSUP, Lib().error);
    libvmdk_error_t* error = nullptr;
    libvmdk_handle_t* handle = nullptr;
    if (Lib().libvmdk_handle_initialize(&handle, &error) != 1) {
        return ContainerFailure(path, format, ENOMEM, TakeLibyalError<VmdkApi>(error));
    }
    if (Lib().BREVINOR_LIBYAL_PATH_FUNCTION(libvmdk_handle_open)(handle, LibraryPath(path).c_str(), LIBVMDK_OPEN_READ, &error) != 1) {
        Lib().libvmdk_handle_free(&handle, nullptr);
        return ContainerFailure(path, format, EINVAL, TakeLibyalError<VmdkApi>(error));
    }
    std::size_t parentNameSize = 0;
    if (Lib().libvmdk_handle_get_utf8_parent_filename_size(handle, &parentNameSize, nullptr) == 1 && parentNameSize > 1) {
        VmdkApi::Release(handle);
        return ContainerFailure(path, format, ENOTSUP,
                                "a differencing image holds only the changes to its parent image; open the parent "
                                "merged with it (qemu-img convert) instead");
    }
    const std::string folder = FolderOf(path);
    std::vector<std::string> extents = ExtentFiles(handle, folder);
    for (const std::string& extent : extents) {
        if (!FileExists(extent)) {
            const std::string detail = MissingExtent(handle, extent);
            VmdkApi::Release(handle);
            return ContainerFailure(path, format, ENOENT, detail);
        }
    }
    size64_t mediaSize = 0;
    const auto nativeFolder = LibraryPath(folder);
    if (Lib().BREVINOR_LIBYAL_PATH_FUNCTION(libvmdk_handle_set_extent_data_files_path)(handle, nativeFolder.c_str(), nativeFolder.size(), &error) != 1 ||
        Lib().libvmdk_handle_open_extent_data_files(handle, &error) != 1 ||
        Lib().libvmdk_handle_get_media_size(handle, &mediaSize, &error) != 1) {
        VmdkApi::Release(handle);
        return ContainerFailure(path, format, EINVAL, TakeLibyalError<VmdkApi>(error));
    }
    if (mediaSize == 0) {
        VmdkApi::Release(handle);
        return ContainerFailure(path, format, EINVAL, "the image holds no data");
    }
    std::vector<std::string> files{path};
    for (std::string& extent : extents) {
        if (extent != path) files.push_back(std::move(extent));
    }
    return LibyalDisk<VmdkApi>(path, format, handle, mediaSize, std::move(files));
}

}  // namespace brevinor
