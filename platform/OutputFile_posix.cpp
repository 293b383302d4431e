// Output files over POSIX: a temporary file, write, fsync, futimens, then rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/OutputFile.h"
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
    constexpr std::int64_t kSeconds1601To1970 = 11644473600;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(fileTime / 10000000) - kSeconds1601To1970);
    ts.tv_nsec = static_cast<long>(fileTime % 10000000 * 100);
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

struct FileId {
    dev_t dev;
    ino_t ino;
};

bool SameFile(const struct stat& a, const FileId& b) { return a.st_dev == b.dev && a.st_ino == b.ino; }

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string SysBlock(dev_t device) {
    return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// Undoes the octal escapes (\040 for a blank) of /proc/self/mountinfo.
std::string UnescapeMountField(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 4 <= s.size()) {
            const std::string digits = s.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// What a file system on device d is stored on: the block devices (d itself, the whole
// disk when d is a partition) and the files (a loop device's backing file, an image that
// a FUSE driver such as ntfs-3g mounted directly).
struct Storage {
    std::vector<dev_t> devices;
    std::vector<FileId> files;
};

void AddBlockDevice(dev_t d, Storage& storage, int depth);

void AddSource(const std::string& source, Storage& storage, int depth) {
    struct stat st {};
    if (source.empty() || source[0] != '/' || ::stat(source.c_str(), &st) != 0) return;
    if (S_ISBLK(st.st_mode)) {
        AddBlockDevice(st.st_rdev, storage, depth + 1);
    } else if (S_ISREG(st.st_mode)) {
        storage.files.push_back({st.st_dev, st.st_ino});
    }
}

void AddBlockDevice(dev_t d, Storage& storage, int depth) {
    if (depth > 4) return;
    storage.devices.push_back(d);
    const std::string sys = SysBlock(d);
    // A partition: its disk is the folder above it in sysfs.
    struct stat st {};
    if (::stat((sys + "/partition").c_str(), &st) == 0) {
        unsigned maj = 0, min = 0;
        if (std::sscanf(ReadFirstLine(sys + "/../dev").c_str(), "%u:%u", &maj, &min) == 2) {
            storage.devices.push_back(makedev(maj, min));
        }
    }
    const std::string backing = ReadFirstLine(sys + "/loop/backing_file");
    if (!backing.empty()) AddSource(backing, storage, depth);
}

// The storage behind the file system that holds folder.
Storage StorageOfFolder(const std::string& folder) {
    Storage storage;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return storage;
    AddBlockDevice(st.st_dev, storage, 0);
    // A FUSE file system has an anonymous device: its source is named in mountinfo.
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device;
        fields >> id >> parent >> device;
        if (device != wanted) continue;
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source;
        tail >> type >> source;
        AddSource(UnescapeMountField(source), storage, 0);
    }
    return storage;
}

}  // namespace

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

WriteFileResult WriteFileAtomically(const std::string& path, ByteView data, const WriteFileOptions& options) {
    WriteFileResult result;
    if (!options.replaceExisting && PathExists(path)) {
        result.status = WriteStatus::AlreadyExists;
        result.error = ErrorText(EEXIST);
        return result;
    }
    std::string temp;
    const int fd = CreateTemporary(FolderOf(path), temp);
    if (fd < 0) {
        result.error = ErrorText(errno);
        return result;
    }
    bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    if (ok && options.modificationFileTime) {
        const timespec times[2] = {{0, UTIME_OMIT}, ToTimespec(*options.modificationFileTime)};
        ok = ::futimens(fd, times) == 0;
    }
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) {
        if (options.replaceExisting) {
            error = ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
        } else {
            error = RenameNoReplace(temp, path);
        }
        ok = error == 0;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        result.status = error == EEXIST && !options.replaceExisting ? WriteStatus::AlreadyExists : WriteStatus::Failed;
        result.error = ErrorText(error);
        return result;
    }
    result.status = WriteStatus::Written;
    result.bytesWritten = data.size();
    return result;
}

namespace {

bool OutputIsOnFile(const std::string& outputPath, const std::string& volumePath) {
    struct stat volume {};
    if (::stat(volumePath.c_str(), &volume) != 0) return false;
    const bool isDevice = S_ISBLK(volume.st_mode);
    const FileId volumeFile{volume.st_dev, volume.st_ino};

    struct stat output {};
    if (::stat(outputPath.c_str(), &output) == 0) {
        if (SameFile(output, volumeFile)) return true;
        if (isDevice && S_ISBLK(output.st_mode) && output.st_rdev == volume.st_rdev) return true;
    }
    const Storage storage = StorageOfFolder(FolderOf(outputPath));
    if (isDevice) {
        for (const dev_t d : storage.devices) {
            if (d == volume.st_rdev) return true;
        }
    } else {
        for (const FileId& f : storage.files) {
            if (f.dev == volumeFile.dev && f.ino == volumeFile.ino) return true;
        }
    }
    return false;
}

}  // namespace

bool OutputIsOnVolume(const std::string& outputPath, const std::string& volumePath) {
    // A partition (IMAGE@N), a split image or a container: each file the volume is read from.
    for (const std::string& file : VolumeFiles(volumePath)) {
        if (OutputIsOnFile(outputPath, file)) return true;
    }
    return false;
}

}  // namespace brevinor
