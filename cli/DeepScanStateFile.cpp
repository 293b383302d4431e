#include "cli/DeepScanStateFile.h"

#include <fstream>
#include <iterator>

#include "cli/CliReporter.h"
#include "common/Utf8Path.h"
#include "platform/OutputFile.h"

namespace brevinor::cli {

Result<DeepScanState> ReadDeepScanStateFile(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in) return Error::Plain(path + ": the state file cannot be opened");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseDeepScanState(text, path);
}

std::uint64_t MapFingerprint(const UnreadMap* map) {
    if (map == nullptr) return 0;
    // FNV-1a over the unread ranges and the end, as 64-bit numbers.
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            h ^= (value >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    for (const ByteRange& r : map->Unread()) {
        mix(r.offset);
        mix(r.length);
    }
    mix(map->End());
    return h == 0 ? 1 : h;
}

void DeepScanStateWriter::Write(const DeepScanState& progress) {
    DeepScanState state = identity_;
    state.wholeVolume = progress.wholeVolume;
    state.requestClusters = progress.requestClusters;
    state.nextCluster = progress.nextCluster;
    state.bytesRead = progress.bytesRead;
    state.unreadableBytes = progress.unreadableBytes;
    state.bitmapUnreadableBytes = progress.bitmapUnreadableBytes;
    state.skipped = progress.skipped;
    state.taken = progress.taken;
    const std::string text = DeepScanStateText(state);
    WriteFileOptions options;
    options.replaceExisting = true;
    const WriteFileResult written = WriteFileAtomically(
        path_, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), options);
    if (written.status != WriteStatus::Written && !failed_) {
        failed_ = true;
        PrintError("warning: the state file " + path_ + " cannot be written: " + written.error +
                   "; the deep scan goes on without it");
    }
}

}  // namespace brevinor::cli
