#include "scan/MftScanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "common/TextFormat.h"
#include "scan/MftMap.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

constexpr std::int64_t kFirstScannedRecord = 16;
constexpr std::int64_t kProgressInterval = 512;
constexpr std::size_t kBufferAlignment = 4096;
// Up to this many records past the last readable byte of the MFT are warned about one by
// one; a longer tail (a damaged $DATA can claim billions of records) gets one line.
constexpr std::int64_t kMaxUnreadableTailWarnings = 65536;

// Why the bytes of a record in a batch cannot be used.
enum class RecordBytes : std::uint8_t { Readable = 0, Unmapped, ReadFailed };

// Reads the records [first, first + count) of the MFT into buffer through the MFT's
// extents, in MFT order, so a record that straddles two extents comes out whole. Each
// record's entry in state says whether all its bytes were read.
class BatchReader {
public:
    BatchReader(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize)
        : volume_(volume), map_(map), recordSize_(recordSize) {}

    void Load(std::uint64_t first, std::size_t count, MutableByteView buffer, std::vector<RecordBytes>& state) {
        state.assign(count, RecordBytes::Readable);
        begin_ = first * recordSize_;
        const std::uint64_t end = begin_ + std::uint64_t{count} * recordSize_;
        std::uint64_t pos = begin_;
        while (pos < end) {
            const MftExtent* extent = map_.ExtentAt(pos);
            if (extent == nullptr) {
                Mark(state, pos, end, RecordBytes::Unmapped);
                break;
            }
            const std::uint64_t pieceEnd = std::min(end, extent->mftOffset + extent->length);
            if (extent->sparse) {
                Mark(state, pos, pieceEnd, RecordBytes::Unmapped);
            } else {
                ReadPiece(*extent, pos, pieceEnd, buffer, state);
            }
            pos = pieceEnd;
        }
    }

private:
    // Marks every record that has a byte in [from, to).
    void Mark(std::vector<RecordBytes>& state, std::uint64_t from, std::uint64_t to, RecordBytes why) const {
        const std::size_t firstIndex = static_cast<std::size_t>((from - begin_) / recordSize_);
        const std::size_t endIndex = static_cast<std::size_t>((to - begin_ + recordSize_ - 1) / recordSize_);
        for (std::size_t i = firstIndex; i < endIndex && i < state.size(); ++i) {
            if (state[i] == RecordBytes::Readable) state[i] = why;
        }
    }

    bool VolumeOffsetOf(const MftExtent& extent, std::uint64_t mftPos, std::uint64_t& out) const {
        return !__builtin_add_overflow(extent.volumeOffset, mftPos - extent.mftOffset, &out);
    }

    void ReadPiece(const MftExtent& extent, std::uint64_t from, std::uint64_t to, MutableByteView buffer,
                   std::vector<RecordBytes>& state) {
        std::uint64_t volumeOffset = 0;
        if (!VolumeOffsetOf(extent, from, volumeOffset)) {
            Mark(state, from, to, RecordBytes::ReadFailed);
            return;
        }
        const MutableByteView target = buffer.subspan(static_cast<std::size_t>(from - begin_),
                                                      static_cast<std::size_t>(to - from));
        const std::size_t got = volume_.ReadAt(volumeOffset, target);
        if (got >= target.size()) return;

        // A short read: the end of the volume, or an I/O error somewhere in the piece.
        // Read the records that lost bytes one by one, so one bad sector costs only the
        // records it holds.
        const std::uint64_t missingFrom = from + got;
        const std::uint64_t volumeSize = volume_.Size();
        std::uint64_t recordStart = begin_ + (missingFrom - begin_) / recordSize_ * recordSize_;
        for (; recordStart < to; recordStart += recordSize_) {
            const std::uint64_t partFrom = std::max(recordStart, from);
            const std::uint64_t partTo = std::min(recordStart + recordSize_, to);
            std::uint64_t partVolumeOffset = 0;
            bool ok = VolumeOffsetOf(extent, partFrom, partVolumeOffset) &&
                      (volumeSize == 0 || partVolumeOffset < volumeSize);
            if (ok) {
                const MutableByteView part = buffer.subspan(static_cast<std::size_t>(partFrom - begin_),
                                                            static_cast<std::size_t>(partTo - partFrom));
                ok = volume_.ReadAt(partVolumeOffset, part) == part.size();
            }
            if (!ok) Mark(state, partFrom, partTo, RecordBytes::ReadFailed);
        }
    }

