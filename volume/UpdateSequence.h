// The update sequence fixup of a multi-sector structure: MFT file records ("FILE") and
// index blocks ("INDX").
//
// On disk the last two bytes of every 512-byte block hold the update sequence number;
// the bytes that belong there are kept in the update sequence array. The fixup checks
// each block end against the number and puts the saved bytes back, in place.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "common/Reporter.h"

namespace brevinor {

inline constexpr const char* kNoFileIdentifierMessage =
    "Unable to Fixup the Update Sequence : Invalid Record Data : No FILE Identifier found";

// What the fixup found. On an error the bytes are unchanged and error holds the message
// ("Unable to Fixup the Update Sequence : Invalid Record Data : ..."). tornBlocks lists the
// 512-byte blocks (numbered from 1) whose end did not hold the sequence number: their
// saved bytes were put back all the same, but the block may be from another write.
struct FixupOutcome {
    std::string error;
    std::vector<std::size_t> tornBlocks;
    bool ok() const { return error.empty(); }
};

// Fixes up bytes in place. signature is the structure's four-character signature ("FILE",
// "INDX"). Fails, leaving the bytes unchanged, when the signature differs, the header is
// too short, or the update sequence array or a block end it names lies outside the bytes.
// Pure: reports nothing, allocates only when a block is torn.
FixupOutcome ApplyUpdateSequence(MutableByteView bytes, std::string_view signature = "FILE");

// A record that cannot be used; what() says why. The callers log and show the message.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fixup of an MFT file record as the scan and the recovery report it: each torn block
// is logged and shown as a warning ("... The sector #{i} may be corrupted!") and the fixup
// goes on; a failure throws RecordError with the outcome's message, the record unchanged.
void FixupUpdateSequence(MutableByteView record, Reporter& reporter);

// The warning line and box of one torn block.
void ReportTornBlock(std::size_t block, Reporter& reporter);

}  // namespace brevinor
