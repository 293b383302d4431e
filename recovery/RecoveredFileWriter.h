// Writing a recovered file to the path its user chose, and reporting it.
#pragma once

#include <string>
#include <string_view>

#include "common/Bytes.h"
#include "common/Reporter.h"
#include "platform/OutputFile.h"

namespace brevinor {

// Writes data whole to path (through a temporary file renamed at the end). On success logs
// "Recovered File Written : {file} ({n} Bytes)" (blue; {file} is the path without its
// folder) and "File Recovered" (green). On failure nothing is left at path (an existing
// file there is untouched) and the error "Unable to write the recovered file {path} :
// {reason}" is logged in red and shown in an error box; the success lines are not logged.
WriteFileResult WriteRecoveredFile(const std::string& path, ByteView data, Reporter& reporter,
                                   const WriteFileOptions& options = {});

// The closing box a front end shows after a successful write:
// "The file has been recovered and saved :\r\n{path}".
std::string RecoveredAndSavedText(std::string_view path);

}  // namespace brevinor
