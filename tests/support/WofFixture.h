// The `wof` fixture's table of files (tests/fixtures/wof.files.tsv, written by
// tools/make-wof-fixture.sh): each file's name, record, size, SHA-256, algorithm, the
// byte ranges a damaged one loses, and whether it was deleted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

namespace brevinor::test {

struct WofFile {
    std::string name;
    std::uint64_t record;
    std::uint64_t size;
    std::string sha256;
    std::string algorithm;
    std::string lost;  // "offset+length,..." or "-"
    bool deleted;
};

inline std::vector<WofFile> ReadWofFiles() {
    std::vector<WofFile> files;
    for (const std::vector<std::string>& c : ReadFixtureTable("wof.files.tsv")) {
        if (c.size() != 7) continue;
        files.push_back({c[0], std::stoull(c[1]), std::stoull(c[2]), c[3], c[4], c[5], c[6] == "1"});
    }
    return files;
}

}  // namespace brevinor::test
