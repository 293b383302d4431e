#include "tests/support/FaultyVolume.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brevinor::test {

ReadOutcome FaultyVolume::ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) {
    reads_.push_back({offset, buffer.size()});
    if (offset >= bytes_.size()) return {};
    std::uint64_t end = offset + std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset);
    bool failed = false;
    for (const ByteRange& bad : bad_) {
        if (bad.offset < end && offset < bad.offset + bad.length) {
            end = std::max(offset, std::min(end, bad.offset));
            failed = true;
        }
    }
    if (failed && !partialReads_) end = offset;
    const std::size_t count = static_cast<std::size_t>(end - offset);
    std::memcpy(buffer.data(), bytes_.data() + offset, count);
    ReadOutcome outcome{count, 0, {}};
    if (failed) {
        outcome.errorCode = EIO;
        outcome.errorText = std::strerror(EIO);
    }
    return outcome;
}

TDynamicCharArray PatternBytes(std::size_t size) {
    TDynamicCharArray bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 512 * 13 + 1);
    return bytes;
}

}  // namespace brevinor::test
