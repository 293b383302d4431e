// The whole-disk and container fixtures (tools/make-container-fixtures.sh), unpacked into
// the build tree, and their manifest: one line per partition, or per plain volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brevinor::test {

// The path of an unpacked disk or container fixture, e.g. ContainerFixture("mbr.E01").
std::string ContainerFixture(const std::string& file);

struct ContainerEntry {
    std::string file;         // "mbr.E01"
    std::string format;       // as ImageFormatName gives it: "raw", "E01", "split raw", ...
    std::string table;        // "dos", "gpt", or "" for a plain volume
    unsigned sectorSize = 0;  // 0 for a plain volume
    unsigned partition = 0;   // 0 for a plain volume
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::string type;         // "0x07", a GUID, or "-"
    std::string fileSystem;   // "ntfs" or "" for none
    std::string label;        // "" for none
    std::string holds;        // the committed volume inside ("sample", "nolabel"), or ""

    // The name to give the command-line tool: "mbr.E01@1", or the path for a plain volume.
    std::string VolumeName() const;
};

std::vector<ContainerEntry> ReadContainerManifest();

}  // namespace brevinor::test
