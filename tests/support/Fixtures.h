// Access to the fixture images (real NTFS images made by tools/make-fixtures.sh) and
// their manifests, unpacked into the build tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Bytes.h"

namespace brevinor::test {

// The path of an unpacked fixture image, e.g. FixtureImage("sample").
std::string FixtureImage(const std::string& name);

// Why the fixture image name is not there, naming its archive, for a test to fail with:
// a lost archive must show as a failure, not as a skipped test.
std::string MissingFixture(const std::string& name);

// One line of NAME.manifest.tsv.
struct ManifestEntry {
    std::string name;  // UTF-8, escapes undone
    std::uint64_t size = 0;
    std::string sha256;
    bool deleted = false;
    std::string kind;
    std::uint64_t record = 0;  // the MFT record number
};
// The rows of a tab-separated fixture table in tests/fixtures (file is its name there), as
// cells: comment lines (#) and the header line are left out. Throws when it cannot be read.
std::vector<std::vector<std::string>> ReadFixtureTable(const std::string& file);

std::vector<ManifestEntry> ReadManifest(const std::string& name);

// The SHA-256 the manifest of fixture gives a deleted file: path as the manifest names it
// ("Gone/a.txt"), or a bare file name matched against the last element. "?" when none.
std::string DeletedFileSha256(const std::string& fixture, const std::string& path);

TDynamicCharArray ReadWholeFile(const std::string& path);

// Lower-case hex SHA-256 of bytes.
std::string Sha256Hex(ByteView bytes);

// A fresh empty directory under the system's temporary folder.
std::string MakeTempDir();

}  // namespace brevinor::test
