// A raw image cut into numbered segment files (disk.001, disk.002, ...), read as one
// volume: the segments follow each other in number order. Imaging tools cut every segment
// but the last to one size, so a segment of another size (cut short by a copy, or
// written over) would shift every byte after it: such an image is refused.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "common/CheckedMath.h"
#include "common/Utf8Path.h"
#include "platform/ImageReaders.h"

namespace brevinor {
namespace {

// Far more segments than any imaging tool writes; a bound on what a folder can make us open.
constexpr std::size_t kMaxSegments = 100000;
constexpr std::size_t kMinDigits = 3;

struct Segment {
    std::unique_ptr<VolumeReader> file;  // the segment file, opened as a raw image
    std::uint64_t start;  // offset of the segment's first byte in the volume
    std::uint64_t size;
};

class SplitRawVolume final : public VolumeReader {
public:
    explicit SplitRawVolume(std::vector<Segment> segments, std::uint64_t size)
        : segments_(std::move(segments)), size_(size) {}

    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override {
        if (offset >= size_) return 0;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - offset));
        // The last segment starting at or before offset.
        auto it = std::upper_bound(segments_.begin(), segments_.end(), offset,
                                   [](std::uint64_t value, const Segment& s) { return value < s.start; });
        std::size_t done = 0;
        for (--it; done < wanted && it != segments_.end(); ++it) {
            const std::uint64_t within = offset + done - it->start;
            if (within >= it->size) continue;  // an empty segment
            const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(wanted - done, it->size - within));
            const std::size_t got = it->file->ReadAt(within, buffer.subspan(done, part));
            done += got;
            if (got < part) break;  // an I/O error, or the file shrank: the caller sees a short count
        }
        return done;
    }

    std::uint64_t Size() const override { return size_; }

private:
    std::vector<Segment> segments_;
    std::uint64_t size_;
};

// The digits after the name's last dot, or an empty view.
std::string_view SegmentNumber(const std::string& name) {
    const std::size_t dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.') return {};
    const std::string_view digits = std::string_view(name).substr(dot + 1);
    if (digits.size() < kMinDigits || digits.find_first_not_of("0123456789") != std::string_view::npos) return {};
    return digits;
}

std::string FileNameOf(const std::string& path) {
    const std::u8string name = Utf8Path(path).filename().u8string();
    return std::string(name.begin(), name.end());
}

std::string SegmentSizeMismatch(const std::string& segment, std::uint64_t size, const std::string& first,
                                std::uint64_t firstSize) {
    return "segment " + FileNameOf(segment) + " is " + std::to_string(size) +
           " bytes; every segment but the last must be " + std::to_string(firstSize) + " bytes like " +
           FileNameOf(first);
}

}  // namespace

std::string NextSegmentName(const std::string& segment) {
    const std::string_view digits = SegmentNumber(segment);
    if (digits.empty()) return {};
    std::string number(digits);
    std::size_t i = number.size();
    for (; i > 0 && number[i - 1] == '9'; --i) number[i - 1] = '0';
    if (i == 0) {
        number = "1" + number;  // 999 -> 1000
    } else {
        ++number[i - 1];
    }
    return segment.substr(0, segment.size() - digits.size()) + number;
}

bool IsFirstSplitSegment(const std::string& path) {
    const std::string_view digits = SegmentNumber(path);
    return !digits.empty() && digits.find_first_not_of('0') >= digits.size() - 1 && digits.back() <= '1';
}

OpenDiskResult OpenSplitRawImage(const std::string& first) {
    OpenDiskResult result;
    result.format = ImageFormat::SplitRaw;
    std::vector<Segment> segments;
    std::uint64_t total = 0;
    const auto fail = [&](const std::string& name, int code, const std::string& detail) {
        return ContainerFailure(name, ImageFormat::SplitRaw, code, detail);
    };
    for (std::string name = first; !name.empty(); name = NextSegmentName(name)) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(Utf8Path(name), error);
        if (status.type() == std::filesystem::file_type::not_found && !segments.empty()) {
            // Past the last segment, unless one is missing from the middle of the run.
            const std::string after = NextSegmentName(name);
            if (!after.empty() && std::filesystem::exists(Utf8Path(after), error)) {
                return fail(first, ENOENT, "segment " + name + " is missing, but " + after + " follows it");
            }
            break;
        }
        OpenDiskResult segment = OpenRawImage(name);
        if (!segment.disk) return fail(name, segment.errorCode, segment.errorText);
        if (status.type() != std::filesystem::file_type::regular) {
            return fail(name, EINVAL, "a segment is not a regular file");
        }
        const std::uint64_t size = segment.disk->Size();
        // The segment before this one was not the last, so it must have the first one's size.
        if (segments.size() >= 2 && segments.back().size != segments.front().size) {
            return fail(first, EINVAL, SegmentSizeMismatch(result.files.back(), segments.back().size, first,
                                                           segments.front().size));
        }
        segments.push_back({std::move(segment.disk), total, size});
        result.files.push_back(name);
        if (!CheckedAdd(total, size, total) || segments.size() > kMaxSegments) {
            return fail(first, EINVAL, "too many or too large segments");
        }
    }
    result.disk = std::make_unique<SplitRawVolume>(std::move(segments), total);
    return result;
}

}  // namespace brevinor
