// Output files over POSIX: a temporary file, write, fsync (or one syncfs for a batch),
// futimens, then rename (a checked swap when a file is replaced).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/FileTimeEpoch.h"
#include "platform/OutputFile.h"
#include "platform/OutputFileSteps.h"
#include "platform/VolumeSelection.h"

namespace brevinor {
namespace {

std::string ErrorText(int code) { return std::strerror(code); }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// NTFS time stamp (100 ns since 1601) to a POSIX time (since 1970).
timespec ToTimespec(std::uint64_t fileTime) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970);
    ts.tv_nsec = static_cast<long>(fileTime % kTicksPerSecond * 100);
    return ts;
}

// Creates a new, empty temporary file in folder; returns its descriptor and sets path.
int CreateTemporary(const std::string& folder, std::string& path) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        char name[64];
        std::snprintf(name, sizeof name, "/.brevinor-%d-%llx-%u.tmp", static_cast<int>(::getpid()), tick, ++counter);
        path = folder + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int fd, ByteView data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Moves temp onto path without replacing anything there. 0, or an errno value.
int RenameNoReplace(const std::string& temp, const std::string& path) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // The file system cannot rename without replacing: a hard link fails atomically when
    // the name is taken.
    if (::link(temp.c_str(), path.c_str()) == 0) {
        ::unlink(temp.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // No hard links either (FAT): check, then rename.
    if (PathExists(path)) return EEXIST;
    return ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

// What a file of this type is, for a refusal; empty for a regular file.
std::string NotRegularReason(mode_t mode) {
    if (S_ISREG(mode)) return {};
    const char* what = "something other than a file";
    if (S_ISLNK(mode)) what = "a symbolic link";
    if (S_ISDIR(mode)) what = "a folder";
    if (S_ISBLK(mode) || S_ISCHR(mode)) what = "a device node";
    if (S_ISFIFO(mode)) what = "a named pipe (FIFO)";
    if (S_ISSOCK(mode)) what = "a socket";
    return std::string("it is ") + what + ", not a regular file";
}

// How putting the temporary file in place ended.
struct Replacement {
    int error = 0;                   // an errno value, 0 when placed or refused
    std::string refusal;             // why the existing entry was left alone
    bool tempHoldsOldEntry = false;  // a swap could not be undone: temp names what was there
};

// Moves temp onto path, replacing a regular file there and nothing else.
Replacement ReplaceRegularFile(const std::string& temp, const std::string& path) {
    Replacement placement;
    // A name that appears or vanishes between the steps is looked at again, a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return {errno, {}, false};
            placement.error = RenameNoReplace(temp, path);
            if (placement.error != EEXIST) return placement;
            continue;
        }
        placement.refusal = NotRegularReason(st.st_mode);
        if (!placement.refusal.empty()) return placement;
        // Swap the two names atomically, then look at what came out of path.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat old {};
            const bool gone = ::lstat(temp.c_str(), &old) != 0;
            if (gone || S_ISREG(old.st_mode)) {
                if (!gone) ::unlink(temp.c_str());
                return placement;
            }
            placement.refusal = NotRegularReason(old.st_mode);
            if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
                placement.error = errno;
                placement.tempHoldsOldEntry = true;
            }
            return placement;
        }
        if (errno == ENOENT) continue;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return {errno, {}, false};
        // No swap on this file system: check once more, right before the rename.
        if (::lstat(path.c_str(), &st) == 0) {
            placement.refusal = NotRegularReason(st.st_mode);
            if (!placement.refusal.empty()) return placement;
        }
        placement.error = ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
        return placement;
    }
    placement.error = EAGAIN;
    return placement;
}

}  // namespace

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool FlushFileSystemOf(const std::string& folder, std::string& error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = ErrorText(errno);
        return false;
    }
    const bool ok = ::syncfs(fd) == 0;
    if (!ok) error = ErrorText(errno);
    ::close(fd);
    return ok;
}

std::string WhyNotReplaceable(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? NotRegularReason(st.st_mode) : std::string();
}

std::string AlreadyExistsText() { return ErrorText(EEXIST); }

TemporaryFile::TemporaryFile(const std::string& outputPath) {
    const int fd = CreateTemporary(FolderOf(outputPath), path_);
    if (fd < 0) {
        systemError_ = static_cast<std::uint32_t>(errno);
        return;
    }
    handle_ = fd;
    created_ = true;
}

TemporaryFile::~TemporaryFile() { Close(); }

bool TemporaryFile::Write(ByteView piece) {
    if (WriteAll(static_cast<int>(handle_), piece)) return true;
    systemError_ = static_cast<std::uint32_t>(errno);
    return false;
}

bool TemporaryFile::Finish(const WriteFileOptions& options) {
    const int fd = static_cast<int>(handle_);
    bool ok = !options.syncEachFile || ::fsync(fd) == 0;
    if (ok && options.modificationFileTime) {
        const timespec times[2] = {{0, UTIME_OMIT}, ToTimespec(*options.modificationFileTime)};
        ok = ::futimens(fd, times) == 0;
    }
    int error = ok ? 0 : errno;
    handle_ = -1;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) systemError_ = static_cast<std::uint32_t>(error);
    return ok;
}

void TemporaryFile::Close() {
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

void TemporaryFile::Remove() { ::unlink(path_.c_str()); }

Placement TemporaryFile::MoveTo(const std::string& outputPath, bool replaceExisting) {
    Placement placement;
    if (!replaceExisting) {
        const int error = RenameNoReplace(path_, outputPath);
        if (error != 0) {
            placement.alreadyExists = error == EEXIST;
            placement.error = ErrorText(error);
        }
        return placement;
    }
    const Replacement replacement = ReplaceRegularFile(path_, outputPath);
    placement.refusal = replacement.refusal;
    if (replacement.error != 0) placement.error = ErrorText(replacement.error);
    placement.tempHoldsOldEntry = replacement.tempHoldsOldEntry;
    return placement;
}

// A producer that gave up without a reason reads as an input/output error.
std::string TemporaryFile::FailureText() const {
    return ErrorText(systemError_ != 0 ? static_cast<int>(systemError_) : EIO);
}

}  // namespace brevinor
