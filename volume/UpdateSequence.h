// The update sequence fixup of an MFT file record.
//
// On disk the last two bytes of every 512-byte block of a record hold the update
// sequence number; the bytes that belong there are kept in the update sequence array.
// The fixup checks each block end against the number, warns where they differ, and puts
// the saved bytes back, in place.
#pragma once

#include <stdexcept>
#include <string>

#include "common/Bytes.h"
#include "common/Reporter.h"

namespace brevinor {

// A record that cannot be used; what() says why. The callers log and show the message.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kNoFileIdentifierMessage =
    "Unable to Fixup the Update Sequence : Invalid Record Data : No FILE Identifier found";

// Fixes up the record in place. Throws RecordError, leaving the record unchanged, when
// it lacks the "FILE" signature, is too short for its header, or its update sequence
// array or a block end it names lies outside the record. A block end that does not
// match the sequence number is logged and shown as a warning; the fixup goes on.
void FixupUpdateSequence(MutableByteView record, Reporter& reporter);

}  // namespace brevinor
