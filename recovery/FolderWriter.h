// Writing recovered files into a folder of an output tree under names that no earlier file
// of the same run took, for a batch recovery.
//
// A name read from disk is made safe (SafeFileName) and, when taken, numbered
// (NumberedFileName); names are compared without regard to ASCII case so that two files
// cannot meet on a case-insensitive output file system. Nothing is ever written outside
// the output folder.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "common/Error.h"
#include "platform/Volume.h"
#include "recovery/RecoveredFileWriter.h"
#include "recovery/Recovery.h"

namespace brevinor {

// The names given in one run (relative to the output folder).
class NamesInUse {
public:
    bool Contains(const std::string& name) const { return names_.count(Fold(name)) != 0; }
    void Add(const std::string& name) { names_.insert(Fold(name)); }

private:
    static std::string Fold(std::string s);
    std::set<std::string> names_;
};

// Writes one recovered file into the folder dir/relative under a safe name that no
// earlier file of the run took and, without overwrite, that no existing file has (with
// overwrite, one whose holder may be replaced: a regular file). Returns the path used
// (relative to dir), or the error saying why none was written. write holds what the last
// write came to, and attempted its full path (empty when no write was tried). The file is
// not flushed to the disk on its own: the run calls FlushFileSystemOf(dir) at its end.
Result<std::string> WriteIntoFolder(const std::string& dir, const std::string& relative,
                                    const std::string& wantedName, VolumeReader& volume, const RecoveredFile& file,
                                    std::uint32_t sectorSize, bool overwrite, NamesInUse& used,
                                    RecoveredWrite& write, std::string& attempted);

}  // namespace brevinor
