/*
 * Builds the drive list's entry for one volume. ReadDriveFacts opens and probes a device or image
 * path once and records either the open error or its size, file system and label. DriveEntryText
 * then joins the short name with those facts using the separator, leaving out parts that are
 * empty.
 */
#include "app/DriveEntryText.h"

#include <cstdio>

#include "platform/LetterlessPartitions.h"
#include "platform/PartitionTable.h"
#include "platform/Volume.h"
#include "platform/VolumeSelection.h"
#include "volume/VolumeName.h"

namespace brevinor::app {
namespace {

// Written as escaped UTF-8 bytes so the source file's own encoding does not matter.
constexpr std::string_view kSeparator = " \xC2\xB7 ";  // " · "

// Only ASCII letters are changed, so any other bytes of a multi-byte name pass through untouched.
std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

DriveFacts ReadDriveFacts(const std::string& driveText) {
    DriveFacts facts;
    facts.driveText = driveText;
    // When the volume cannot be opened, only driveText and openError are set; the remaining facts
    // keep their defaults and opened stays false.
    OpenVolumeResult open = OpenVolume(driveText);
    if (!open.volume) {
        facts.openError = open.errorText;
        return facts;
    }
    facts.opened = true;
    facts.size = open.volume->Size();
    FileSystemId id = IdentifyFileSystem(*open.volume);
    facts.fileSystem = std::move(id.type);
    facts.label = std::move(id.label);
    return facts;
}

std::string DriveShortName(std::string_view driveText) {
    const VolumeName name = ParseVolumeName(driveText);
    // Example: "disk.E01@2" gives the suffix " #2". A path without a partition gives no suffix.
    const std::string suffix = name.partition ? " #" + std::to_string(*name.partition) : "";
    // A whole Windows disk is named as the system's disk management names it.
    if (const long disk = PhysicalDriveNumber(name.path); disk >= 0) return "Disk " + std::to_string(disk) + suffix;
    std::string_view path = name.path;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.find_last_of('/');
    std::string shortName(slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1));
    return shortName + suffix;
}

std::string ShortSizeText(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
    std::size_t unit = 0;
    // The value is divided in floating point only for display; the byte count itself is exact.
    long double value = static_cast<long double>(bytes);
    // Divides by 1000 until the value would round to fewer than four digits. Example:
    // 500,107,862,016 bytes becomes 500.1 GB and prints as "500 GB". 999,500 bytes becomes 0.9995
    // MB and prints as "1.0 MB".
    while (value >= 999.5L && unit + 1 < std::size(kUnits)) {
        value /= 1000.0L;
        ++unit;
    }
    char text[32];
    // Whole bytes, and values that would round to 10 or more, print with no decimal. Example:
    // 9,960 bytes gives 9.96 kB and prints as "10 kB", while 8,400,000 bytes prints as "8.4 MB".
    if (unit == 0 || value >= 9.95L) {
        std::snprintf(text, sizeof text, "%.0Lf %s", value, kUnits[unit]);
    } else {
        std::snprintf(text, sizeof text, "%.1Lf %s", value, kUnits[unit]);
    }
    return text;
}

std::string DriveEntryText(const DriveFacts& facts) {
    std::string text = DriveShortName(facts.driveText);
    const auto add = [&text](std::string_view part) {
        if (part.empty()) return;
        text += kSeparator;
        text += part;
    };
    if (!facts.opened) {
        // An empty error text still gets a reason, so an unopened entry never shows the name
        // alone.
        add(facts.openError.empty() ? std::string("cannot be opened") : facts.openError);
        return text;
    }
    add(UpperAscii(facts.fileSystem));
    // A size of 0 means unknown and is left out. An empty file system or label is dropped by add
    // itself.
    if (facts.size != 0) add(ShortSizeText(facts.size));
    add(facts.label);
    return text;
}

}  // namespace brevinor::app
