// The counts and progress the window shows around a scan: the percentage after the
// status text while it runs, and after it the number of deleted files listed and of MFT
// records that could not be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brevinor::app {

// "{status} (45 %)": done of total as a whole percentage, rounded down (so 100 % only at
// the end) and never above 100; the status alone when total is 0.
std::string StatusWithPercentage(std::string_view status, std::uint64_t done, std::uint64_t total);

// "Deleted Files : 1234", for the drive panel.
std::string ListedFilesText(std::size_t rows);

// "312 MFT records could not be read" (one record: "1 MFT record ..."), for the drive
// panel; empty when count is 0.
std::string UnreadableRecordsShortText(std::uint64_t count);

}  // namespace brevinor::app
