// Whether one fixed-up MFT record is a deleted file to list, and what the list shows of
// it: its name, size, times, parent folder and (when asked for) named streams, read in
// place from the record's attributes, or from those of its extension records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "platform/Volume.h"
#include "scan/FoundFile.h"
#include "volume/Attribute.h"
#include "volume/MftRecordReader.h"

namespace brevinor {

// Examines a deleted base record. Fills found (name, size, times, parent, streams when
// listStreams; the record number, location, folder and condition are left to the caller)
// and returns true when it is to be listed. needsExtensions is set when it is not listable
// alone but holds an attribute list: its name or data may sit in extension records.
bool ExamineRecord(ByteView bytes, FoundFile& found, bool& needsExtensions, bool listStreams);

// The same for any file's base record, in use or not (directories are not listed): the
// files a shadow copy holds, live or deleted in it.
bool ExamineAnyFileRecord(ByteView bytes, FoundFile& found, bool& needsExtensions, bool listStreams);

// The same record examined with the attributes of its extension records.
bool ExamineWithExtensions(ByteView bytes, std::uint64_t recordNumber, const MftRecordReader& reader,
                           VolumeReader& volume, std::uint32_t clusterSize, FoundFile& found, bool listStreams);

// The same for a record carved from outside the live MFT: any file's base record, in use
// or not (the records of a quick-formatted volume's old files were in use when it was
// formatted); directories are not listed.
bool ExamineCarvedRecord(ByteView bytes, FoundFile& found, bool listStreams);

// A deleted base record listed although no name of it is left (ntfs-3g, deleting a file
// that has an attribute list, removes its last name): it still holds data (an unnamed
// $DATA of some size). found gets the name "(record N)", no parent (its folder is unknown),
// the size and, when there, the times; false when it holds no data or a name after all.
bool ExamineNamelessRecord(ByteView bytes, std::uint64_t recordNumber, FoundFile& found, bool listStreams);

// A deleted base record examined with the attributes gathered for it (its own and those of
// its extension records, however they were found): as ExamineWithExtensions, or, when no
// name is left but data is, as ExamineNamelessRecord (then nameless is set).
bool ExamineGatheredAttributes(const std::vector<Attribute>& attributes, std::uint64_t recordNumber, FoundFile& found,
                               bool listStreams, bool& nameless);

// The name a file is listed by when no name of it is left: "(record N)".
std::string NamelessRecordName(std::uint64_t recordNumber);

// ExamineRecord without the named streams, for a record examined alone.
bool ExamineFixedUpRecord(ByteView record, FoundFile& found);

}  // namespace brevinor
