#include "cli/FilterOptions.h"

namespace brevinor::cli {
namespace {

std::string CheckSize(const std::string& text) {
    return ParseByteSize(text) ? "" : "not a size: " + text + " (give bytes, or a number with K, M or G)";
}

std::string CheckDate(const std::string& text) {
    return ParseIsoDateTime(text) ? "" : "not a date: " + text + " (give YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, UTC)";
}

}  // namespace

void AddFilterOptions(CLI::App& command, FilterOptions& options) {
    command.add_option("--name", options.name, "Only files whose name contains TEXT, as the name search matches");
    command.add_option("--path", options.path, "Only files whose folder path contains TEXT (matched as --name)");
    command.add_option("--min-size", options.minSize, "Only files of at least SIZE bytes (K, M, G: 1024, 1024^2, 1024^3)")
        ->check(CheckSize);
    command.add_option("--max-size", options.maxSize, "Only files of at most SIZE bytes (K, M, G as --min-size)")
        ->check(CheckSize);
    command.add_option("--modified-after", options.modifiedAfter,
                       "Only files last modified at or after DATE (YYYY-MM-DD[THH:MM[:SS]], UTC)")
        ->check(CheckDate);
    command.add_option("--modified-before", options.modifiedBefore,
                       "Only files last modified before DATE (as --modified-after)")
        ->check(CheckDate);
    command.add_option("--condition", options.conditions,
                       "Only files in this condition: intact, partial, overwritten, unknown or unread (several: a,b)")
        ->delimiter(',')
        ->check(CLI::IsMember({"intact", "partial", "overwritten", "unknown", "unread"}));
    AddSourceFilterOption(command, options);
}

void AddSourceFilterOption(CLI::App& command, FilterOptions& options) {
    command.add_option("--source", options.sources,
                       "Only files found this way: mft, carved (a record found by --deep), index, journal or "
                       "snapshot (a file a shadow copy still holds, with --snapshots) (several: a,b)")
        ->delimiter(',')
        ->check(CLI::IsMember({"mft", "carved", "index", "journal", "snapshot"}));
}

void FinishFilterOptions(const CLI::App& command, FilterOptions& options) {
    FileFilter& f = options.filter;
    f = FileFilter{};
    if (command.count("--name") > 0) f.nameContains = options.name;
    if (command.count("--path") > 0) f.folderContains = options.path;
    if (command.count("--min-size") > 0) f.minSize = ParseByteSize(options.minSize);
    if (command.count("--max-size") > 0) f.maxSize = ParseByteSize(options.maxSize);
    if (command.count("--modified-after") > 0) f.modifiedFrom = ParseIsoDateTime(options.modifiedAfter);
    if (command.count("--modified-before") > 0) f.modifiedBefore = ParseIsoDateTime(options.modifiedBefore);
    for (const std::string& word : options.conditions) {
        if (const auto c = ConditionFromKeyword(word)) f.conditions.push_back(*c);
    }
    for (const std::string& word : options.sources) {
        if (const auto s = RowSourceFromKeyword(word)) f.sources.push_back(*s);
    }
}

}  // namespace brevinor::cli
