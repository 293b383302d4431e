// Read-only access to a volume: a block device or a disk image file.
//
// A VolumeReader is the one seam between the core and the operating system for the
// bytes of the scanned volume. It only ever reads. OpenVolume opens read-only;
// MemoryVolume serves tests and fuzzing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"

namespace brevinor {

// Bytes [offset, offset + length) of a volume.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// What a read got, and why it stopped short when it did.
struct ReadOutcome {
    std::size_t bytesRead = 0;
    int errorCode = 0;      // the system's error code of a short read; 0 at the volume's end
    std::string errorText;  // that code as text; empty when errorCode is 0
};

class VolumeReader {
public:
    virtual ~VolumeReader() = default;
    // Reads up to buffer.size() bytes at offset; returns the count read. Fewer bytes are
    // read at the end of the volume or after an I/O error.
    virtual std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) = 0;
    // ReadAt that also gives the system's reason when the read comes back short. A reader
    // that cannot tell keeps this default, which gives no reason.
    virtual ReadOutcome ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) {
        return {ReadAt(offset, buffer), 0, {}};
    }
    // The volume's size in bytes (0 when unknown).
    virtual std::uint64_t Size() const = 0;
    // True when ReadAt may run on two threads at once (each read still gets its own
    // bytes), so a caller may read ahead on a second thread while it works on the last
    // piece. A reader that cannot promise that keeps this default.
    virtual bool SupportsConcurrentReads() const { return false; }
    // Appends, in order, the parts of [offset, offset + length) that are known to be
    // unreadable without trying them: a disk image's map file says they were never read
    // from the disk. A reader that knows nothing of the kind appends nothing.
    virtual void AppendKnownUnreadable(std::uint64_t /*offset*/, std::uint64_t /*length*/,
                                       std::vector<ByteRange>& /*out*/) const {}
};

struct OpenVolumeResult {
    std::unique_ptr<VolumeReader> volume;  // null on failure
    int errorCode = 0;                     // the system's error code of a failed open
    // The reason as the system words that code ("No such file or directory"), or as the
    // container or the partition table words it ("disk.E01: E01 image: ...").
    std::string errorText;
    // The reason as one line that names what failed first, for a command-line tool:
    // "/images/disk.img: No such file or directory".
    std::string errorLine;
};

// Opens a drive text for reading. On Linux the drive text is a block device (/dev/sdb1)
// or a disk image path: raw, split raw or a container (DiskImage.h), and "PATH@N" names
// partition N of it. The volume is opened read-only; nothing can write through it. A
// failure gives a system error code and its reason. OpenVolumeSource (VolumeSelection.h)
// opens the same way and keeps what it found on the way.
OpenVolumeResult OpenVolume(std::string_view driveText);

// Reads buffer.size() bytes at offset. Returns the count read; the rest of the buffer is
// zero-filled, so a short read never leaves stale bytes that could pass for the volume's.
std::size_t ReadVolumeAt(VolumeReader& volume, std::uint64_t offset, MutableByteView buffer);

// A volume held in memory, for tests and fuzzing.
class MemoryVolume final : public VolumeReader {
public:
    explicit MemoryVolume(TDynamicCharArray bytes) : bytes_(std::move(bytes)) {}
    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override;
    std::uint64_t Size() const override { return bytes_.size(); }
    bool SupportsConcurrentReads() const override { return true; }
    TDynamicCharArray& Bytes() { return bytes_; }

private:
    TDynamicCharArray bytes_;
};

}  // namespace brevinor
