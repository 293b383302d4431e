#include "cli/ReadTimeout.h"

#include <chrono>

#include "platform/TimedReadVolume.h"

namespace brevinor::cli {

void AddReadTimeoutOption(CLI::App& command, std::optional<double>& seconds) {
    command
        .add_option("--read-timeout", seconds,
                    "Seconds one read may take before it is given up on and counted as unreadable "
                    "(default 30 for a device, none for an image file; 0: no limit)")
        ->check(CLI::NonNegativeNumber);
}

void ApplyReadTimeout(VolumeSource& source, const std::optional<double>& seconds) {
    if (!source.open.volume) return;
    std::chrono::milliseconds limit{0};
    if (seconds) {
        limit = std::chrono::milliseconds(static_cast<long long>(*seconds * 1000.0 + 0.5));
        if (limit.count() == 0 && *seconds > 0) limit = std::chrono::milliseconds(1);
    } else if (!source.files.empty() && IsBlockDevice(source.files.front())) {
        limit = kDefaultReadTimeout;
    }
    source.open.volume = WithReadTimeout(std::move(source.open.volume), limit);
}

}  // namespace brevinor::cli
