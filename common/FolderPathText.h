// How a listed file's folder path is written: "\Documents\Projects", "\" for the root,
// "?\Projects" when it could not be followed to the root. The scan writes these paths;
// the output tree of a recovery reads them back into folders.
#pragma once

#include <string_view>

namespace brevinor {

// Stands for the folders above the point where a path could not be followed.
inline constexpr std::string_view kUnknownFolderMarker = "?";
// Separates the elements of a folder path; a path that reaches the root starts with it.
inline constexpr char kFolderSeparator = '\\';

}  // namespace brevinor