    VolumeReader& volume_;
    const MftMap& map_;
    std::uint32_t recordSize_;
    std::uint64_t begin_ = 0;
};

// UTF-16LE to UTF-8 into name, reusing its storage: the same conversion as
// Utf16LeToUtf8 (an unpaired surrogate becomes U+FFFD), with a short path for ASCII.
void AssignUtf16Name(std::string& name, ByteView utf16le) {
    name.clear();
    const std::size_t units = utf16le.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t unit = static_cast<char32_t>(utf16le[2 * i] | (utf16le[2 * i + 1] << 8));
        if (unit < 0x80) {
            name.push_back(static_cast<char>(unit));
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const char32_t low = static_cast<char32_t>(utf16le[2 * i + 2] | (utf16le[2 * i + 3] << 8));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(name, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(name, unit);
    }
}

// The batch buffer, starting on a page boundary (the kernel copies into an aligned
// buffer several times faster than into one that is not), with its records' states.
struct BatchSlot {
    BatchSlot(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize, std::size_t size)
        : reader(volume, map, recordSize), recordSize(recordSize), storage(size + kBufferAlignment) {
        const std::size_t skew = reinterpret_cast<std::uintptr_t>(storage.data()) % kBufferAlignment;
        whole = MutableByteView(storage).subspan(skew == 0 ? 0 : kBufferAlignment - skew, size);
    }

    void Load(std::int64_t first, std::size_t recordCount) {
        count = recordCount;
        buffer = whole.first(count * recordSize);
        reader.Load(static_cast<std::uint64_t>(first), count, buffer, state);
    }

    BatchReader reader;
    std::uint32_t recordSize;
    TDynamicCharArray storage;
    MutableByteView whole;
    MutableByteView buffer;
    std::vector<RecordBytes> state;
    std::size_t count = 0;
};

// The attributes a listed record needs, found in one walk of the attribute list: the
// same views as FindAttribute(record, 0x10, false), FindAttribute(record, 0x30, true) and
// FindAttribute(record, 0x80, false), each empty where that walk would give nothing (the
// walk ends for all three at the same place, by the same rules).
struct ListedAttributes {
    ByteView info;
    ByteView fileName;
    ByteView data;
};

ListedAttributes FindListedAttributes(ByteView record) {
    using namespace layout;
    ListedAttributes out;
    bool infoDone = false;
    bool nameDone = false;
    bool dataDone = false;
    std::uint16_t position = 0;
    if (FieldFits(record, 0, 4) && std::memcmp(record.data(), "FILE", 4) == 0) {
        position = ReadU16(record, kRecordFirstAttributeOffset);
    }
    for (int steps = 0; steps < 65536 && !(infoDone && nameDone && dataDone); ++steps) {
        if (!FieldFits(record, position, 4)) break;
        const std::uint32_t type = ReadU32(record, position + kAttrType);
        if (type == kTypeEnd) break;
        if (!FieldFits(record, position, 8)) break;
        const std::uint32_t length = ReadU32(record, position + kAttrLength);
        if (static_cast<std::uint16_t>(length) == 0) break;
        if (type == kTypeStandardInformation && !infoDone) {
            out.info = SliceClamped(record, position, length);
            infoDone = true;
        } else if (type == kTypeData && !dataDone) {
            out.data = SliceClamped(record, position, length);
            dataDone = true;
        } else if (type == kTypeFileName && !nameDone) {
            const std::size_t nsAt = static_cast<std::size_t>(position) + kFileNameNamespace;
            if (!FieldFits(record, nsAt, 1)) {
                nameDone = true;  // that walk ends here with nothing
            } else {
                const std::uint8_t ns = record[nsAt];
                if (ns == kNamespacePosix || ns == kNamespaceWin32 || ns == kNamespaceWin32AndDos) {
                    out.fileName = SliceClamped(record, position, length);
                    nameDone = true;
                }
            }
        }
        position = static_cast<std::uint16_t>(position + static_cast<std::uint16_t>(length));
    }
    return out;
}

void Warn(Reporter& reporter, const ScanOptions& options, std::int64_t n, std::int32_t count, std::string_view why) {
    if (options.logInvalidRecordWarnings) reporter.Log(InvalidRecordWarning(n, count, why), LogColour::Maroon);
}

}  // namespace

