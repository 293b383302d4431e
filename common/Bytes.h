// Byte buffers and little-endian field readers.
//
// Every field read from disk goes through these readers. A field that does not lie
// wholly inside the bytes it is read from reads as 0, so a damaged record can never
// make the program read outside its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brevinor {

// A growable array of bytes: record buffers, attribute copies, run lists, recovered files.
using TDynamicCharArray = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using MutableByteView = std::span<std::uint8_t>;

// True when [offset, offset + width) lies inside bytes.
constexpr bool FieldFits(ByteView bytes, std::size_t offset, std::size_t width) {
    return offset <= bytes.size() && width <= bytes.size() - offset;
}

// Reads width (0..8) bytes at offset as an unsigned little-endian number. Bytes that lie
// past the end are left out, so a range that passes the end yields only what is inside.
constexpr std::uint64_t ReadUnsignedLE(ByteView bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width && i < 8; ++i) {
        if (offset > bytes.size() || i >= bytes.size() - offset) break;
        value |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
    }
    return value;
}

// The little-endian number in the width bytes at p, all of which the caller has checked
// lie inside its buffer. Written as shifts of single bytes, which compilers merge into one
// load: the attribute walk reads several fields of every MFT record.
template <std::size_t Width>
constexpr std::uint64_t LoadLittleEndian(const std::uint8_t* p) {
    static_assert(Width == 1 || Width == 2 || Width == 4 || Width == 8, "a field of 1, 2, 4 or 8 bytes");
    std::uint64_t value = 0;
    if constexpr (Width >= 1) value |= std::uint64_t{p[0]};
    if constexpr (Width >= 2) value |= std::uint64_t{p[1]} << 8;
    if constexpr (Width >= 4) value |= std::uint64_t{p[2]} << 16 | std::uint64_t{p[3]} << 24;
    if constexpr (Width >= 8) {
        value |= std::uint64_t{p[4]} << 32 | std::uint64_t{p[5]} << 40 | std::uint64_t{p[6]} << 48 |
                 std::uint64_t{p[7]} << 56;
    }
    return value;
}

// Whole-field readers: 0 unless the field lies wholly inside bytes.
constexpr std::uint8_t ReadU8(ByteView bytes, std::size_t offset) {
    return FieldFits(bytes, offset, 1) ? bytes[offset] : 0;
}
constexpr std::uint16_t ReadU16(ByteView bytes, std::size_t offset) {
    return FieldFits(bytes, offset, 2) ? static_cast<std::uint16_t>(LoadLittleEndian<2>(bytes.data() + offset)) : 0;
}
constexpr std::uint32_t ReadU32(ByteView bytes, std::size_t offset) {
    return FieldFits(bytes, offset, 4) ? static_cast<std::uint32_t>(LoadLittleEndian<4>(bytes.data() + offset)) : 0;
}
constexpr std::uint64_t ReadU64(ByteView bytes, std::size_t offset) {
    return FieldFits(bytes, offset, 8) ? LoadLittleEndian<8>(bytes.data() + offset) : 0;
}
constexpr std::int64_t ReadI64(ByteView bytes, std::size_t offset) {
    return static_cast<std::int64_t>(ReadU64(bytes, offset));
}

// The bytes [offset, offset + count) cut to what lies inside bytes; empty when offset is past the end.
constexpr ByteView SliceClamped(ByteView bytes, std::size_t offset, std::size_t count) {
    if (offset >= bytes.size()) return {};
    const std::size_t available = bytes.size() - offset;
    return bytes.subspan(offset, count < available ? count : available);
}

}  // namespace brevinor
