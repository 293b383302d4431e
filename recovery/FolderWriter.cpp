#include "recovery/FolderWriter.h"

#include "platform/OutputFile.h"
#include "recovery/SafeFileName.h"

namespace brevinor {

std::string NamesInUse::Fold(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

Result<std::string> WriteIntoFolder(const std::string& dir, const std::string& relative,
                                    const std::string& wantedName, VolumeReader& volume, const RecoveredFile& file,
                                    std::uint32_t sectorSize, bool overwrite, NamesInUse& used,
                                    RecoveredWrite& write, std::string& attempted) {
    WriteFileOptions options;
    options.replaceExisting = overwrite;
    options.modificationFileTime = file.changeTime;
    options.syncEachFile = false;  // the run flushes its folder's file system once, at its end
    const std::string base = SafeFileName(wantedName);
    for (unsigned n = 1; n < 100000; ++n) {
        const std::string name = n == 1 ? base : NumberedFileName(base, n);
        const std::string inDir = relative.empty() ? name : relative + "/" + name;
        const std::string path = dir + "/" + inDir;
        if (used.Contains(inDir) || (overwrite ? !WhyNotReplaceable(path).empty() : PathExists(path))) continue;
        attempted = path;
        write = WriteRecoveredFile(path, volume, file, sectorSize, options);
        const WriteFileResult& written = write.written;
        // Taken meanwhile, or by something that is not a regular file: try the next name.
        if (written.status == WriteStatus::AlreadyExists || written.status == WriteStatus::Refused) continue;
        used.Add(inDir);
        if (written.status == WriteStatus::Written) return inDir;
        return Error::Plain(UnableToWriteText(path, written));
    }
    return Error::Plain("no free name for " + base);
}

}  // namespace brevinor
