#include "platform/ReaderProbe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace brevinor {
namespace {

// The descriptors of live probes.
std::mutex registryMutex;
std::vector<std::pair<int, ReaderProbe*>> registry;

ReaderProbe* ProbeFor(int fd) {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const auto& [registered, probe] : registry) {
        if (registered == fd) return probe;
    }
    return nullptr;
}

void Register(int fd, ReaderProbe* probe) {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.emplace_back(fd, probe);
}

void Unregister(int fd) {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.erase(std::remove_if(registry.begin(), registry.end(), [fd](const auto& e) { return e.first == fd; }),
                   registry.end());
}

}  // namespace

std::unique_ptr<ReaderProbe> ReaderProbe::Make(VolumeReader& reader, std::string& error) {
    const std::uint64_t size = reader.Size();
    if (size == 0 || size > static_cast<std::uint64_t>(INT64_MAX)) {
        error = "the disk's size is unknown";
        return nullptr;
    }
    const int fd = ::memfd_create("brevinor-probe", MFD_CLOEXEC);
    if (fd < 0) {
        error = std::string("memfd_create: ") + std::strerror(errno);
        return nullptr;
    }
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        error = std::string("ftruncate: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    blkid_probe probe = blkid_new_probe();
    if (probe == nullptr) {
        error = "blkid_new_probe failed";
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<ReaderProbe> made(new ReaderProbe(reader, fd, probe));
    Register(fd, made.get());
    return made;
}

ReaderProbe::~ReaderProbe() {
    blkid_free_probe(probe_);
    Unregister(fd_);
    ::close(fd_);
}

bool ReaderProbe::SetRange(std::uint64_t offset, std::uint64_t size, unsigned sectorSize) {
    std::uint64_t end = 0;
    if (__builtin_add_overflow(offset, size, &end) || end > reader_.Size() || size == 0) return false;
    if (blkid_probe_set_device(probe_, fd_, static_cast<blkid_loff_t>(offset), static_cast<blkid_loff_t>(size)) != 0) {
        return false;
    }
    return blkid_probe_set_sectorsize(probe_, sectorSize) == 0;
}

ssize_t ReaderProbe::Serve(void* buffer, size_t count) {
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0) return -1;
    const std::size_t got = reader_.ReadAt(static_cast<std::uint64_t>(position), {static_cast<std::uint8_t*>(buffer), count});
    if (got > 0 && ::lseek(fd_, position + static_cast<off_t>(got), SEEK_SET) < 0) return -1;
    served_ += got;
    return static_cast<ssize_t>(got);
}

}  // namespace brevinor

// libblkid's read(), renamed in the private copy of the library this program links.
extern "C" ssize_t brevinor_blkid_read(int fd, void* buffer, size_t count) {
    brevinor::ReaderProbe* probe = brevinor::ProbeFor(fd);
    return probe != nullptr ? probe->Serve(buffer, count) : ::read(fd, buffer, count);
}
