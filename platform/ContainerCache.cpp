/*
 * Keeps at most one opened container in a single mutex-guarded slot, keyed by its path and by the
 * size and modification time of each of its files. KeepOpenContainer moves the caller's reader
 * into shared ownership, stores it with those stamps, and hands the caller back a SharedVolume
 * over it. FindOpenContainer, given the same path, stamps the files again and returns another
 * SharedVolume over the same reader when every stamp matches; when any differs or cannot be read,
 * it empties the slot. Each later Keep replaces the slot, so only the last container stays.
 */
#include "platform/ContainerCache.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <mutex>
#include <vector>

#include "common/Utf8Path.h"

namespace brevinor {
namespace {

// Tells a file that was written since it was opened (or replaced by one of another size
// or time) from the one that was opened.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};

    bool operator==(const FileStamp& o) const { return size == o.size && modified == o.modified; }
};

// A file whose size or write time cannot be read gets no stamp at all.
std::optional<FileStamp> StampOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = Utf8Path(path);
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return std::nullopt;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(file, error);
    if (error) return std::nullopt;
    return FileStamp{size, modified};
}

// One unstampable file makes the whole list nothing, so a cached container with a file gone or
// unreadable never matches.
std::optional<std::vector<FileStamp>> StampsOf(const std::vector<std::string>& files) {
    std::vector<FileStamp> stamps;
    for (const std::string& file : files) {
        std::optional<FileStamp> stamp = StampOf(file);
        if (!stamp) return std::nullopt;
        stamps.push_back(*stamp);
    }
    return stamps;
}

// Forwards every call to the shared reader. Each caller owns its own wrapper, while the reader
// lives until the slot and every wrapper have let it go.
class SharedVolume final : public VolumeReader {
public:
    explicit SharedVolume(std::shared_ptr<VolumeReader> shared) : shared_(std::move(shared)) {}
    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override { return shared_->ReadAt(offset, buffer); }
    std::uint64_t Size() const override { return shared_->Size(); }

private:
    std::shared_ptr<VolumeReader> shared_;
};

struct OpenContainer {
    std::string path;
    std::vector<FileStamp> stamps;  // of files, in order
    ImageFormat format;
    std::vector<std::string> files;
    std::shared_ptr<VolumeReader> reader;
};

std::mutex cacheMutex;
std::optional<OpenContainer> lastOpened;

}  // namespace

std::optional<OpenDiskResult> FindOpenContainer(const std::string& path) {
    std::lock_guard<std::mutex> lock(cacheMutex);
    // Only the path is compared first; the files' stamps then decide whether the kept container is
    // still the same.
    if (!lastOpened || lastOpened->path != path) return std::nullopt;
    const std::optional<std::vector<FileStamp>> now = StampsOf(lastOpened->files);
    // The vectors compare element by element in file order, so a size or time change in any one
    // file drops the kept container.
    if (!now || *now != lastOpened->stamps) {
        lastOpened.reset();
        return std::nullopt;
    }
    OpenDiskResult result;
    result.format = lastOpened->format;
    result.files = lastOpened->files;
    result.disk = std::make_unique<SharedVolume>(lastOpened->reader);
    return result;
}

void KeepOpenContainer(const std::string& path, OpenDiskResult& opened) {
    if (!opened.disk) return;
    // The stamps are read before the lock is taken, so the file-system calls do not hold it.
    std::optional<std::vector<FileStamp>> stamps = StampsOf(opened.files);
    // The caller's reader becomes shared, and opened.disk becomes a wrapper over it, whether or
    // not the slot keeps it.
    std::shared_ptr<VolumeReader> shared(std::move(opened.disk));
    opened.disk = std::make_unique<SharedVolume>(shared);
    std::lock_guard<std::mutex> lock(cacheMutex);
    // Unstampable files keep nothing and also drop any older entry.
    if (!stamps) {
        lastOpened.reset();
        return;
    }
    lastOpened = OpenContainer{path, std::move(*stamps), opened.format, opened.files, std::move(shared)};
}

}  // namespace brevinor
