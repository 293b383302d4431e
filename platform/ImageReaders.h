// The openers behind OpenDisk, one per reader, each in its own file. A container's file is
// built only when CMake finds its library; DiskImage.cpp knows which are there.
#pragma once

#include <string>

#include "platform/DiskImage.h"

namespace brevinor {

OpenDiskResult OpenRawImage(const std::string& path);         // Volume_posix.cpp
OpenDiskResult OpenSplitRawImage(const std::string& first);   // SplitRawVolume.cpp
OpenDiskResult OpenEwfImage(const std::string& path, ImageFormat format);  // EwfVolume.cpp (E01, Ex01)
OpenDiskResult OpenVhdiImage(const std::string& path, ImageFormat format);  // VhdiVolume.cpp (VHD, VHDX)
OpenDiskResult OpenVmdkImage(const std::string& path);        // VmdkVolume.cpp
OpenDiskResult OpenQcowImage(const std::string& path);        // QcowVolume.cpp

// True when path names the first segment of a split raw image: its name ends in a dot and
// three or more digits numbering 0 or 1 ("disk.001", "disk.000").
bool IsFirstSplitSegment(const std::string& path);

// The next segment's name after a split raw image's segment: "disk.001" -> "disk.002";
// empty when the name does not end in a dot and three or more digits.
std::string NextSegmentName(const std::string& segment);

// A failed container open: "PATH: FORMAT image: detail", with the given error code.
OpenDiskResult ContainerFailure(const std::string& path, ImageFormat format, int errorCode, const std::string& detail);

}  // namespace brevinor
