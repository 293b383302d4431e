// Writing a recovered file to the path its user chose; app/RecoveryReport tells it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/OutputFile.h"
#include "platform/ReadAround.h"
#include "recovery/Recovery.h"
#include "recovery/StreamReader.h"

namespace brevinor {

// What a write of a recovered file came to.
struct RecoveredWrite {
    WriteFileResult written;
    StreamLosses losses;
    std::vector<ByteRange> missing;  // every byte range of the file written as zeros for want of data
    bool encrypted = false;

    // Written, whole and readable: nothing missing and not in encrypted form.
    bool Complete() const { return written.status == WriteStatus::Written && missing.empty() && !encrypted; }
    // One line for each kind of loss, in the program's words, for logs and boxes.
    std::vector<std::string> Shortcomings() const;
};

// Streams the file's data from volume to path (through a temporary file renamed at the
// end), and says what came of it: the bytes written, and every range written as zeros
// for want of data. On failure nothing is left at path (an existing file there is
// untouched).
RecoveredWrite WriteRecoveredFile(const std::string& path, VolumeReader& volume, const RecoveredFile& file,
                                  std::uint32_t sectorSize, const WriteFileOptions& options = {});

// The same for bytes already in memory (a resident value).
WriteFileResult WriteRecoveredFile(const std::string& path, ByteView data, const WriteFileOptions& options = {});

// "Unable to write the recovered file {path} : {reason}": a write that failed.
std::string UnableToWriteText(std::string_view path, const WriteFileResult& written);

// The closing box a front end shows after a complete write:
// "The file has been recovered and saved :\r\n{path}".
std::string RecoveredAndSavedText(std::string_view path);
// The warning box after an incomplete one: what was saved, and what is missing.
std::string RecoveredIncompleteText(std::string_view path, const RecoveredWrite& write);

// "offset+length, offset+length, ..." of the missing ranges, for a note beside the file.
std::string FormatRanges(const std::vector<ByteRange>& ranges);

}  // namespace brevinor
