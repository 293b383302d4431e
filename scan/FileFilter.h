// Narrowing a listing down: by name, folder, size, modification time, condition and source. Every
// criterion given must hold (they combine with "and"); one not given lets every file pass.
// Names and folders are matched as the name search matches (NormalizeSearchText), so
// "documents/projects" finds the folder "\Documents\Projects".
//
// Also the parsers of the criteria as a user writes them: sizes with K, M, G suffixes and
// ISO dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/Condition.h"
#include "scan/MftScanner.h"

namespace brevinor {

struct FileFilter {
    std::optional<std::string> nameContains;    // as typed; folded when matched
    std::optional<std::string> folderContains;  // as typed; folded when matched
    std::optional<std::uint64_t> minSize;       // bytes, inclusive
    std::optional<std::uint64_t> maxSize;       // bytes, inclusive
    std::optional<std::uint64_t> modifiedFrom;  // raw NTFS time, inclusive (the last change of the data)
    std::optional<std::uint64_t> modifiedBefore;  // raw NTFS time, exclusive
    std::vector<Condition> conditions;          // any of them; empty: every condition
    std::vector<RowSource> sources;             // any of them; empty: every source
};

// Tests files against one filter; the search texts are folded once.
class FileMatcher {
public:
    explicit FileMatcher(FileFilter filter);
    bool Matches(const FoundFile& file) const;

private:
    FileFilter filter_;
    std::string name_;
    std::string folder_;
};

// "4096", "10K", "1.5M", "2G" (K = 1024 bytes, case ignored, an optional "B" or "iB"
// after the suffix). Nothing for anything else or a size past 2^64 - 1.
std::optional<std::uint64_t> ParseByteSize(std::string_view text);

// "2024-05-06", "2024-05-06T07:08", "2024-05-06T07:08:09" or with a space for the "T",
// optionally ending in "Z"; always UTC. The raw NTFS time of that instant, or nothing for
// another form or an impossible date.
std::optional<std::uint64_t> ParseIsoDateTime(std::string_view text);

// "mft", "carved", "index" (RowSourceKeyword); nothing for another word.
std::optional<RowSource> RowSourceFromKeyword(std::string_view keyword);

}  // namespace brevinor
