// Writing output files safely, and telling whether an output path lies on a volume.
//
// A file is written through a temporary file in the same folder that is renamed onto the
// chosen name only once all its bytes are written and flushed, so a failed write never
// leaves half a file under the user's name and never destroys the file it would replace.
// Only a regular file is ever replaced: a device node, a named pipe, a socket, a folder or
// a symbolic link (dangling or not) under the chosen name is left as it is, and so is
// whatever the link points to.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"

namespace brevinor {

struct WriteFileOptions {
    // Replace a regular file that already has the name; when false anything with the name
    // is left alone and the write ends with AlreadyExists (checked atomically where the
    // file system allows). Something other than a regular file is never replaced: the
    // write ends with Refused.
    bool replaceExisting = true;
    // An NTFS time stamp to set as the file's modification time.
    std::optional<std::uint64_t> modificationFileTime;
    // Flush the file's bytes to the storage (fsync) before it takes its name. A batch of
    // many files turns this off and calls FlushFileSystemOf once at its end instead: each
    // file still appears whole or not at all to other programs, but until that flush a
    // crash of the machine may leave a file that took its name without all of its bytes.
    bool syncEachFile = true;
};

enum class WriteStatus { Written, AlreadyExists, Refused, Failed };

struct WriteFileResult {
    WriteStatus status = WriteStatus::Failed;
    std::size_t bytesWritten = 0;  // all of the data when Written, else 0
    // Why it was not Written: the system's reason, or for Refused what is in the way
    // ("it is a device node, not a regular file").
    std::string error;
};

// Writes data whole to path. Nothing is left behind on failure.
//
// Replacing checks what has the name (lstat) before the temporary file is written and
// again at the rename: the rename swaps the new file with the old entry atomically
// (RENAME_EXCHANGE) and swaps back if what came out is not a regular file, so nothing but a
// regular file is ever removed. On a file system without that swap (FUSE, NFS, FAT) the
// second check is an lstat just before the rename; an entry put in place between the two
// would be replaced, as an entry only: no device, pipe or link target is ever written.
WriteFileResult WriteFileAtomically(const std::string& path, ByteView data, const WriteFileOptions& options);

// Takes the pieces of a file in order; false when a piece could not be written.
using ByteSink = std::function<bool(ByteView piece)>;
// Hands every piece of a file to the sink, in order. Returns false, with the reason in
// error, to abandon the file; nothing is then left at the path.
using ByteProducer = std::function<bool(const ByteSink& sink, std::string& error)>;

// The same, with the bytes produced piece by piece, so a file of any size is written in
// bounded memory.
WriteFileResult WriteFileAtomically(const std::string& path, const ByteProducer& produce, const WriteFileOptions& options);

// Flushes everything written to the file system that holds folder (syncfs), for the end of
// a batch written with syncEachFile off. False, with the system's reason in error, when the
// folder cannot be opened or the file system reports that written data was lost.
bool FlushFileSystemOf(const std::string& folder, std::string& error);

// Why the thing at path may not be replaced ("it is a device node, not a regular file"),
// or an empty text when path is a regular file or nothing.
std::string WhyNotReplaceable(const std::string& path);

// True when something (a file, a folder, a link, even a dangling one) has this path.
bool PathExists(const std::string& path);

// True when writing to outputPath could change the bytes of the volume volumePath: the
// output is the volume itself (the image file or the device node), a device or an image
// file that holds the volume (a loop device's backing file included), or the folder that
// would hold it lies on a file system stored in the volume's bytes (a partition of it, a
// file system mounted from it directly, through a loop device or a FUSE driver such as
// ntfs-3g). Devices and images are compared by the byte ranges they take, so two
// partitions of one disk, or two loop devices over different parts of one image, do not
// clash. For a partition of an image (IMAGE@N), a split image or a container, every file
// it is read from counts. False when the volume cannot be examined.
bool OutputIsOnVolume(const std::string& outputPath, const std::string& volumePath);
// The same for a volume already opened, from the files it is read from (VolumeSource's
// files), so that the check does not open the volume again.
bool OutputIsOnVolume(const std::string& outputPath, const std::vector<std::string>& volumeFiles);

}  // namespace brevinor
