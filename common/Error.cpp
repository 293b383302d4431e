#include "common/Error.h"

namespace brevinor {

std::string Error::Message() const {
    std::string out;
    if (record != kUnknown) out += "record " + std::to_string(record) + ", ";
    if (cluster != kUnknown) out += "cluster " + std::to_string(cluster) + ", ";
    if (offset != kUnknown) out += "byte " + std::to_string(offset) + ": ";
    out += what;
    if (!expected.empty()) out += ": expected " + expected;
    if (!found.empty()) out += (expected.empty() ? ": found " : ", found ") + found;
    return out;
}

}  // namespace brevinor
