#include "tests/support/LoopDevice.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/CliRunner.h"

namespace brevinor::test {
namespace {

// Runs a shell command; its first line of output, or an empty text when it failed.
std::string FirstLineOf(const std::string& command) {
    std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return {};
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = ::pclose(pipe);
    if (!got || status != 0) return {};
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

LoopDevice::LoopDevice(const std::string& image, std::uint64_t offset, std::uint64_t sizeLimit) {
    if (::geteuid() != 0) return;
    std::string command = "losetup --find --show --read-only";
    if (offset != 0) command += " --offset " + std::to_string(offset);
    if (sizeLimit != 0) command += " --sizelimit " + std::to_string(sizeLimit);
    path_ = FirstLineOf(command + " " + ShellQuote(image));
    if (path_.rfind("/dev/", 0) != 0) path_.clear();
}

LoopDevice::~LoopDevice() {
    if (Attached()) std::system(("losetup --detach " + ShellQuote(path_) + " 2>/dev/null").c_str());
}

NtfsMount::NtfsMount(const std::string& source, const std::string& folder) : folder_(folder) {
    if (::geteuid() != 0) return;
    const std::string command = "ntfs-3g -o ro " + ShellQuote(source) + " " + ShellQuote(folder) + " >/dev/null 2>&1";
    mounted_ = std::system(command.c_str()) == 0;
}

NtfsMount::~NtfsMount() {
    if (mounted_) std::system(("umount " + ShellQuote(folder_) + " 2>/dev/null").c_str());
}

}  // namespace brevinor::test
