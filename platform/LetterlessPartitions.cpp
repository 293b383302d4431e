#include "platform/LetterlessPartitions.h"

#include <algorithm>
#include <charconv>

#include "platform/VolumeSelection.h"

namespace brevinor {

std::string PhysicalDriveName(unsigned number) { return "\\\\.\\PhysicalDrive" + std::to_string(number); }

long PhysicalDriveNumber(std::string_view path) {
    constexpr std::string_view kName = "physicaldrive";
    if (path.size() <= 4 + kName.size()) return -1;
    const auto slash = [](char c) { return c == '\\' || c == '/'; };
    if (!slash(path[0]) || !slash(path[1]) || path[2] != '.' || !slash(path[3])) return -1;
    for (std::size_t i = 0; i < kName.size(); ++i) {
        const char c = path[4 + i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kName[i]) return -1;
    }
    const std::string_view digits = path.substr(4 + kName.size());
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size() || number > 9999) return -1;
    return static_cast<long>(number);
}

std::vector<std::string> LetterlessNtfsVolumes(const std::vector<PhysicalDiskTable>& disks,
                                               const std::vector<VolumeExtent>& lettered) {
    std::vector<std::string> volumes;
    for (const PhysicalDiskTable& disk : disks) {
        for (const Partition& p : NtfsPartitions(disk.table)) {
            const bool hasLetter = std::any_of(lettered.begin(), lettered.end(), [&](const VolumeExtent& e) {
                return e.disk == disk.number && e.offset == p.offset;
            });
            if (!hasLetter) volumes.push_back(PartitionVolumeName(PhysicalDriveName(disk.number), p.number));
        }
    }
    return volumes;
}

}  // namespace brevinor
