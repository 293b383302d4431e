#include "volume/VolumeOpening.h"

#include <algorithm>

#include "common/TextFormat.h"
#include "volume/VolumeName.h"

namespace brevinor {

std::string GatheringMessage(std::string_view driveText) {
    return "Gathering Information concerning the drive " + std::string(driveText) + "\\ ...";
}

OpenOutcome OpenVolumeForScan(VolumeSource& source, Reporter& reporter) {
    std::unique_ptr<VolumeReader> volume = std::move(source.open.volume);
    if (!volume) return {std::nullopt, OpenFailure{OpenFailure::Kind::CannotOpen, source.open.errorLine}};
    std::string label = IdentifyFileSystem(*volume).label;  // from the reader just opened
    return ReadVolumeGeometry(std::move(volume), source.driveText, std::move(label), reporter);
}

OpenOutcome OpenVolumeForScan(std::string_view driveText, Reporter& reporter) {
    VolumeSource source = OpenVolumeSource(driveText);
    return OpenVolumeForScan(source, reporter);
}

OpenOutcome ReadVolumeGeometry(std::unique_ptr<VolumeReader> volume, std::string_view driveText, std::string label,
                               Reporter& reporter) {
    const std::string drive(driveText);
    reporter.Log("Drive " + drive + "\\ Successfully Opened", LogColour::Green);

    if (reporter.DebugMode()) {
        TDynamicCharArray dump(kBootSectorSize);
        ReadVolumeAt(*volume, 0, dump);
        const std::size_t written = reporter.WriteDump("BootSequence.txt", dump);
        reporter.Log("Boot Sequence File Written : BootSequence.txt (" + std::to_string(written) + " Bytes)",
                     LogColour::Blue);
    }

    OpenedVolume opened;
    opened.bootSector.assign(kBootSectorSize, 0);
    const ReadOutcome read = volume->ReadAtWithReason(0, opened.bootSector);
    const std::size_t got = std::min(read.bytesRead, opened.bootSector.size());
    std::fill(opened.bootSector.begin() + static_cast<std::ptrdiff_t>(got), opened.bootSector.end(), std::uint8_t{0});
    reporter.Log("Boot Sequence Data Read : " + std::to_string(got) + " Bytes", LogColour::Blue);
    // A read that fails, or stops short on a volume long enough to hold the boot sector, is
    // a read error; a volume that really ends before 512 bytes is simply not NTFS.
    if (got < kBootSectorSize && (read.errorCode != 0 || volume->Size() >= kBootSectorSize)) {
        const std::string reason =
            read.errorCode != 0
                ? read.errorText
                : "only " + std::to_string(got) + " of " + std::to_string(kBootSectorSize) + " bytes could be read";
        const std::string what = "Unable to read the boot sector of the selected drive";
        const std::string line = what + " : " + reason;
        reporter.Log(line, LogColour::Red);
        reporter.ShowBox(BoxKind::Error, "Error", what + ".\r\n" + reason + "\r\nUnable to continue.");
        return {std::nullopt, OpenFailure{OpenFailure::Kind::CannotRead, line}};
    }
    opened.fields = ReadBootSectorFields(opened.bootSector);
    opened.label = std::move(label);
    reporter.SetDriveLabel(DriveLabel::Name, "Name : " + opened.label);
    reporter.SetDriveLabel(DriveLabel::Serial, "Serial : " + FormatHex(opened.fields.serialNumber, 8));

    if (!IsNtfsBootSector(opened.bootSector)) {
        reporter.ShowBox(BoxKind::Error, "",
                         "The selected drive is not NTFS.\r\nPlease select a drive with NTFS file system.");
        const std::string line = "The selected drive is not NTFS. Please select a drive with NTFS file system.";
        reporter.Log(line, LogColour::Red);
        return {std::nullopt, OpenFailure{OpenFailure::Kind::NotNtfs, line}};
    }
    reporter.Log("This is an NTFS drive.", LogColour::Green);

    Result<VolumeGeometry> derived = DeriveGeometry(opened.bootSector);
    if (!derived) {
        const std::string error = derived.error().Message();
        reporter.Log("Error : " + error, LogColour::Red);
        reporter.ShowBox(BoxKind::Error, "Error", error + "\r\nUnable to continue.");
        return {std::nullopt, OpenFailure{OpenFailure::Kind::BadGeometry, error}};
    }
    opened.geometry = std::move(derived).value();
    const VolumeGeometry& g = opened.geometry;
    reporter.Log("Bytes Per Sector : " + std::to_string(g.BytesPerSector), LogColour::Blue);
    reporter.Log("Sectors Per Cluster : " + std::to_string(g.SectorsPerCluster), LogColour::Blue);
    reporter.Log("Bytes Per Cluster : " + std::to_string(g.BytesPerCluster), LogColour::Blue);
    reporter.SetDriveLabel(DriveLabel::Size, "Size : " + std::to_string(VolumeSizeBytes(opened.fields)) + " bytes");
    reporter.Log("Bytes Per File Record : " + std::to_string(g.BytesPerFileRecord), LogColour::Blue);
    const std::string location = "MFT Location : " + FormatLocation(static_cast<std::uint64_t>(g.MftByteOffset));
    reporter.Log(location, LogColour::Black);
    reporter.SetDriveLabel(DriveLabel::MftLocation, location);

    opened.volume = std::move(volume);
    return {std::move(opened), std::nullopt};
}

}  // namespace brevinor
