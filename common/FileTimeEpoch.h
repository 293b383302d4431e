// The two clocks a time stamp is converted between: NTFS time stamps (and Win32 FILETIMEs)
// count 100-nanosecond ticks since 1601-01-01 00:00 UTC, POSIX times count seconds since
// 1970-01-01 00:00 UTC.
#pragma once

#include <cstdint>

namespace brevinor {

inline constexpr std::uint64_t kTicksPerSecond = 10'000'000;
// The 369 years (89 of them leap years) from 1601 to 1970.
inline constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

}  // namespace brevinor
