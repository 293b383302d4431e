// brevinor-cli info VOLUME [--json]: the volume's geometry and the MFT's size.
#include <cstdio>
#include <memory>
#include <string>

#include "app/ScanReport.h"
#include "cli/CliReporter.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/TerminalText.h"
#include "cli/VolumeArgument.h"
#include "common/TextFormat.h"
#include "volume/MftOwnRecord.h"
#include "volume/VolumeOpening.h"

namespace brevinor::cli {
namespace {

struct InfoOptions {
    std::string volume;
    std::optional<unsigned> partition;
    std::optional<unsigned> snapshot;  // --snapshot N
    std::string mapFile;  // --map: the image's ddrescue map file
    bool json = false;
    bool verbose = false;
};

int RunInfo(const InfoOptions& options, VolumeSource& source) {
    CliReporter reporter(options.verbose);
    std::optional<OpenedVolume> opened = OpenForCommand(source, reporter);
    if (!opened) return kExitError;
    OpenedVolume& v = *opened;
    MftRecordTrace trace;
    const Result<MftInfo> mft = ReadMftOwnRecord(*v.volume, v.geometry, &trace);
    app::ReportMftOwnRecord(trace, mft, reporter);
    if (!mft) {
        PrintError(app::MftRecordErrorLine(mft.error(), trace));
        return kExitError;
    }
    mft->ApplyTo(v.geometry);
    const VolumeGeometry& g = v.geometry;
    const std::string serial = FormatHex(v.fields.serialNumber, 8);
    const std::string location = FormatLocation(static_cast<std::uint64_t>(g.MftByteOffset));
    const unsigned long long size = VolumeSizeBytes(v.fields);
    if (options.json) {
        std::printf(
            "{\"label\": %s, \"serial\": %s, \"size\": %llu, \"bytes_per_sector\": %u, \"sectors_per_cluster\": %u, "
            "\"bytes_per_cluster\": %u, \"bytes_per_file_record\": %u, \"mft_clusters\": %lld, \"record_count\": %d, "
            "\"mft_location\": %s}\n",
            JsonString(v.label).c_str(), JsonString(serial).c_str(), size, unsigned{g.BytesPerSector},
            g.SectorsPerCluster, g.BytesPerCluster, g.BytesPerFileRecord, static_cast<long long>(g.MftSizeClusters),
            g.RecordCount, JsonString(location).c_str());
    } else {
        std::printf("Name                  : %s\n", TerminalSafe(v.label).c_str());
        std::printf("Serial                : %s\n", serial.c_str());
        std::printf("Size                  : %llu bytes\n", size);
        std::printf("Bytes per sector      : %u\n", unsigned{g.BytesPerSector});
        std::printf("Sectors per cluster   : %u\n", g.SectorsPerCluster);
        std::printf("Bytes per cluster     : %u\n", g.BytesPerCluster);
        std::printf("Bytes per file record : %u\n", g.BytesPerFileRecord);
        std::printf("MFT location          : %s\n", location.c_str());
        std::printf("MFT size              : %lld clusters (%lld bytes, %zu extent%s)\n",
                    static_cast<long long>(g.MftSizeClusters),
                    static_cast<long long>(g.MftSizeClusters) * static_cast<long long>(g.BytesPerCluster),
                    mft->map.Extents().size(), mft->map.Extents().size() == 1 ? "" : "s");
        std::printf("Number of records     : %d\n", g.RecordCount);
    }
    return kExitOk;
}

}  // namespace

void AddInfoCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* info = app.add_subcommand("info", "Show a volume's NTFS geometry and the MFT's size");
    info->add_option("VOLUME", options->volume, "Block device or NTFS disk image; IMAGE@N for partition N of a disk")->required();
    AddPartitionOption(*info, options->partition);
    AddSnapshotOption(*info, options->snapshot);
    AddMapOption(*info, options->mapFile);
    info->add_flag("--json", options->json, "Print one JSON object");
    info->add_flag("-v,--verbose", options->verbose, "Print the log lines on stderr");
    info->callback([options, &exitStatus] {
        if (auto source = OpenVolumeArgument(options->volume, options->partition, options->mapFile, exitStatus, options->snapshot)) {
            options->volume = source->driveText;
            exitStatus = RunInfo(*options, *source);
        }
    });
}

}  // namespace brevinor::cli
