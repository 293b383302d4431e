// Whether one fixed-up MFT record is a deleted file to list, and what the list shows of
// it: its name, size, times, parent folder and (when asked for) named streams, read in
// place from the record's attributes, or from those of its extension records.
#pragma once

#include <cstdint>

#include "common/Bytes.h"
#include "platform/Volume.h"
#include "scan/FoundFile.h"
#include "volume/MftRecordReader.h"

namespace brevinor {

// Examines a deleted base record. Fills found (name, size, times, parent, streams when
// listStreams; the record number, location, folder and condition are left to the caller)
// and returns true when it is to be listed. needsExtensions is set when it is not listable
// alone but holds an attribute list: its name or data may sit in extension records.
bool ExamineRecord(ByteView bytes, FoundFile& found, bool& needsExtensions, bool listStreams);

// The same record examined with the attributes of its extension records.
bool ExamineWithExtensions(ByteView bytes, std::uint64_t recordNumber, const MftRecordReader& reader,
                           VolumeReader& volume, std::uint32_t clusterSize, FoundFile& found, bool listStreams);

// The same for a record carved from outside the live MFT: any file's base record, in use
// or not (the records of a quick-formatted volume's old files were in use when it was
// formatted); directories are not listed.
bool ExamineCarvedRecord(ByteView bytes, FoundFile& found, bool listStreams);

// ExamineRecord without the named streams, for a record examined alone.
bool ExamineFixedUpRecord(ByteView record, FoundFile& found);

}  // namespace brevinor
