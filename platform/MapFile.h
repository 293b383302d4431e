// GNU ddrescue's map file: which blocks of a disk were read into the image made of it.
//
// The file holds comment lines ("#" at the start of a line or after a blank starts a
// comment), then the status line (the position being tried, a status character, and the
// pass number, which older versions leave out), then one line per block: its position,
// its size and its status: "?" not tried, "*" failed and not trimmed, "/" failed and not
// scraped, "-" bad sectors, "+" finished. Numbers are written as C++ integer constants:
// decimal, 0x-prefixed hexadecimal, or 0-prefixed octal. The blocks must follow each
// other from byte 0 without a gap or an overlap. Only "+" blocks were read; every other
// byte of the disk is unread (platform/UnreadMap.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.h"
#include "platform/UnreadMap.h"

namespace brevinor {

// Parses a map file's text; name is how errors call the file. An error names the line:
// "rescue.map: line 7: the block starts at byte 4096, but the one before ends at byte 2048".
Result<UnreadMap> ParseMapFile(std::string_view text, const std::string& name);

// Reads and parses the map file at path (UTF-8).
Result<UnreadMap> ReadMapFile(const std::string& path);

// Whether the map describes every byte of a disk of diskBytes bytes; the error names the
// map's last block line: "rescue.map: line 9: the map ends at byte 1048576, but the disk
// holds 2097152 bytes". A disk of unknown size (0) passes.
Result<void> CheckMapCoversDisk(const UnreadMap& map, std::uint64_t diskBytes);

// A map file that marks ranges (in order, not overlapping) finished ("+") and every other
// byte of [0, diskBytes) not tried ("?"), as ddrescue's --domain-mapfile reads it: a
// rescue given it retries only those ranges. Ranges past diskBytes are cut there.
std::string DomainMapFileText(const std::vector<ByteRange>& ranges, std::uint64_t diskBytes,
                              std::string_view commentLine);

}  // namespace brevinor
