#include "cli/VolumeArgument.h"

#include <cstdio>

#include "cli/CliReporter.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "platform/MapFile.h"

namespace brevinor::cli {

void AddPartitionOption(CLI::App& command, std::optional<unsigned>& partition) {
    command.add_option("--partition", partition, "Partition N of a whole disk or disk image (the same as VOLUME@N)")
        ->check(CLI::PositiveNumber);
}

void AddSnapshotOption(CLI::App& command, std::optional<unsigned>& snapshot) {
    command.add_option("--snapshot", snapshot, "Shadow copy N of the volume (the same as VOLUME@vssN)")
        ->check(CLI::PositiveNumber);
}

void AddMapOption(CLI::App& command, std::string& mapFile) {
    command.add_option("--map", mapFile,
                       "GNU ddrescue map file of the image: the bytes it did not read from the disk count as unreadable");
}

std::optional<std::shared_ptr<const UnreadMap>> LoadMapArgument(const std::string& mapFile, int& exitStatus) {
    if (mapFile.empty()) return std::shared_ptr<const UnreadMap>();
    Result<UnreadMap> map = ReadMapFile(mapFile);
    if (!map) {
        PrintError(map.error().Message());
        exitStatus = kExitError;
        return std::nullopt;
    }
    return std::make_shared<const UnreadMap>(std::move(map).value());
}

namespace {

// A volume named without a partition: a disk whose only NTFS partition was chosen goes by
// that partition's name; a disk of several needs one named.
std::optional<VolumeSource> FinishWholeDisk(const std::string& volume, VolumeSource source, int& exitStatus) {
    const std::string& path = source.name.path;
    const auto named = [&](const std::string& text) {
        return source.name.snapshot ? SnapshotVolumeName(text, *source.name.snapshot) : text;
    };
    if (source.chosenPartition) {
        std::fprintf(stderr, "brevinor-cli: %s: using partition %u, its only NTFS partition\n", path.c_str(),
                     *source.chosenPartition);
        source.driveText = named(PartitionVolumeName(path, *source.chosenPartition));
        return source;
    }
    // Opened whole (or not at all, for the opening phase to report), unless its table says
    // a partition must be named.
    if (source.name.partition || !source.open.volume || !source.table) return source;
    const std::vector<Partition> ntfs = NtfsPartitions(*source.table);
    if (ntfs.empty()) {
        PrintError(volume + ": none of the partitions in its " + source.table->scheme +
                   " partition table holds NTFS (brevinor-cli partitions " + volume + " lists them)");
        exitStatus = kExitError;
        return std::nullopt;
    }
    PrintError(volume + " holds " + std::to_string(ntfs.size()) + " NTFS partitions; name one as " + volume +
               "@N or with --partition N:");
    for (const Partition& p : ntfs) {
        const std::string label = p.fileSystem.label.empty() ? "" : ", label " + JsonString(p.fileSystem.label);
        std::fprintf(stderr, "  %s  (%llu bytes at offset %llu%s)\n", named(PartitionVolumeName(path, p.number)).c_str(),
                     static_cast<unsigned long long>(p.size), static_cast<unsigned long long>(p.offset), label.c_str());
    }
    exitStatus = kExitUsage;
    return std::nullopt;
}

}  // namespace

std::optional<VolumeSource> OpenVolumeArgument(const std::string& volume, std::optional<unsigned> partition,
                                               const std::string& mapFile, int& exitStatus,
                                               std::optional<unsigned> snapshot) {
    std::optional<std::shared_ptr<const UnreadMap>> map = LoadMapArgument(mapFile, exitStatus);
    if (!map) return std::nullopt;
    VolumeName name = ParseVolumeName(volume);
    if (partition && name.partition) {
        PrintError(volume + " names partition " + std::to_string(*name.partition) + " already; give the partition once");
        exitStatus = kExitUsage;
        return std::nullopt;
    }
    if (snapshot && name.snapshot) {
        PrintError(volume + " names snapshot " + std::to_string(*name.snapshot) + " already; give the snapshot once");
        exitStatus = kExitUsage;
        return std::nullopt;
    }
    if (partition || snapshot) {
        // The name given, with the partition and snapshot the options add ("PATH@N@vssM").
        if (partition) name.partition = partition;
        if (snapshot) name.snapshot = snapshot;
        std::string text = name.partition ? PartitionVolumeName(name.path, *name.partition) : name.path;
        if (name.snapshot) text = SnapshotVolumeName(text, *name.snapshot);
        VolumeSource source = OpenVolumeSource(text, std::move(name), *map);
        if (source.name.partition) return source;
        return FinishWholeDisk(volume, std::move(source), exitStatus);
    }
    return FinishWholeDisk(volume, OpenVolumeSource(volume, std::move(name), *map), exitStatus);
}

}  // namespace brevinor::cli
