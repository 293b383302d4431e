// Which reader opens a file: the signature table and the dispatch. The BREVINOR_HAVE_*
// macros come from CMake, one for each container library it found.
#include "platform/DiskImage.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/Utf8Path.h"
#include "platform/ContainerCache.h"
#include "platform/ContainerTables.h"
#include "platform/ImageReaders.h"
#include "platform/ReadAheadVolume.h"

namespace brevinor {
namespace {

// The number of bytes read from each end of the file for signatures; a VHD's footer is its last
// 512 bytes.
constexpr std::size_t kSignatureBytes = 512;

// False when magic would run past bytes, so a short head or an empty tail never matches.
bool HasAt(ByteView bytes, std::size_t offset, std::string_view magic) {
    if (!FieldFits(bytes, offset, magic.size())) return false;
    for (std::size_t i = 0; i < magic.size(); ++i) {
        if (bytes[offset + i] != static_cast<std::uint8_t>(magic[i])) return false;
    }
    return true;
}

// Only a regular file counts; any error reading its status counts as absent.
bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(Utf8Path(path), error);
}

// With every library built in, no case calls this, hence maybe_unused.
[[maybe_unused]] OpenDiskResult NotBuiltWith(const std::string& path, ImageFormat format, const char* library) {
    return ContainerFailure(path, format, ENOTSUP, std::string("this build cannot read it (built without ") + library + ")");
}

// Opens path, whose signature shows format, with the library made for it.
OpenDiskResult OpenContainer(const std::string& path, ImageFormat format) {
    // Each case compiles to either the library's opener or NotBuiltWith, as its BREVINOR_HAVE_*
    // macro says. Raw and SplitRaw reach the default and fail with EINVAL.
    switch (format) {
        case ImageFormat::Ewf:
        case ImageFormat::Ewf2:
#if BREVINOR_HAVE_LIBEWF
            return OpenEwfImage(path, format);
#else
            return NotBuiltWith(path, format, "libewf");
#endif
        case ImageFormat::Vhd:
        case ImageFormat::Vhdx:
#if BREVINOR_HAVE_LIBVHDI
            return OpenVhdiImage(path, format);
#else
            return NotBuiltWith(path, format, "libvhdi");
#endif
        case ImageFormat::Vmdk:
#if BREVINOR_HAVE_LIBVMDK
            return OpenVmdkImage(path);
#else
            return NotBuiltWith(path, format, "libvmdk");
#endif
        case ImageFormat::Qcow:
#if BREVINOR_HAVE_LIBQCOW
            return OpenQcowImage(path);
#else
            return NotBuiltWith(path, format, "libqcow");
#endif
        default:
            break;
    }
    return ContainerFailure(path, format, EINVAL, "unknown format");
}

}  // namespace

// The first signature that matches wins, in this order; Raw when none does.
ImageFormat DetectImageFormat(ByteView head, ByteView tail) {
    using namespace std::string_view_literals;
    if (HasAt(head, 0, "EVF\x09\x0d\x0a\xff\x00"sv)) return ImageFormat::Ewf;
    if (HasAt(head, 0, "EVF2\x0d\x0a\x81\x00"sv)) return ImageFormat::Ewf2;
    if (HasAt(head, 0, "vhdxfile"sv)) return ImageFormat::Vhdx;
    // A dynamic VHD starts with a copy of its footer; a fixed one has only the footer.
    if (HasAt(head, 0, "conectix"sv) || HasAt(tail, tail.size() >= 512 ? tail.size() - 512 : 0, "conectix"sv)) {
        // With a 1000-byte tail the footer is checked at offset 488; a tail under 512 bytes is
        // checked from 0.
        return ImageFormat::Vhd;
    }
    if (HasAt(head, 0, "KDMV"sv) || HasAt(head, 0, "COWD"sv) || HasAt(head, 0, "# Disk DescriptorFile"sv)) {
        return ImageFormat::Vmdk;
    }
    if (HasAt(head, 0, "QFI\xfb"sv)) return ImageFormat::Qcow;
    return ImageFormat::Raw;
}

