// Local time over POSIX: localtime_r, and strftime's %x and %X for the user's locale.
#include <time.h>

#include "platform/LocalTime.h"

namespace brevinor {

bool ToLocalTime(std::int64_t unixSeconds, std::tm& local) {
    const auto asTimeT = static_cast<time_t>(unixSeconds);
    if (static_cast<std::int64_t>(asTimeT) != unixSeconds) return false;
    return localtime_r(&asTimeT, &local) != nullptr;
}

std::string FormatUserDateTime(const std::tm& local, bool withTime) {
    char buffer[128];
    const std::size_t length = std::strftime(buffer, sizeof buffer, withTime ? "%x %X" : "%x", &local);
    return std::string(buffer, length);
}

}  // namespace brevinor