std::string AnalyzingStatusText(std::int64_t recordNumber, std::int32_t recordCount) {
    return "Analyzing File Record " + std::to_string(recordNumber) + " out of " + std::to_string(recordCount);
}

std::string InvalidRecordWarning(std::int64_t recordNumber, std::int32_t recordCount, std::string_view message) {
    return "Warning : File Record " + std::to_string(recordNumber) + " out of " +
           std::to_string(std::int64_t{recordCount} - 1) + " : " + std::string(message);
}

std::string AllRecordsAnalyzedText(std::int32_t recordCount) {
    return "All File Records Analyzed (" + std::to_string(recordCount) + ")";
}

bool ExamineFixedUpRecord(ByteView record, FoundFile& found) {
    using namespace layout;
    if (ReadU16(record, kRecordFlags) != 0) return false;  // in use or a directory

    const ListedAttributes attributes = FindListedAttributes(record);
    const ByteView info = attributes.info;
    const ByteView fileName = attributes.fileName;
    const ByteView data = attributes.data;
    if (info.empty() || fileName.empty() || data.empty()) return false;

    // Fields that lie beyond a short attribute read as 0; the name and the size are cut
    // to what the attribute holds.
    found.creationTime = ReadU64(info, kStdInfoCreationTime);
    found.changeTime = ReadU64(info, kStdInfoChangeTime);
    const std::size_t nameUnits = ReadU8(fileName, kFileNameLength);
    AssignUtf16Name(found.name, SliceClamped(fileName, kFileNameChars, 2 * nameUnits));
    // Resident: the 4-byte value length at 16; non-resident: the 8-byte real size at 48.
    const std::size_t nonResident = ReadU8(data, kAttrNonResident);
    found.size = ReadUnsignedLE(data, kAttrValueLength + 32 * nonResident, 4 * (nonResident + 1));
    return true;
}

