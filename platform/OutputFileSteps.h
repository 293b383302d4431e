// The system steps WriteFileAtomically is made of, one implementation per OS
// (OutputFile_posix.cpp, OutputFile_win32.cpp); OutputFile.cpp runs them in order.
#pragma once

#include <cstdint>
#include <string>

#include "platform/OutputFile.h"

namespace brevinor {

// How moving the temporary file onto the chosen name ended: placed when neither a
// refusal nor an error is set.
struct Placement {
    std::string refusal;             // why the entry under the name was left alone
    std::string error;               // the system's reason the move failed
    bool alreadyExists = false;      // a new name was asked for and something has it
    bool tempHoldsOldEntry = false;  // a swap could not be undone: the temporary name holds what was there
};

// A new temporary file in the folder of an output path. It is written, finished, then
// either moved onto the output's name or removed; nothing removes it on its own.
class TemporaryFile {
public:
    // Creates the file; Created() is false, with the reason in FailureText(), when it cannot.
    explicit TemporaryFile(const std::string& outputPath);
    ~TemporaryFile();  // closes the file if it is still open
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Created() const { return created_; }
    const std::string& Path() const { return path_; }

    // Appends piece; false when it could not be written whole.
    bool Write(ByteView piece);
    // Flushes the bytes to the storage as the options and the system ask, sets the
    // modification time, and closes the file. False when a step failed.
    bool Finish(const WriteFileOptions& options);
    // Closes the file without finishing it, for a file that will be removed.
    void Close();
    void Remove();
    // Moves the finished file onto outputPath, replacing only a regular file there.
    Placement MoveTo(const std::string& outputPath, bool replaceExisting);

    // The system's reason for the last step that failed; when none failed (the producer
    // abandoned the file without a reason), this system's fallback wording.
    std::string FailureText() const;

private:
    std::string path_;
    std::intptr_t handle_ = -1;     // the file descriptor or HANDLE; -1 once closed
    std::uint32_t systemError_ = 0;  // errno or a Win32 error code; 0 for none
    bool created_ = false;
};

// The system's wording of "the name is taken".
std::string AlreadyExistsText();

}  // namespace brevinor
