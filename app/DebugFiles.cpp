#include "app/DebugFiles.h"

#include <filesystem>
#include <system_error>

#include "common/Utf8Path.h"
#include "platform/OutputFile.h"

namespace brevinor::app {

bool MakeDebugFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(Utf8Path(folder), error);
    return !error;
}

std::size_t WriteDebugFile(const std::string& folder, std::string_view fileName, ByteView bytes) {
    WriteFileOptions options;
    // A dump is a help for finding faults: it need not reach the storage before the next.
    options.syncEachFile = false;
    const WriteFileResult written = WriteFileAtomically(folder + std::string(fileName), bytes, options);
    return written.status == WriteStatus::Written ? written.bytesWritten : 0;
}

}  // namespace brevinor::app
