/*
 * Opens a volume for a scan and checks its boot sector. OpenVolumeForScan takes the reader out of
 * its source, reads the label, then hands the reader to ReadVolumeGeometry. That function reads
 * 512 bytes and stops at the first of a failed read, a non-NTFS sector or a geometry that cannot
 * be derived. A failure carries the OpenedVolume built so far; only success moves the reader into
 * it.
 */
#include "volume/VolumeOpening.h"

#include <algorithm>

#include "volume/VolumeName.h"

namespace brevinor {

std::string GatheringMessage(std::string_view driveText) {
    return "Gathering Information concerning the drive " + std::string(driveText) + "\\ ...";
}

OpenOutcome OpenVolumeForScan(VolumeSource& source) {
    // The reader is moved out, so source no longer holds it after this call.
    std::unique_ptr<VolumeReader> volume = std::move(source.open.volume);
    if (!volume) return {std::nullopt, OpenFailure{OpenFailure::Kind::CannotOpen, source.open.errorLine, "", {}}};
    // The label is read through the reader before it is moved into ReadVolumeGeometry.
    std::string label = IdentifyFileSystem(*volume).label;  // from the reader just opened
    return ReadVolumeGeometry(std::move(volume), std::move(label));
}

OpenOutcome OpenVolumeForScan(std::string_view driveText) {
    VolumeSource source = OpenVolumeSource(driveText);
    return OpenVolumeForScan(source);
}

OpenOutcome ReadVolumeGeometry(std::unique_ptr<VolumeReader> volume, std::string label) {
    OpenedVolume opened;
    opened.label = std::move(label);
    opened.bootSector.assign(kBootSectorSize, 0);
    const ReadOutcome read = volume->ReadAtWithReason(0, opened.bootSector);
    // The count is capped at the buffer's size, and the bytes after it are zeroed, so the checks
    // below see zeros where nothing was read.
    const std::size_t got = std::min(read.bytesRead, opened.bootSector.size());
    opened.bootBytesRead = got;
    std::fill(opened.bootSector.begin() + static_cast<std::ptrdiff_t>(got), opened.bootSector.end(), std::uint8_t{0});
    // Moves opened into the failure, so each path calls stop at most once and returns its result
    // directly.
    const auto stop = [&](OpenFailure::Kind kind, std::string message, std::string reason) {
        return OpenOutcome{std::nullopt, OpenFailure{kind, std::move(message), std::move(reason), std::move(opened)}};
    };
    // A read that fails, or stops short on a volume long enough to hold the boot sector, is
    // a read error; a volume that really ends before 512 bytes is simply not NTFS.
    if (got < kBootSectorSize && (read.errorCode != 0 || volume->Size() >= kBootSectorSize)) {
        std::string reason =
            read.errorCode != 0
                ? read.errorText
                : "only " + std::to_string(got) + " of " + std::to_string(kBootSectorSize) + " bytes could be read";
        std::string line = std::string(kBootSectorUnreadable) + " : " + reason;
        return stop(OpenFailure::Kind::CannotRead, std::move(line), std::move(reason));
    }
    // The fields are read before the NTFS test, so a NotNtfs failure still carries them.
    opened.fields = ReadBootSectorFields(opened.bootSector);
    if (!IsNtfsBootSector(opened.bootSector)) return stop(OpenFailure::Kind::NotNtfs, kNotNtfsLine, "");

    Result<VolumeGeometry> derived = DeriveGeometry(opened.bootSector);
    if (!derived) {
        std::string error = derived.error().Message();
        return stop(OpenFailure::Kind::BadGeometry, error, error);
    }
    opened.geometry = std::move(derived).value();
    opened.volume = std::move(volume);
    return {std::move(opened), std::nullopt};
}

}  // namespace brevinor
