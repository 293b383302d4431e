#include "tests/support/UsnRecordBuilder.h"

namespace brevinor::test {
namespace {

void Put(TDynamicCharArray& out, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t Raw(FileReference r) { return r.record | std::uint64_t{r.sequence} << 48; }

TDynamicCharArray Record(int version, const UsnRecordFields& f) {
    const std::size_t fixed = version == 2 ? 60 : 76;
    const std::size_t length = (fixed + 2 * f.name.size() + 7) / 8 * 8;
    TDynamicCharArray out(length, 0);
    Put(out, 0, length, 4);
    Put(out, 4, static_cast<std::uint64_t>(version), 2);
    const std::size_t refBytes = version == 2 ? 8 : 16;
    Put(out, 8, Raw(f.file), 8);
    Put(out, 8 + refBytes, Raw(f.parent), 8);
    const std::size_t after = 8 + 2 * refBytes;  // usn, time, reasons, source, security, attributes
    Put(out, after + 8, f.time, 8);
    Put(out, after + 16, f.reasons, 4);
    Put(out, after + 28, f.attributes, 4);
    Put(out, after + 32, 2 * f.name.size(), 2);
    Put(out, after + 34, fixed, 2);
    for (std::size_t i = 0; i < f.name.size(); ++i) out[fixed + 2 * i] = static_cast<std::uint8_t>(f.name[i]);
    return out;
}

}  // namespace

TDynamicCharArray UsnRecordV2(const UsnRecordFields& fields) { return Record(2, fields); }
TDynamicCharArray UsnRecordV3(const UsnRecordFields& fields) { return Record(3, fields); }

TDynamicCharArray UsnRecordV4(FileReference file) {
    TDynamicCharArray out(80, 0);
    Put(out, 0, 80, 4);
    Put(out, 4, 4, 2);
    Put(out, 8, Raw(file), 8);
    Put(out, 60, 1, 2);   // one extent
    Put(out, 62, 16, 2);  // of 16 bytes
    Put(out, 72, 4096, 8);
    return out;
}

void AppendUsnRecord(TDynamicCharArray& stream, const TDynamicCharArray& record) {
    constexpr std::size_t kPage = 4096;
    if (stream.size() % kPage + record.size() > kPage) stream.resize((stream.size() / kPage + 1) * kPage, 0);
    stream.insert(stream.end(), record.begin(), record.end());
}

}  // namespace brevinor::test
