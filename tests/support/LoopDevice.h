// Loop devices and read-only ntfs-3g mounts that a test makes for itself and undoes when
// done. Making them needs root, a kernel with loop devices and FUSE; when that fails the
// object says so and the test skips.
#pragma once

#include <cstdint>
#include <string>

namespace brevinor::test {

// losetup --find --show over image (read-only), from offset, at most sizeLimit bytes (0:
// to the image's end).
class LoopDevice {
public:
    explicit LoopDevice(const std::string& image, std::uint64_t offset = 0, std::uint64_t sizeLimit = 0);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool Attached() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }  // /dev/loopN

private:
    std::string path_;
};

// ntfs-3g -o ro source folder; unmounted when done.
class NtfsMount {
public:
    NtfsMount(const std::string& source, const std::string& folder);
    ~NtfsMount();
    NtfsMount(const NtfsMount&) = delete;
    NtfsMount& operator=(const NtfsMount&) = delete;

    bool Mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

}  // namespace brevinor::test
