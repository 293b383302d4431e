// libblkid probing that reads through a VolumeReader, so a disk inside a container (an
// E01, a VHDX, a split raw image, ...) is probed exactly as a disk on a device would be.
//
// libblkid reads only from a file descriptor, with lseek() and read(), and has no hook
// for other readers. The build therefore links a private copy of the static libblkid in
// which every read() call is renamed to brevinor_blkid_read (objcopy --redefine-sym; see
// CMakeLists.txt). A ReaderProbe hands libblkid the descriptor of an empty in-memory file
// (memfd) as large as the reader: sparse, it costs no memory, and lseek() and fstat()
// behave on it as on an image file. brevinor_blkid_read serves read() on that descriptor
// from the reader, at the descriptor's position, and passes every other descriptor to
// the system. So each byte libblkid looks at comes from the reader, where it asked,
// however the table leads it around the disk (an extended partition's chain of boot
// records, a GPT's entry array, a file system's label record).
//
// The reader must outlive the probe; the probe is used on one thread at a time.
#pragma once

#include <blkid/blkid.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Volume.h"

namespace brevinor {

class ReaderProbe {
public:
    // Null, with error set, when the reader's size is unknown or the system refuses the
    // in-memory file or the probe.
    static std::unique_ptr<ReaderProbe> Make(VolumeReader& reader, std::string& error);
    ~ReaderProbe();
    ReaderProbe(const ReaderProbe&) = delete;
    ReaderProbe& operator=(const ReaderProbe&) = delete;

    // Points the probe at [offset, offset + size) of the reader, read in sectors of
    // sectorSize bytes, and resets its results. False when the range leaves the reader.
    bool SetRange(std::uint64_t offset, std::uint64_t size, unsigned sectorSize);

    blkid_probe Get() const { return probe_; }

    // How many bytes libblkid has read through the reader so far. A probe that found
    // nothing and read nothing means libblkid did not read through the reader at all.
    std::uint64_t BytesServed() const { return served_; }

    // Serves libblkid's read() of count bytes at the probe descriptor's position.
    ssize_t Serve(void* buffer, size_t count);

private:
    ReaderProbe(VolumeReader& reader, int fd, blkid_probe probe) : reader_(reader), fd_(fd), probe_(probe) {}

    VolumeReader& reader_;
    int fd_;
    blkid_probe probe_;
    std::uint64_t served_ = 0;
};

}  // namespace brevinor