ScanOutcome ScanForDeletedFiles(VolumeReader& volume, VolumeGeometry& geometry, Reporter& reporter,
                                const ScanOptions& options, const ScanCallbacks& callbacks) {
    ScanOutcome outcome;
    const std::optional<MftInfo> mft = ReadMftOwnRecord(volume, geometry, reporter);
    if (!mft) return outcome;
    outcome.pastMftRecord = true;

    const std::int32_t recordCount = geometry.RecordCount;
    reporter.Log(kScanningMessage, LogColour::Black);
    reporter.SetStatus(AnalyzingStatusText(kFirstScannedRecord, recordCount));
    reporter.Pump();
    if (callbacks.onResetRows) callbacks.onResetRows();

    const std::uint32_t recordSize = geometry.BytesPerFileRecord;
    const MftMap& map = mft->map;
    // Records past the last MFT byte that lies in an extent, on the volume, cannot be read
    // at all: a damaged $DATA can claim billions of them, so they get one line together.
    std::uint64_t mappedBytes = 0;
    std::uint64_t readableBytes = 0;
    const std::uint64_t volumeSize = volume.Size();
    for (const MftExtent& e : map.Extents()) {
        mappedBytes = std::max(mappedBytes, e.mftOffset + e.length);
        if (e.sparse) continue;
        std::uint64_t onVolume = e.length;
        if (volumeSize != 0) onVolume = e.volumeOffset >= volumeSize ? 0 : std::min(e.length, volumeSize - e.volumeOffset);
        if (onVolume != 0) readableBytes = std::max(readableBytes, e.mftOffset + onVolume);
    }
    const std::int64_t readableRecords = static_cast<std::int64_t>(
        std::min<std::uint64_t>((readableBytes + recordSize - 1) / recordSize, std::uint64_t{INT32_MAX}));
    std::int64_t walkEnd = std::min<std::int64_t>(recordCount, std::max(readableRecords, kFirstScannedRecord));
    if (recordCount - walkEnd <= kMaxUnreadableTailWarnings) walkEnd = recordCount;  // a warning each

    // Records per batch: at least one, at most what 64 MiB hold, no more than are walked.
    const std::int64_t perBatch = std::min<std::int64_t>(
        static_cast<std::int64_t>(std::clamp<std::size_t>(options.batchBytes, recordSize, std::size_t{64} << 20) /
                                  recordSize),
        std::max<std::int64_t>(walkEnd - kFirstScannedRecord, 1));
    const std::size_t batchSize = static_cast<std::size_t>(perBatch) * recordSize;
    BatchSlot slot(volume, map, recordSize, batchSize);
    FoundFile found;
    for (std::int64_t first = kFirstScannedRecord; first < walkEnd;) {
        slot.Load(first, static_cast<std::size_t>(std::min<std::int64_t>(walkEnd - first, perBatch)));
        for (std::size_t i = 0; i < slot.count; ++i) {
            const std::int64_t n = first + static_cast<std::int64_t>(i);
            if (n % kProgressInterval == 0) {
                reporter.SetStatus(AnalyzingStatusText(n, recordCount));
                reporter.Pump();
            }
            if (slot.state[i] != RecordBytes::Readable) {
                Warn(reporter, options, n, recordCount,
                     slot.state[i] == RecordBytes::Unmapped ? kRecordUnmappedMessage : kRecordUnreadableMessage);
                continue;
            }
            const MutableByteView record = slot.buffer.subspan(i * recordSize, recordSize);
            try {
                FixupUpdateSequence(record, reporter);
            } catch (const std::exception& e) {
                Warn(reporter, options, n, recordCount, e.what());
                continue;
            }
            if (!ExamineFixedUpRecord(record, found)) continue;
            found.recordNumber = static_cast<std::uint64_t>(n);
            found.location = map.RecordLocation(found.recordNumber, recordSize).value_or(0);
            ++outcome.rowsListed;
            if (callbacks.onFound) callbacks.onFound(found);
        }
        first += static_cast<std::int64_t>(slot.count);
    }

    if (walkEnd < recordCount && options.logInvalidRecordWarnings) {
        const bool pastTheRuns = static_cast<std::uint64_t>(walkEnd) * recordSize >= mappedBytes;
        reporter.Log("Warning : File Records " + std::to_string(walkEnd) + " to " +
                         std::to_string(std::int64_t{recordCount} - 1) + " out of " +
                         std::to_string(std::int64_t{recordCount} - 1) + " : " +
                         (pastTheRuns ? kRecordUnmappedMessage : kRecordUnreadableMessage),
                     LogColour::Maroon);
    }

    reporter.Log(AllRecordsAnalyzedText(recordCount), LogColour::Green);
    reporter.Pump();
    return outcome;
}

ScanOutcome ScanForDeletedFiles(OpenedVolume& opened, Reporter& reporter, const ScanOptions& options,
                                const ScanCallbacks& callbacks) {
    return ScanForDeletedFiles(*opened.volume, opened.geometry, reporter, options, callbacks);
}

}  // namespace brevinor
