// Which bytes of a disk were never read from it, as the map file of the image made of it
// says (platform/MapFile.h): the image holds zeros there, not the disk's data.
//
// Every byte outside the map's finished blocks counts as unread, and so does every byte
// past the end the map describes. Offsets are the disk's (the image file's for a raw image).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Volume.h"

namespace brevinor {

class UnreadMap {
public:
    // unread: in order, neither overlapping nor touching; end: the first byte the map does
    // not describe. origin and endLine name where the map came from and its last block's
    // line, for errors about it.
    UnreadMap(std::vector<ByteRange> unread, std::uint64_t end, std::string origin = {}, unsigned endLine = 0);

    // Appends the unread parts of [offset, offset + length), in order.
    void AppendUnread(std::uint64_t offset, std::uint64_t length, std::vector<ByteRange>& out) const;
    // The bytes of [offset, offset + length) that are unread.
    std::uint64_t UnreadBytes(std::uint64_t offset, std::uint64_t length) const;
    // How many bytes from offset on (at most most) are read, up to the first unread one.
    std::uint64_t ReadRun(std::uint64_t offset, std::uint64_t most) const;

    const std::vector<ByteRange>& Unread() const { return unread_; }
    std::uint64_t End() const { return end_; }
    const std::string& Origin() const { return origin_; }
    unsigned EndLine() const { return endLine_; }

private:
    // The unread ranges, with the bytes past the end as the last one.
    std::vector<ByteRange> unread_;
    std::uint64_t end_;
    std::string origin_;
    unsigned endLine_;
};

}  // namespace brevinor
