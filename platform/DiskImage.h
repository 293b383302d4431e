// Opening a disk (or a lone volume) whole, whatever holds its bytes: a block device or a
// raw image file, a split raw image (disk.001, disk.002, ... named by its first segment),
// or a container read through the library made for it: EWF/E01 (libewf), VHD and VHDX
// (libvhdi), VMDK (libvmdk), QCOW2 (libqcow).
//
// The format is chosen by the file's content (its signature), never by its name alone;
// only a split raw image, which has no signature, is told by its name and the presence of
// its second segment. Every file is opened read-only and nothing is ever written to it.
// A container whose library this build lacks or cannot load, or that is damaged or
// incomplete, is not opened; the error then says which file and why ("disk.E01: E01 image: ...").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "platform/Volume.h"

namespace brevinor {

enum class ImageFormat { Raw, SplitRaw, Ewf, Ewf2, Vhd, Vhdx, Vmdk, Qcow };

struct OpenDiskResult {
    std::unique_ptr<VolumeReader> disk;  // null on failure
    ImageFormat format = ImageFormat::Raw;
    std::vector<std::string> files;      // every file the disk's bytes are read from
    int errorCode = 0;                   // errno: the system's, or EINVAL/EIO/ENOTSUP for a container
    std::string errorText;               // one line; for a container "PATH: FORMAT image: detail"
};

OpenDiskResult OpenDisk(const std::string& path);

// The format that the first and last bytes of a file show (at least 512 of each when the
// file has them); Raw when none.
ImageFormat DetectImageFormat(ByteView head, ByteView tail);

// "raw", "split raw", "E01", "Ex01", "VHD", "VHDX", "VMDK", "QCOW2".
const char* ImageFormatName(ImageFormat format);

struct ContainerSupport {
    ImageFormat format;
    const char* library;  // the library that reads it
    bool available;       // this build reads it
};

// Every container format and whether this build reads it (for --version).
std::vector<ContainerSupport> SupportedContainers();

}  // namespace brevinor
