// A listed file and one row for each of its named streams ("file:stream", the stream's
// size), as scan --streams and the window list them.
#pragma once

#include "scan/FoundFile.h"

namespace brevinor {

// Hands on file, then a row for each of its named streams; streamRow is reused between
// calls so that a listing allocates nothing once its strings have grown.
template <typename OnRow>
void HandOnWithStreamRows(const FoundFile& file, FoundFile& streamRow, OnRow&& onRow) {
    onRow(file);
    for (const FoundFile::NamedStream& stream : file.streams) {
        streamRow = file;
        streamRow.streams.clear();
        streamRow.name = file.name + ":" + stream.name;
        streamRow.size = stream.size;
        streamRow.namedStreamRow = true;
        onRow(static_cast<const FoundFile&>(streamRow));
    }
}

}  // namespace brevinor
