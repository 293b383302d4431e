// brevinor-cli partitions DISK [--json]: the partition table of a whole disk or disk image
// (raw, split raw, E01, VHD, VHDX, VMDK, QCOW2), with the file system and label of each
// partition and the name to give info, scan and recover for it (DISK@N). A disk without a
// partition table is listed with the file system it holds as a whole. With --map the disk
// is read through its ddrescue map file (cli/VolumeArgument.h).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliReporter.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/TerminalText.h"
#include "cli/VolumeArgument.h"
#include "platform/UnreadMapVolume.h"
#include "platform/VolumeSelection.h"
#include "platform/VshadowVolume.h"
#include "volume/VolumeName.h"

namespace brevinor::cli {
namespace {

struct PartitionsOptions {
    std::string disk;
    std::string mapFile;  // --map: the image's ddrescue map file
    bool json = false;
};

std::string PartitionJson(const std::string& disk, const Partition& p) {
    std::string out = "{\"number\": " + std::to_string(p.number) + ", \"start\": " + std::to_string(p.offset) +
                      ", \"size\": " + std::to_string(p.size) + ", \"type\": " + JsonString(p.type) +
                      ", \"name\": " + JsonString(p.name) + ", \"extended\": " + (p.extended ? "true" : "false") +
                      ", \"past_end\": " + (p.pastEnd ? "true" : "false") +
                      ", \"file_system\": " + JsonString(p.fileSystem.type) +
                      ", \"label\": " + JsonString(p.fileSystem.label);
    out += ", \"volume\": " + (p.extended ? std::string("null") : JsonString(PartitionVolumeName(disk, p.number)));
    return out + "}";
}

// A label or a partition name read from the disk, quoted for the table: safe on a terminal
// (TerminalSafe), with its quotes escaped.
std::string QuotedForTerminal(std::string_view text) {
    std::string out = "\"";
    for (const char c : TerminalSafe(text)) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

void PrintTable(const std::string& disk, const OpenDiskResult& opened, const PartitionTable& table) {
    std::printf("Disk        : %s\n", disk.c_str());
    std::printf("Format      : %s\n", ImageFormatName(opened.format));
    std::printf("Size        : %llu bytes\n", static_cast<unsigned long long>(opened.disk->Size()));
    std::printf("Table       : %s, %u-byte sectors\n", table.scheme.c_str(), table.sectorSize);
    int typeWidth = 4;
    for (const Partition& p : table.partitions) typeWidth = std::max(typeWidth, static_cast<int>(p.type.size()));
    std::printf("\n%-4s %14s %14s  %-*s  %-12s %s\n", "#", "start", "size", typeWidth, "type", "file system", "label");
    for (const Partition& p : table.partitions) {
        std::string fileSystem = p.extended ? "(extended)" : p.fileSystem.type.empty() ? "-" : p.fileSystem.type;
        if (p.pastEnd) fileSystem += " (past the end of the disk)";
        std::string label = p.fileSystem.label.empty() ? "" : QuotedForTerminal(p.fileSystem.label);
        if (!p.name.empty()) label += (label.empty() ? "" : " ") + std::string("name ") + QuotedForTerminal(p.name);
        std::printf("%-4u %14llu %14llu  %-*s  %-12s %s\n", p.number, static_cast<unsigned long long>(p.offset),
                    static_cast<unsigned long long>(p.size), typeWidth, p.type.c_str(), fileSystem.c_str(), label.c_str());
    }
}

int RunPartitions(const PartitionsOptions& options) {
    int mapStatus = kExitOk;
    const std::optional<std::shared_ptr<const UnreadMap>> map = LoadMapArgument(options.mapFile, mapStatus);
    if (!map) return mapStatus;
    OpenDiskResult opened = OpenDisk(options.disk);
    if (!opened.disk) {
        PrintError(DiskOpenFailureLine(options.disk, opened));
        return kExitError;
    }
    if (*map) {
        Result<std::unique_ptr<VolumeReader>> mapped = ApplyUnreadMap(std::move(opened.disk), *map);
        if (!mapped) {
            PrintError(mapped.error().Message());
            return kExitError;
        }
        opened.disk = std::move(mapped).value();
    }
    PartitionTableResult tables = ReadPartitionTable(*opened.disk);
    if (tables.table) ReadPartitionLabels(*opened.disk, *tables.table);
    if (!tables.error.empty()) {
        PrintError(options.disk + ": cannot look for a partition table: " + tables.error);
        return kExitError;
    }
    if (!tables.table) {
        const FileSystemId whole = IdentifyFileSystem(*opened.disk);
        if (options.json) {
            std::printf("{\"disk\": %s, \"format\": %s, \"size\": %llu, \"table\": null, \"file_system\": %s, "
                        "\"label\": %s, \"partitions\": []}\n",
                        JsonString(options.disk).c_str(), JsonString(ImageFormatName(opened.format)).c_str(),
                        static_cast<unsigned long long>(opened.disk->Size()), JsonString(whole.type).c_str(),
                        JsonString(whole.label).c_str());
        } else {
            std::printf("%s: no partition table; the whole disk holds %s\n", options.disk.c_str(),
                        whole.type.empty() ? "no file system this program recognises" : whole.type.c_str());
        }
        return kExitOk;
    }
    const PartitionTable& table = *tables.table;
    if (options.json) {
        std::string list;
        for (const Partition& p : table.partitions) list += (list.empty() ? "\n  " : ",\n  ") + PartitionJson(options.disk, p);
        std::printf("{\"disk\": %s, \"format\": %s, \"size\": %llu, \"table\": %s, \"sector_size\": %u, "
                    "\"partitions\": [%s\n]}\n",
                    JsonString(options.disk).c_str(), JsonString(ImageFormatName(opened.format)).c_str(),
                    static_cast<unsigned long long>(opened.disk->Size()), JsonString(table.scheme).c_str(),
                    table.sectorSize, list.c_str());
    } else {
        PrintTable(options.disk, opened, table);
    }
    return kExitOk;
}

}  // namespace

std::string VersionText() {
    std::string have = "raw, split raw";
    std::string lack;
    for (const ContainerSupport& c : SupportedContainers()) {
        std::string& list = c.available ? have : lack;
        list += (list.empty() ? "" : ", ") + std::string(ImageFormatName(c.format)) + " (" + c.library + ")";
    }
    // Not a disk image, but read the same way: a volume's shadow copies.
    std::string& snapshots = ShadowCopiesSupported() ? have : lack;
    snapshots += (snapshots.empty() ? "" : ", ") + std::string("snapshots (libvshadow)");
    return std::string("brevinor-cli ") + BREVINOR_VERSION + "\nDisk image formats: " + have +
           "\nNot in this build: " + (lack.empty() ? "none" : lack);
}

void AddPartitionsCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<PartitionsOptions>();
    CLI::App* partitions = app.add_subcommand("partitions", "List the partitions of a whole disk or disk image");
    partitions->add_option("DISK", options->disk, "Block device or disk image (raw, split raw, E01, VHD, VHDX, VMDK, QCOW2)")
        ->required();
    partitions->add_flag("--json", options->json, "Print one JSON object");
    AddMapOption(*partitions, options->mapFile);
    partitions->callback([options, &exitStatus] { exitStatus = RunPartitions(*options); });
}

}  // namespace brevinor::cli
