// brevinor-cli snapshots VOLUME [--json]: the shadow copies (Volume Shadow Copy stores) of
// an NTFS volume, numbered 1 to N oldest first, with the time each was taken, the volume's
// size then and the store's identifier. VOLUME@vssN (or --snapshot N) names one of them to
// info, scan and recover; scan --snapshots lists the files they hold that the volume lost.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliReporter.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/VolumeArgument.h"
#include "platform/SystemShadowCopies.h"
#include "platform/VshadowVolume.h"
#include "volume/FileTime.h"

namespace brevinor::cli {
namespace {

struct SnapshotsOptions {
    std::string volume;
    std::optional<unsigned> partition;
    std::string mapFile;
    bool json = false;
};

int RunSnapshots(SnapshotsOptions& options) {
    int status = kExitOk;
    std::optional<VolumeSource> source = OpenVolumeArgument(options.volume, options.partition, options.mapFile, status);
    if (!source) return status;
    if (source->name.snapshot) {
        PrintError(options.volume + " names a snapshot; give the volume itself");
        return kExitUsage;
    }
    if (!source->open.volume) {
        PrintError(source->open.errorLine);
        return kExitError;
    }
    const std::string& name = source->driveText;
    Result<std::shared_ptr<ShadowCopies>> copies = OpenShadowCopiesOf(OpenedVolumeName(*source), std::move(source->open.volume));
    if (!copies) {
        PrintError(name + ": " + copies.error().Message());
        return kExitError;
    }
    const std::vector<ShadowCopy>& list = (*copies)->List();
    if (options.json) {
        std::string text = "{\"volume\": " + JsonString(name) + ", \"snapshots\": [";
        for (const ShadowCopy& c : list) {
            text += std::string(c.number == 1 ? "\n  " : ",\n  ") + "{\"number\": " + std::to_string(c.number) +
                    ", \"volume\": " + JsonString(SnapshotVolumeName(name, c.number)) + ", \"created\": \"" +
                    FileTimeToIso8601Utc(c.creationTime) + "\", \"size\": " + std::to_string(c.volumeSize) +
                    ", \"identifier\": " + JsonString(c.identifier) + "}";
        }
        std::printf("%s\n]}\n", text.c_str());
        return kExitOk;
    }
    std::printf("Volume      : %s\n", name.c_str());
    std::printf("Snapshots   : %zu\n\n", list.size());
    std::printf("%-4s  %-20s  %14s  %-36s  %s\n", "#", "Created", "Size", "Identifier", "Name");
    for (const ShadowCopy& c : list) {
        std::printf("%-4u  %-20s  %14llu  %-36s  %s\n", c.number,
                    FormatDateTimeC(FileTimeToLocalDateTime(c.creationTime)).c_str(),
                    static_cast<unsigned long long>(c.volumeSize), c.identifier.c_str(),
                    SnapshotVolumeName(name, c.number).c_str());
    }
    return kExitOk;
}

}  // namespace

void AddSnapshotsCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<SnapshotsOptions>();
    CLI::App* snapshots = app.add_subcommand("snapshots", "List the shadow copies (earlier versions) of an NTFS volume");
    snapshots->add_option("VOLUME", options->volume, "Block device or NTFS disk image; IMAGE@N for partition N of a disk")
        ->required();
    AddPartitionOption(*snapshots, options->partition);
    AddMapOption(*snapshots, options->mapFile);
    snapshots->add_flag("--json", options->json, "Print one JSON object");
    snapshots->callback([options, &exitStatus] { exitStatus = RunSnapshots(*options); });
}

}  // namespace brevinor::cli
