// A device or raw image file over POSIX: open(O_RDONLY) and pread.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/ImageReaders.h"

namespace brevinor {
namespace {

// Wraps one open file descriptor; the destructor closes it and copying is deleted, so each
// descriptor is closed exactly once by the reader that owns it.
class PosixVolume final : public VolumeReader {
public:
    PosixVolume(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~PosixVolume() override { ::close(fd_); }
    PosixVolume(const PosixVolume&) = delete;
    PosixVolume& operator=(const PosixVolume&) = delete;

    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override {
        return ReadAtWithReason(offset, buffer).bytesRead;
    }

    // Calls pread until the buffer is full, the file ends (0), or an error other than EINTR
    // occurs, so a short count always carries either the end of the volume or an error code with
    // its text.
    ReadOutcome ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) override {
        ReadOutcome outcome;
        std::size_t& done = outcome.bytesRead;
        while (done < buffer.size()) {
            const std::uint64_t position = offset + done;
            // off_t is signed, so a position above INT64_MAX cannot be passed to pread; the read
            // stops there with a short count and no error.
            if (position > static_cast<std::uint64_t>(INT64_MAX)) break;
            const ssize_t got = ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(position));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {  // an I/O error: the caller sees a short count and the reason
                outcome.errorCode = errno;
                outcome.errorText = std::strerror(errno);
                break;
            }
            if (got == 0) break;  // the end of the volume
            done += static_cast<std::size_t>(got);
        }
        return outcome;
    }

    std::uint64_t Size() const override { return size_; }
    // pread keeps no file position: reads on two threads do not disturb each other.
    bool SupportsConcurrentReads() const override { return true; }

private:
    int fd_;
    std::uint64_t size_;
};

}  // namespace

// The size comes from BLKGETSIZE64 for a block device or st_size for a regular file; any other
// kind, or a failed fstat or ioctl, still opens, with size 0.
OpenDiskResult OpenRawImage(const std::string& path) {
    OpenDiskResult result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.errorCode = errno;
        result.errorText = std::strerror(errno);
        return result;
    }
    struct stat st {};
    std::uint64_t size = 0;
    if (::fstat(fd, &st) == 0) {
        if (S_ISBLK(st.st_mode)) {
            unsigned long long bytes = 0;
            if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) size = bytes;
        } else if (S_ISREG(st.st_mode)) {
            size = static_cast<std::uint64_t>(st.st_size);
        } else if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            result.errorCode = EISDIR;
            result.errorText = std::strerror(EISDIR);
            return result;
        }
    }
    // The descriptor's ownership passes to the reader, which closes it.
    result.disk = std::make_unique<PosixVolume>(fd, size);
    result.files.push_back(path);
    return result;
}

}  // namespace brevinor