// The trailing return covers values outside the enum.
const char* ImageFormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Raw: return "raw";
        case ImageFormat::SplitRaw: return "split raw";
        case ImageFormat::Ewf: return "E01";
        case ImageFormat::Ewf2: return "Ex01";
        case ImageFormat::Vhd: return "VHD";
        case ImageFormat::Vhdx: return "VHDX";
        case ImageFormat::Vmdk: return "VMDK";
        case ImageFormat::Qcow: return "QCOW2";
    }
    return "raw";
}

std::vector<ContainerSupport> SupportedContainers() {
    return {
        {ImageFormat::Ewf, "libewf", BREVINOR_HAVE_LIBEWF != 0},
        {ImageFormat::Vhd, "libvhdi", BREVINOR_HAVE_LIBVHDI != 0},
        {ImageFormat::Vhdx, "libvhdi", BREVINOR_HAVE_LIBVHDI != 0},
        {ImageFormat::Vmdk, "libvmdk", BREVINOR_HAVE_LIBVMDK != 0},
        {ImageFormat::Qcow, "libqcow", BREVINOR_HAVE_LIBQCOW != 0},
    };
}

// A file that cannot be opened raw is returned as that failure, with no format detected.
OpenDiskResult OpenDisk(const std::string& path) {
    OpenDiskResult raw = OpenRawImage(path);
    if (!raw.disk) return raw;
    TDynamicCharArray head(kSignatureBytes), tail(kSignatureBytes);
    const std::size_t headBytes = ReadVolumeAt(*raw.disk, 0, head);
    // A short read shrinks head, so a 300-byte file gives a 300-byte head.
    head.resize(headBytes);
    const std::uint64_t size = raw.disk->Size();
    // A file under 512 bytes gets an empty tail, so only the head can match a footer signature.
    if (size >= kSignatureBytes) {
        tail.resize(ReadVolumeAt(*raw.disk, size - kSignatureBytes, tail));
    } else {
        tail.clear();
    }
    const ImageFormat format = DetectImageFormat(head, tail);
    if (format == ImageFormat::Raw) {
        // A split raw image is chosen only when path looks like a first segment and the next
        // segment exists; the raw reader is closed first.
        if (IsFirstSplitSegment(path) && FileExists(NextSegmentName(path))) {
            raw.disk.reset();
            return OpenSplitRawImage(path);
        }
        return raw;
    }
    // The cache is consulted only for containers, after detection; a hit skips both the table
    // check and the library's open.
    if (std::optional<OpenDiskResult> open = FindOpenContainer(path)) return std::move(*open);
    // A block table pointing outside the file is named here: the library would open the
    // image and then fail (or fill with zeros) every read through that entry, saying nothing.
    const std::string problem = BlockTableProblem(*raw.disk, format);
    // The raw reader is closed before the library opens the same file.
    raw.disk.reset();
    if (!problem.empty()) return ContainerFailure(path, format, EINVAL, problem);
    OpenDiskResult opened = OpenContainer(path, format);
    // The read-ahead wrapper goes on before caching, so the shared reader kept is the read-ahead
    // one.
    if (opened.disk) opened.disk = std::make_unique<ReadAheadVolume>(std::move(opened.disk));
    // A failed open has no disk, and KeepOpenContainer returns without touching the slot.
    KeepOpenContainer(path, opened);
    return opened;
}

// disk stays null; errorText reads e.g. "disk.E01: E01 image: the image holds no data".
OpenDiskResult ContainerFailure(const std::string& path, ImageFormat format, int errorCode, const std::string& detail) {
    OpenDiskResult result;
    result.format = format;
    result.errorCode = errorCode;
    result.errorText = path + ": " + ImageFormatName(format) + " image: " + detail;
    return result;
}

}  // namespace brevinor
