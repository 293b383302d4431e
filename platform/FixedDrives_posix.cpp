// The fixed-drive list from sysfs: /sys/class/block/<name> links to the device's folder;
// a partition's folder lies inside its disk's folder and holds a "partition" file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>

#include "platform/FixedDrives.h"

namespace brevinor {
namespace {

namespace fs = std::filesystem;

std::string ReadFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

bool IsVirtualName(const std::string& name) {
    static const char* const kPrefixes[] = {"loop", "ram", "zram", "dm-", "md", "nbd", "sr", "fd"};
    for (const char* prefix : kPrefixes) {
        if (name.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

bool HasSectors(const fs::path& device) {
    const std::string size = ReadFirstLine(device / "size");
    return !size.empty() && size.find_first_not_of('0') != std::string::npos &&
           size.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::vector<std::string> ListFixedDrives(const std::string& sysClassBlock, const std::string& devDir) {
    struct Entry {
        std::string name;
        std::string disk;  // the disk's name; the entry's own name for a disk
        bool partition = false;
        bool usable = false;
    };
    std::map<std::string, Entry> entries;
    std::error_code ec;
    for (const fs::directory_entry& item : fs::directory_iterator(sysClassBlock, ec)) {
        const std::string name = item.path().filename().string();
        fs::path folder = fs::canonical(item.path(), ec);
        if (ec) {
            ec.clear();
            folder = item.path();
        }
        Entry entry;
        entry.name = name;
        entry.partition = fs::exists(folder / "partition", ec);
        entry.disk = entry.partition ? folder.parent_path().filename().string() : name;
        entry.usable = HasSectors(folder);
        entries[name] = entry;
    }

    std::set<std::string> disksWithPartitions;
    for (const auto& [name, entry] : entries) {
        if (entry.partition) disksWithPartitions.insert(entry.disk);
    }

    std::vector<std::string> drives;
    for (const auto& [name, entry] : entries) {
        if (!entry.usable || IsVirtualName(entry.disk)) continue;
        const fs::path diskFolder = fs::path(sysClassBlock) / entry.disk;
        if (ReadFirstLine(diskFolder / "removable") != "0") continue;
        if (!entry.partition && disksWithPartitions.count(name) != 0) continue;
        drives.push_back(devDir + "/" + name);
    }
    std::sort(drives.begin(), drives.end());
    return drives;
}

}  // namespace brevinor
