// The update sequence fixup of a multi-sector structure: MFT file records ("FILE") and
// index blocks ("INDX").
//
// On disk the last two bytes of every 512-byte block hold the update sequence number;
// the bytes that belong there are kept in the update sequence array. The fixup checks
// each block end against the number and puts the saved bytes back, in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "common/Error.h"

namespace brevinor {

inline constexpr const char* kNoFileIdentifierMessage =
    "Unable to Fixup the Update Sequence : Invalid Record Data : No FILE Identifier found";

// What a fixup that succeeded found: the 512-byte blocks (numbered from 1) whose end did
// not hold the sequence number. Their saved bytes were put back all the same, but the
// block may be from another write; the caller decides how to report it.
struct UpdateSequenceFixup {
    std::vector<std::size_t> tornBlocks;
};

// Fixes up bytes in place. signature is the structure's four-character signature ("FILE",
// "INDX"). Fails, leaving the bytes unchanged, when the signature differs, the header is
// too short, or the update sequence array or a block end it names lies outside the bytes;
// the error's words are "Unable to Fixup the Update Sequence : Invalid Record Data : ...".
// Pure: reports nothing, allocates only when a block is torn.
Result<UpdateSequenceFixup> ApplyUpdateSequence(MutableByteView bytes, std::string_view signature = "FILE");

}  // namespace brevinor
