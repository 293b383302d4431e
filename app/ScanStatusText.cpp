#include "app/ScanStatusText.h"

namespace brevinor::app {

std::string StatusWithPercentage(std::string_view status, std::uint64_t done, std::uint64_t total) {
    std::string text(status);
    if (total == 0) return text;
    // done * 100 could overflow for a huge count: divide first where it would. Short of
    // the end the share is below 100 %, whatever the rounding of that division.
    std::uint64_t percent = 100;
    if (done < total) {
        percent = done <= UINT64_MAX / 100 ? done * 100 / total : done / (total / 100);
        if (percent > 99) percent = 99;
    }
    return text + " (" + std::to_string(percent) + " %)";
}

std::string ListedFilesText(std::size_t rows) { return "Deleted Files : " + std::to_string(rows); }

std::string UnreadableRecordsShortText(std::uint64_t count) {
    if (count == 0) return {};
    return std::to_string(count) + " MFT record" + (count == 1 ? "" : "s") + " could not be read";
}

}  // namespace brevinor::app
