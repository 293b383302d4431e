// The damage a scan hands to its DamageSink while the walk goes on, and how to tell the
// kinds apart:
// - a record that cannot be used: record is its number, what the reason (one of the two
//   below, or the fixup's message); files in it are not listed;
// - a torn sector of a record that was fixed up all the same (the sector may be from
//   another write): what is kTornSectorDamage, record the record, offset the sector's
//   first byte in the record;
// - the cluster bitmap cannot be read (the condition of every file is then unknown): no
//   record, what the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Error.h"

namespace brevinor {

// Reasons for a record that could not be read.
inline constexpr const char* kRecordUnreadableMessage = "Unable to read the File Record : Read error or end of the volume";
inline constexpr const char* kRecordUnmappedMessage =
    "Unable to read the File Record : It lies outside the MFT's data runs or in a sparse run";
inline constexpr const char* kTornSectorDamage = "the update sequence number at the end of the sector does not match";

// The update sequence protects the record in 512-byte sectors, whatever the volume's
// sector size.
inline constexpr std::size_t kUpdateSequenceSector = 512;

inline Error RecordDamage(std::uint64_t record, std::string_view reason) {
    Error error = Error::Plain(std::string(reason));
    error.record = record;
    return error;
}

// sector is numbered from 1, as the fixup numbers its blocks.
inline Error TornSectorDamage(std::uint64_t record, std::size_t sector) {
    Error error = RecordDamage(record, kTornSectorDamage);
    error.offset = (sector - 1) * kUpdateSequenceSector;
    return error;
}

inline bool IsTornSector(const Error& error) { return error.what == kTornSectorDamage; }
inline std::size_t TornSectorNumber(const Error& error) {
    return static_cast<std::size_t>(error.offset / kUpdateSequenceSector) + 1;
}

}  // namespace brevinor
