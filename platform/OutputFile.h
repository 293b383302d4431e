// Writing output files safely, and telling whether an output path lies on a volume.
//
// A file is written through a temporary file in the same folder that is renamed onto the
// chosen name only once all its bytes are written and flushed, so a failed write never
// leaves half a file under the user's name and never destroys the file it would replace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/Bytes.h"

namespace brevinor {

struct WriteFileOptions {
    // Replace a file that already has the name; when false such a file is left alone and
    // the write ends with AlreadyExists (checked atomically where the file system allows).
    bool replaceExisting = true;
    // An NTFS time stamp to set as the file's modification time.
    std::optional<std::uint64_t> modificationFileTime;
};

enum class WriteStatus { Written, AlreadyExists, Failed };

struct WriteFileResult {
    WriteStatus status = WriteStatus::Failed;
    std::size_t bytesWritten = 0;  // all of the data when Written, else 0
    std::string error;             // the system's reason when not Written
};

// Writes data whole to path. Nothing is left behind on failure.
WriteFileResult WriteFileAtomically(const std::string& path, ByteView data, const WriteFileOptions& options);

// True when something (a file, a folder, a link, even a dangling one) has this path.
bool PathExists(const std::string& path);

// True when writing to outputPath could change the bytes of the volume volumePath: the
// output is the volume itself (the image file or the device node), or the folder that
// would hold it lies on a file system stored on that device (a partition of it included)
// or in that image (mounted directly or through a loop device). For a partition of an
// image (IMAGE@N), a split image or a container, every file it is read from counts.
// False when the volume cannot be examined.
bool OutputIsOnVolume(const std::string& outputPath, const std::string& volumePath);

}  // namespace brevinor
