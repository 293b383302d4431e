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

void DeepScanStateWriter::Write(const DeepScanState& progress) {
    DeepScanState state = identity_;
    state.wholeVolume = progress.wholeVolume;
    state.requestClusters = progress.requestClusters;
    state.nextCluster = progress.nextCluster;
    state.bytesRead = progress.bytesRead;
    state.unreadableBytes = progress.unreadableBytes;
    state.bitmapUnreadableBytes = progress.bitmapUnreadableBytes;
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
