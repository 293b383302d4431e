#include "tests/support/ContainerFixtures.h"

#include <stdexcept>

#include "tests/support/Fixtures.h"

namespace brevinor::test {

std::string ContainerFixture(const std::string& file) { return std::string(BREVINOR_CONTAINER_DIR) + "/" + file; }

std::string ContainerEntry::VolumeName() const {
    return partition == 0 ? ContainerFixture(file) : ContainerFixture(file) + "@" + std::to_string(partition);
}

std::vector<ContainerEntry> ReadContainerManifest() {
    auto dash = [](const std::string& cell) { return cell == "-" ? std::string() : cell; };
    std::vector<ContainerEntry> out;
    for (const std::vector<std::string>& c : ReadFixtureTable("containers.manifest.tsv")) {
        if (c.size() != 11) throw std::runtime_error("containers.manifest.tsv: a line of " + std::to_string(c.size()) + " cells");
        ContainerEntry e;
        e.file = c[0];
        e.format = c[1];
        e.table = dash(c[2]);
        e.sectorSize = c[3] == "-" ? 0 : static_cast<unsigned>(std::stoul(c[3]));
        e.partition = c[4] == "-" ? 0 : static_cast<unsigned>(std::stoul(c[4]));
        e.start = std::stoull(c[5]);
        e.size = std::stoull(c[6]);
        e.type = c[7];
        e.fileSystem = dash(c[8]);
        e.label = dash(c[9]);
        e.holds = dash(c[10]);
        out.push_back(e);
    }
    return out;
}

}  // namespace brevinor::test
