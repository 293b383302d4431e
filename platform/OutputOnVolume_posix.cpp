// Whether an output would land on the scanned volume, over Linux's sysfs and mountinfo.
//
// Every place that bytes can live in is traced down to what finally stores them, with the
// byte range it takes there: a partition to its disk (start and size from sysfs), a loop
// device to its backing file (offset and size limit), a device-mapper device to each of
// the devices under it (all of each, not knowing the mapping), a FUSE file system to the
// image or device it was mounted from (mountinfo). The volume and the output clash when
// two of their places share what stores them and their ranges overlap.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/OutputFile.h"
#include "platform/VolumeSelection.h"

namespace brevinor {
namespace {

constexpr std::uint64_t kToTheEnd = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kSysfsSectorSize = 512;  // sysfs counts partitions in 512-byte units
// Stacks of devices deeper than this are not followed (a loop of links cannot recur).
constexpr int kMaxDepth = 8;

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return a > kToTheEnd - b ? kToTheEnd : a + b; }
std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > kToTheEnd / b ? kToTheEnd : a * b;
}

// Bytes [begin, end) of a regular file (dev, ino) or of a whole block device (rdev).
struct Place {
    bool isFile = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t begin = 0;
    std::uint64_t end = kToTheEnd;
};

bool Overlap(const Place& a, const Place& b) {
    if (a.isFile != b.isFile || a.dev != b.dev || (a.isFile && a.ino != b.ino)) return false;
    return a.begin < b.end && b.begin < a.end;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A decimal number from a sysfs file; nothing when the file is absent or holds no number.
std::optional<std::uint64_t> ReadNumber(const std::string& path) {
    const std::string line = ReadFirstLine(path);
    unsigned long long value = 0;
    char extra = 0;
    if (std::sscanf(line.c_str(), "%llu%c", &value, &extra) != 1) return std::nullopt;
    return value;
}

std::optional<dev_t> ReadDeviceNumber(const std::string& path) {
    unsigned maj = 0, min = 0;
    if (std::sscanf(ReadFirstLine(path).c_str(), "%u:%u", &maj, &min) != 2) return std::nullopt;
    return makedev(maj, min);
}

std::string SysBlock(dev_t device) {
    return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

void AddDevice(dev_t device, std::uint64_t begin, std::uint64_t end, int depth, std::vector<Place>& places);

// A path named as a source (a loop device's backing file, a FUSE mount's source).
void AddSource(const std::string& source, std::uint64_t begin, std::uint64_t end, int depth,
               std::vector<Place>& places) {
    struct stat st {};
    if (source.empty() || source[0] != '/' || ::stat(source.c_str(), &st) != 0) return;
    if (S_ISBLK(st.st_mode)) {
        AddDevice(st.st_rdev, begin, end, depth + 1, places);
    } else if (S_ISREG(st.st_mode)) {
        places.push_back({true, st.st_dev, st.st_ino, begin, end});
    }
}

// Bytes [begin, end) of block device `device`, traced to what stores them.
void AddDevice(dev_t device, std::uint64_t begin, std::uint64_t end, int depth, std::vector<Place>& places) {
    const std::string sys = SysBlock(device);
    if (depth <= kMaxDepth) {
        // A partition: the same bytes, further on in its disk.
        const auto start = ReadNumber(sys + "/start");
        const auto parent = ReadDeviceNumber(sys + "/../dev");
        if (ReadNumber(sys + "/partition") && start && parent) {
            const std::uint64_t offset = SaturatingMultiply(*start, kSysfsSectorSize);
            std::uint64_t limit = kToTheEnd;
            if (const auto size = ReadNumber(sys + "/size")) limit = SaturatingMultiply(*size, kSysfsSectorSize);
            AddDevice(*parent, SaturatingAdd(offset, begin), SaturatingAdd(offset, std::min(end, limit)), depth + 1,
                      places);
            return;
        }
        // A loop device: the same bytes, in its backing file from its offset on.
        const std::string backing = ReadFirstLine(sys + "/loop/backing_file");
        if (!backing.empty()) {
            const std::uint64_t offset = ReadNumber(sys + "/loop/offset").value_or(0);
            const std::uint64_t limit = ReadNumber(sys + "/loop/sizelimit").value_or(0);
            const std::size_t before = places.size();
            AddSource(backing, SaturatingAdd(offset, begin),
                      SaturatingAdd(offset, limit == 0 ? end : std::min(end, limit)), depth, places);
            if (places.size() != before) return;
            // The backing file is gone or unnamed: the loop device stands for itself.
        }
        // A device-mapper device (LVM, dm-crypt): some of each device below it.
        if (DIR* slaves = ::opendir((sys + "/slaves").c_str())) {
            const std::size_t before = places.size();
            while (const dirent* entry = ::readdir(slaves)) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                if (const auto slave = ReadDeviceNumber(sys + "/slaves/" + name + "/dev")) {
                    AddDevice(*slave, 0, kToTheEnd, depth + 1, places);
                }
            }
            ::closedir(slaves);
            if (places.size() != before) return;
        }
    }
    Place place;
    place.dev = device;
    place.begin = begin;
    place.end = end;
    places.push_back(place);
}

// Undoes the octal escapes (\040 for a blank) of /proc/self/mountinfo.
std::string UnescapeMountField(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 4 <= s.size()) {
            const std::string digits = s.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// What a new file in folder would be written to: the file system's device and, for a
// file system with an anonymous device (FUSE, btrfs), the source it was mounted from.
void AddFolder(const std::string& folder, std::vector<Place>& places) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return;
    AddDevice(st.st_dev, 0, kToTheEnd, 0, places);
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device;
        fields >> id >> parent >> device;
        if (device != wanted) continue;
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source;
        tail >> type >> source;
        AddSource(UnescapeMountField(source), 0, kToTheEnd, 0, places);
    }
}

// What a path names, followed through links: a file whole, a device traced down.
void AddPath(const struct stat& st, std::vector<Place>& places) {
    if (S_ISBLK(st.st_mode)) {
        AddDevice(st.st_rdev, 0, kToTheEnd, 0, places);
    } else {
        places.push_back({true, st.st_dev, st.st_ino, 0, kToTheEnd});
    }
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Whether writing to outputPath could change the bytes of the one file or device volumePath.
bool OutputIsOnFile(const std::string& outputPath, const std::string& volumePath) {
    struct stat volumeStat {};
    if (::stat(volumePath.c_str(), &volumeStat) != 0) return false;
    std::vector<Place> volume;
    AddPath(volumeStat, volume);

    std::vector<Place> output;
    struct stat outputStat {};
    if (::stat(outputPath.c_str(), &outputStat) == 0) AddPath(outputStat, output);
    AddFolder(FolderOf(outputPath), output);

    for (const Place& v : volume) {
        for (const Place& o : output) {
            if (Overlap(v, o)) return true;
        }
    }
    return false;
}

}  // namespace

bool OutputIsOnVolume(const std::string& outputPath, const std::vector<std::string>& volumeFiles) {
    // A partition (IMAGE@N), a split image or a container: each file the volume is read from.
    for (const std::string& file : volumeFiles) {
        if (OutputIsOnFile(outputPath, file)) return true;
    }
    return false;
}

bool OutputIsOnVolume(const std::string& outputPath, const std::string& volumePath) {
    return OutputIsOnVolume(outputPath, VolumeFiles(volumePath));
}

}  // namespace brevinor
