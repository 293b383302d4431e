// The folder tree a batch recovery (`recover --all`, the window's recovery of several
// files) recreates under its output folder.
//
// Each element of a file's folder path becomes one folder, named by SafeFileName; a path
// that could not be followed to the root (it starts with the marker "?") goes under the
// folder kUnknownFolderName. A folder is made only inside one made or checked before, and
// a name already held by something that is not a real folder (a file, a symbolic link, a
// device) is passed over for a numbered one, so no name read from disk can lead a write
// outside the output folder.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>


namespace brevinor {

inline constexpr const char* kUnknownFolderName = "(unknown folder)";

class OutputTree {
public:
    explicit OutputTree(std::string root) : root_(std::move(root)) {}

    // The folder of a file listed in folderPath ("\A\B", or "?\B" when not followed to the
    // root: common/FolderPathText.h), relative to the root ("/"-separated; "" for the root
    // itself), made if need be. Nothing, with the reason in error, when a folder cannot be
    // made.
    std::optional<std::string> FolderFor(std::string_view folder, bool folderComplete, std::string& error);

private:
    // The folder for element inside the folder parent (relative), made if need be.
    std::optional<std::string> Child(const std::string& parent, const std::string& element, std::string& error);

    std::string root_;
    std::map<std::string, std::string> made_;  // parent + "/" + element as read -> the folder used
};

}  // namespace brevinor
