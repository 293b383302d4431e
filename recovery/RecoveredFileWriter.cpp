#include "recovery/RecoveredFileWriter.h"

#include <algorithm>

namespace brevinor {

std::vector<std::string> RecoveredWrite::Shortcomings() const {
    std::vector<std::string> out;
    const auto total = [](const std::vector<ByteRange>& ranges) {
        std::uint64_t n = 0;
        for (const ByteRange& r : ranges) n += r.length;
        return n;
    };
    std::uint64_t undescribed = total(missing) - losses.UnreadableBytes() - losses.UndecodableBytes();
    if (undescribed != 0) out.push_back(std::to_string(undescribed) + " Bytes of the file are described by no data run.");
    if (losses.UnreadableBytes() != 0) {
        out.push_back(std::to_string(losses.UnreadableBytes()) + " Bytes of the file could not be read from the drive.");
    }
    if (losses.UndecodableBytes() != 0) {
        out.push_back(std::to_string(losses.UndecodableBytes()) + " Bytes of the file could not be decompressed (" +
                      losses.firstDecodeError + ").");
    }
    if (encrypted) out.push_back("The file is encrypted: the bytes are the encrypted form.");
    return out;
}

std::string FormatRanges(const std::vector<ByteRange>& ranges) {
    std::string out;
    for (const ByteRange& r : ranges) {
        if (!out.empty()) out += ", ";
        out += std::to_string(r.offset) + "+" + std::to_string(r.length);
    }
    return out;
}

RecoveredWrite WriteRecoveredFile(const std::string& path, VolumeReader& volume, const RecoveredFile& file,
                                  std::uint32_t sectorSize, const WriteFileOptions& options) {
    RecoveredWrite out;
    out.encrypted = file.stream.encrypted;
    const ByteProducer produce = [&](const ByteSink& sink, std::string&) {
        return StreamData(volume, file.stream, sectorSize, sink, out.losses);
    };
    out.written = WriteFileAtomically(path, produce, options);
    if (out.written.status != WriteStatus::Written) return out;
    for (const std::vector<ByteRange>* ranges : {&file.stream.undescribed, static_cast<const std::vector<ByteRange>*>(&out.losses.unreadable), static_cast<const std::vector<ByteRange>*>(&out.losses.undecodable)}) {
        out.missing.insert(out.missing.end(), ranges->begin(), ranges->end());
    }
    std::sort(out.missing.begin(), out.missing.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });

    return out;
}

WriteFileResult WriteRecoveredFile(const std::string& path, ByteView data, const WriteFileOptions& options) {
    RecoveredFile file;
    file.stream.resident = true;
    file.stream.residentValue.assign(data.begin(), data.end());
    file.stream.size = file.stream.initializedSize = data.size();
    MemoryVolume none(TDynamicCharArray{});
    return WriteRecoveredFile(path, none, file, 512, options).written;
}

std::string UnableToWriteText(std::string_view path, const WriteFileResult& written) {
    return "Unable to write the recovered file " + std::string(path) + " : " + written.error;
}

std::string RecoveredAndSavedText(std::string_view path) {
    return "The file has been recovered and saved :\r\n" + std::string(path);
}

std::string RecoveredIncompleteText(std::string_view path, const RecoveredWrite& write) {
    std::string text = "The file has been saved, but it is incomplete :\r\n" + std::string(path);
    for (const std::string& line : write.Shortcomings()) text += "\r\n" + line;
    return text;
}

}  // namespace brevinor
