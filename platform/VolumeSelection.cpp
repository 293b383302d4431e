/*
 * Turns a drive text into an opened volume. ParseVolumeName splits off an @vssN snapshot and an @N
 * partition suffix, but only when the whole text is not an existing path. OpenNamedVolume opens
 * the disk, wraps it in the unread map when one is given, reads the partition table, and windows
 * the disk onto the named partition or the only NTFS one. OpenVolumeSource then swaps in the
 * shadow copy when a snapshot was named and one volume is open. Failures land in source.open as a
 * code, its text and a one-line form.
 */
#include "platform/VolumeSelection.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/Utf8Path.h"
#include "platform/OffsetVolume.h"
#include "platform/UnreadMapVolume.h"
#include "platform/Volume.h"
#include "platform/SystemShadowCopies.h"
#include "platform/VshadowVolume.h"

namespace brevinor {
namespace {

// A failure whose reason names what failed is its own line.
OpenVolumeResult Failure(int code, std::string text, std::string line = {}) {
    OpenVolumeResult result;
    result.errorCode = code;
    // With no line given, text doubles as the line.
    result.errorLine = line.empty() ? text : std::move(line);
    result.errorText = std::move(text);
    return result;
}

std::string NumberList(const PartitionTable& table) {
    std::string list;
    // Numbers appear in table order joined by commas, e.g. 1, 2, 5; a table with no partitions
    // gives none.
    for (const Partition& p : table.partitions) list += (list.empty() ? "" : ", ") + std::to_string(p.number);
    return list.empty() ? "none" : list;
}

OpenVolumeResult Window(const std::string& path, OpenDiskResult& disk, const Partition& partition) {
    OpenVolumeResult result;
    result.volume = OffsetVolume::Make(std::move(disk.disk), partition.offset, partition.size);
    // A null result from OffsetVolume::Make is taken as the partition lying outside the disk.
    if (!result.volume) {
        const std::string text = "partition " + std::to_string(partition.number) + " lies outside any disk";
        return Failure(EINVAL, text, path + ": " + text);
    }
    return result;
}

}  // namespace

namespace {

// The number after prefix at the end of text ("@vss2" -> 2), and where prefix starts.
std::optional<std::pair<std::size_t, unsigned>> NumberedSuffix(std::string_view text, std::string_view prefix) {
    const std::size_t at = text.rfind(prefix);
    // The last prefix counts; it is rejected at position 0 (nothing before it) or at the very end
    // (no digits after).
    if (at == std::string_view::npos || at == 0 || at + prefix.size() == text.size()) return std::nullopt;
    const std::string_view digits = text.substr(at + prefix.size());
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // All characters after the prefix must be consumed by from_chars, so disk@vss2x or an
    // out-of-range number gives no suffix.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return std::make_pair(at, number);
}

bool PathExists(const std::string& path) {
    std::error_code statusError;
    // A dangling symlink still counts as existing; a failed status counts as not existing.
    return std::filesystem::exists(std::filesystem::symlink_status(Utf8Path(path), statusError));
}

}  // namespace

VolumeName ParseVolumeName(std::string_view driveText) {
    VolumeName name{std::string(driveText), std::nullopt, std::nullopt};
    // A text naming an existing path is taken whole, so a file named disk@2 is not split.
    if (PathExists(name.path)) return name;
    std::string_view rest = driveText;
    // The snapshot suffix is split first: disk.img@2@vss3 gives snapshot 3, then disk.img@2 is
    // checked before @2 becomes partition 2.
    if (const auto snapshot = NumberedSuffix(rest, "@vss")) {
        rest = rest.substr(0, snapshot->first);
        name.snapshot = snapshot->second;
        name.path = std::string(rest);
        if (PathExists(name.path)) return name;
    }
    // Reached only when the path left after @vss does not exist; the last @N is split even if what
    // remains does not exist either.
    if (const auto partition = NumberedSuffix(rest, "@")) {
        name.path = std::string(rest.substr(0, partition->first));
        name.partition = partition->second;
    }
    return name;
}

std::string PartitionVolumeName(const std::string& path, unsigned number) {
    return path + "@" + std::to_string(number);
}

std::string SnapshotVolumeName(const std::string& volume, unsigned number) {
    return volume + "@vss" + std::to_string(number);
}

std::vector<Partition> NtfsPartitions(const PartitionTable& table) {
    std::vector<Partition> found;
    for (const Partition& p : table.partitions) {
        if (IsNtfs(p.fileSystem)) found.push_back(p);
    }
    return found;
}

std::string DiskOpenFailureLine(const std::string& path, const OpenDiskResult& failed) {
    // A raw image's error text lacks the path, so only it gets path prefixed; a container's text
    // already names it.
    return failed.format == ImageFormat::Raw ? path + ": " + failed.errorText : failed.errorText;
}

namespace {

VolumeSource OpenNamedVolume(std::string driveText, VolumeName name, std::shared_ptr<const UnreadMap> map) {
    VolumeSource source;
    source.driveText = std::move(driveText);
    source.name = std::move(name);
    const std::string& path = source.name.path;
    OpenDiskResult disk = OpenDisk(path);
    source.format = disk.format;
    source.files = disk.files.empty() ? std::vector<std::string>{path} : disk.files;
    if (!disk.disk) {
        source.open = Failure(disk.errorCode, disk.errorText, DiskOpenFailureLine(path, disk));
        return source;
    }
    // The map wraps the whole disk before the table is read, so table reads and partition windows
    // both see unread bytes fail.
    if (map) {
        source.map = map;
        Result<std::unique_ptr<VolumeReader>> mapped = ApplyUnreadMap(std::move(disk.disk), std::move(map));
        if (!mapped) {
            source.open = Failure(EINVAL, mapped.error().Message());
            return source;
        }
        disk.disk = std::move(mapped).value();
    }
    PartitionTableResult tables = ReadPartitionTable(*disk.disk);
    source.table = std::move(tables.table);
    // With no partition named, exactly one NTFS partition is opened and recorded as
    // chosenPartition; none or several leave the whole disk open.
    if (!source.name.partition) {
        if (source.table) {
            const std::vector<Partition> ntfs = NtfsPartitions(*source.table);
            if (ntfs.size() == 1) {
                source.chosenPartition = ntfs.front().number;
                source.open = Window(path, disk, ntfs.front());
                return source;
            }
        }
        source.open.volume = std::move(disk.disk);
        return source;
    }
    const std::string number = std::to_string(*source.name.partition);
    // A named partition on a disk without a table fails with ENXIO, adding the table reader's
    // error in parentheses when it gave one.
    if (!source.table) {
        source.open = Failure(ENXIO, path + ": no partition " + number + ": the disk has no partition table" +
                                         (tables.error.empty() ? "" : " (" + tables.error + ")"));
        return source;
    }
    const Partition* partition = FindPartition(*source.table, *source.name.partition);
    if (partition == nullptr) {
        source.open = Failure(ENXIO, path + ": no partition " + number + " (its partitions: " +
                                         NumberList(*source.table) + ")");
    } else if (partition->extended) {
        source.open = Failure(ENXIO, path + ": partition " + number +
                                         " is an extended partition: it holds the logical partitions, not a file system");
    } else {
        source.open = Window(path, disk, *partition);
    }
    return source;
}

// The opened volume replaced by its shadow copy number.
void OpenSnapshot(VolumeSource& source, unsigned number) {
    const std::string volumeName = OpenedVolumeName(source);
    Result<std::shared_ptr<ShadowCopies>> copies = OpenShadowCopiesOf(volumeName, std::move(source.open.volume));
    Result<std::unique_ptr<VolumeReader>> snapshot =
        copies ? (*copies)->Open(number) : Result<std::unique_ptr<VolumeReader>>(copies.error());
    if (!snapshot) {
        // The volume was already moved into OpenShadowCopiesOf, so on failure source.open holds
        // only the error.
        source.open = Failure(ENXIO, snapshot.error().Message(), volumeName + ": " + snapshot.error().Message());
        return;
    }
    // Snapshot numbers count from 1: snapshot 2 is List()[1].
    source.snapshotTime = (*copies)->List()[number - 1].creationTime;
    source.open.volume = std::move(snapshot).value();
}

}  // namespace

std::string OpenedVolumeName(const VolumeSource& source) {
    // A chosen partition is named like a named one: disk.img whose only NTFS partition is 2
    // becomes disk.img@2; otherwise the path alone.
    return source.chosenPartition ? PartitionVolumeName(source.name.path, *source.chosenPartition)
           : source.name.partition ? PartitionVolumeName(source.name.path, *source.name.partition)
                                   : source.name.path;
}

VolumeSource OpenVolumeSource(std::string driveText, VolumeName name, std::shared_ptr<const UnreadMap> map) {
    const std::optional<unsigned> snapshot = name.snapshot;
    VolumeSource source = OpenNamedVolume(std::move(driveText), std::move(name), std::move(map));
    // A whole disk of several NTFS partitions is left for the caller to ask which.
    const bool oneVolume = !source.table || source.name.partition || source.chosenPartition;
    if (snapshot && source.open.volume && oneVolume) OpenSnapshot(source, *snapshot);
    return source;
}

VolumeSource OpenVolumeSource(std::string_view driveText) {
    return OpenVolumeSource(std::string(driveText), ParseVolumeName(driveText));
}

OpenVolumeResult OpenVolume(std::string_view driveText) { return std::move(OpenVolumeSource(driveText).open); }

std::vector<std::string> VolumeFiles(std::string_view driveText) {
    const VolumeName name = ParseVolumeName(driveText);
    OpenDiskResult disk = OpenDisk(name.path);
    // The disk is opened only to learn its files; when it lists none, the parsed path stands
    // alone.
    if (disk.files.empty()) return {name.path};
    return disk.files;
}

std::vector<std::string> NtfsVolumeNames(const std::string& path) {
    // A text naming a partition is returned unopened; a disk that fails to open, has no table or
    // has no NTFS partition also gives back just path.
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
