#include "platform/LibyalVolume.h"

#include <vector>

namespace brevinor {

std::string LibyalDetail(std::string_view backtrace) {
    std::vector<std::string> messages;
    while (!backtrace.empty() && messages.size() < 2) {
        const std::size_t end = backtrace.find('\n');
        std::string_view line = backtrace.substr(0, end);
        backtrace = end == std::string_view::npos ? std::string_view{} : backtrace.substr(end + 1);
        // "libvhdi_image_header_read_data: unsupported signature." -> "unsupported signature"
        const std::size_t colon = line.find(": ");
        if (colon != std::string_view::npos && line.substr(0, colon).find(' ') == std::string_view::npos) {
            line.remove_prefix(colon + 2);
        }
        while (!line.empty() && (line.back() == '.' || line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        if (!line.empty()) messages.emplace_back(line);
    }
    if (messages.empty()) return "unknown error";
    return messages.size() == 1 ? messages[0] : messages[1] + ": " + messages[0];
}

}  // namespace brevinor
