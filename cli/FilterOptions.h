// The filters shared by `scan` and `recover --all`: --name, --path, --min-size,
// --max-size, --modified-after, --modified-before, --condition and --source. Each value is checked
// when the arguments are parsed, so a bad size or date is a usage error (exit 2).
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "scan/FileFilter.h"

namespace brevinor::cli {

struct FilterOptions {
    std::string name;
    std::string path;
    std::string minSize;
    std::string maxSize;
    std::string modifiedAfter;
    std::string modifiedBefore;
    std::vector<std::string> conditions;
    std::vector<std::string> sources;
    FileFilter filter;  // set by FinishFilterOptions
};

void AddFilterOptions(CLI::App& command, FilterOptions& options);
// The --source part alone (AddFilterOptions adds it too).
void AddSourceFilterOption(CLI::App& command, FilterOptions& options);

// After parsing: turns the options given into options.filter.
void FinishFilterOptions(const CLI::App& command, FilterOptions& options);

}  // namespace brevinor::cli
