#include "recovery/OutputTree.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "common/FolderPathText.h"
#include "common/Utf8Path.h"
#include "recovery/SafeFileName.h"

namespace brevinor {
namespace {

// The elements of a folder path: "\A\B" gives A, B; "?\B" gives the unknown folder, B.
std::vector<std::string> FolderElements(std::string_view folder, bool folderComplete) {
    std::vector<std::string> elements;
    std::string_view rest = folder;
    if (!folderComplete) {
        elements.emplace_back(kUnknownFolderName);
        if (rest.substr(0, kUnknownFolderMarker.size()) == kUnknownFolderMarker) rest.remove_prefix(kUnknownFolderMarker.size());
    }
    while (!rest.empty()) {
        if (rest.front() == kFolderSeparator) {
            rest.remove_prefix(1);
            continue;
        }
        const std::size_t end = rest.find(kFolderSeparator);
        elements.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    return elements;
}

}  // namespace

std::optional<std::string> OutputTree::Child(const std::string& parent, const std::string& element, std::string& error) {
    const std::string key = parent + "/" + element;
    if (const auto it = made_.find(key); it != made_.end()) return it->second;
    const std::string base = SafeFileName(element);
    for (unsigned n = 1; n < 100000; ++n) {
        const std::string name = n == 1 ? base : NumberedFileName(base, n);
        const std::string relative = parent.empty() ? name : parent + "/" + name;
        const std::filesystem::path path = Utf8Path(root_ + "/" + relative);
        std::error_code ec;
        std::filesystem::create_directory(path, ec);
        if (ec && ec != std::errc::file_exists) {
            error = "cannot make the folder " + root_ + "/" + relative + ": " + ec.message();
            return std::nullopt;
        }
        // Made now, or there before: used only when it really is a folder, not a link to one.
        if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::directory) continue;
        made_.emplace(key, relative);
        return relative;
    }
    error = "no free folder name for " + base;
    return std::nullopt;
}

std::optional<std::string> OutputTree::FolderFor(std::string_view folderPath, bool folderComplete, std::string& error) {
    std::string folder;
    for (const std::string& element : FolderElements(folderPath, folderComplete)) {
        const auto child = Child(folder, element, error);
        if (!child) return std::nullopt;
        folder = *child;
    }
    return folder;
}

}  // namespace brevinor
