#include "platform/VolumeSelection.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "common/Utf8Path.h"
#include "platform/OffsetVolume.h"
#include "platform/Volume.h"

namespace brevinor {
namespace {

OpenVolumeResult Failure(int code, std::string text) {
    OpenVolumeResult result;
    result.errorCode = code;
    result.errorText = std::move(text);
    return result;
}

std::string NumberList(const PartitionTable& table) {
    std::string list;
    for (const Partition& p : table.partitions) list += (list.empty() ? "" : ", ") + std::to_string(p.number);
    return list.empty() ? "none" : list;
}

OpenVolumeResult Window(OpenDiskResult& disk, const Partition& partition) {
    OpenVolumeResult result;
    result.volume = OffsetVolume::Make(std::move(disk.disk), partition.offset, partition.size);
    if (!result.volume) return Failure(EINVAL, "partition " + std::to_string(partition.number) + " lies outside any disk");
    return result;
}

}  // namespace

VolumeName ParseVolumeName(std::string_view driveText) {
    VolumeName name{std::string(driveText), std::nullopt};
    std::error_code statusError;
    if (std::filesystem::exists(std::filesystem::symlink_status(Utf8Path(name.path), statusError))) return name;
    const std::size_t at = driveText.find_last_of('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == driveText.size()) return name;
    const std::string_view digits = driveText.substr(at + 1);
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size()) return name;
    return VolumeName{std::string(driveText.substr(0, at)), number};
}

std::string PartitionVolumeName(const std::string& path, unsigned number) {
    return path + "@" + std::to_string(number);
}

std::vector<Partition> NtfsPartitions(const PartitionTable& table) {
    std::vector<Partition> found;
    for (const Partition& p : table.partitions) {
        if (IsNtfs(p.fileSystem)) found.push_back(p);
    }
    return found;
}

OpenVolumeResult OpenVolume(std::string_view driveText) {
    const VolumeName name = ParseVolumeName(driveText);
    OpenDiskResult disk = OpenDisk(name.path);
    if (!disk.disk) return Failure(disk.errorCode, disk.errorText);
    const PartitionTableResult tables = ReadPartitionTable(*disk.disk);
    if (!name.partition) {
        if (tables.table) {
            const std::vector<Partition> ntfs = NtfsPartitions(*tables.table);
            if (ntfs.size() == 1) return Window(disk, ntfs.front());
        }
        OpenVolumeResult whole;
        whole.volume = std::move(disk.disk);
        return whole;
    }
    const std::string number = std::to_string(*name.partition);
    if (!tables.table) {
        return Failure(ENXIO, name.path + ": no partition " + number + ": the disk has no partition table" +
                                  (tables.error.empty() ? "" : " (" + tables.error + ")"));
    }
    const Partition* partition = FindPartition(*tables.table, *name.partition);
    if (partition == nullptr) {
        return Failure(ENXIO, name.path + ": no partition " + number + " (its partitions: " +
                                  NumberList(*tables.table) + ")");
    }
    if (partition->extended) {
        return Failure(ENXIO, name.path + ": partition " + number +
                                  " is an extended partition: it holds the logical partitions, not a file system");
    }
    return Window(disk, *partition);
}

std::vector<std::string> VolumeFiles(std::string_view driveText) {
    const VolumeName name = ParseVolumeName(driveText);
    OpenDiskResult disk = OpenDisk(name.path);
    if (disk.files.empty()) return {name.path};
    return disk.files;
}

std::vector<std::string> NtfsVolumeNames(const std::string& path) {
    if (ParseVolumeName(path).partition) return {path};
    OpenDiskResult disk = OpenDisk(path);
    if (!disk.disk) return {path};
    const PartitionTableResult tables = ReadPartitionTable(*disk.disk);
    if (!tables.table) return {path};
    std::vector<std::string> names;
    for (const Partition& p : NtfsPartitions(*tables.table)) names.push_back(PartitionVolumeName(path, p.number));
    if (names.empty()) names.push_back(path);
    return names;
}

}  // namespace brevinor
