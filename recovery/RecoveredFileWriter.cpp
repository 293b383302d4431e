#include "recovery/RecoveredFileWriter.h"

namespace brevinor {

WriteFileResult WriteRecoveredFile(const std::string& path, ByteView data, Reporter& reporter,
                                   const WriteFileOptions& options) {
    const WriteFileResult result = WriteFileAtomically(path, data, options);
    if (result.status != WriteStatus::Written) {
        const std::string message = "Unable to write the recovered file " + path + " : " + result.error;
        reporter.Log(message, LogColour::Red);
        reporter.ShowBox(BoxKind::Error, "Error", message);
        return result;
    }
    const std::size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    reporter.Log("Recovered File Written : " + file + " (" + std::to_string(result.bytesWritten) + " Bytes)",
                 LogColour::Blue);
    reporter.Log("File Recovered", LogColour::Green);
    return result;
}

std::string RecoveredAndSavedText(std::string_view path) {
    return "The file has been recovered and saved :\r\n" + std::string(path);
}

}  // namespace brevinor
