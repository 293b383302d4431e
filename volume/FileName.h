// The $FILE_NAME attribute: the parent folder's reference, the namespace and the name.
#pragma once

#include <cstdint>
#include <optional>

#include "common/Bytes.h"
#include "volume/Attribute.h"
#include "volume/FileReference.h"

namespace brevinor {

class FileName {
public:
    // A view when the attribute is resident and its value holds the fixed part up to the
    // namespace byte; the name itself is cut to what the value holds.
    static std::optional<FileName> From(const Attribute& attribute);
    // True for a usable name of the POSIX, Win32 or Win32-and-DOS namespace: the names a
    // file is shown under (a DOS 8.3 alias is passed over).
    static bool IsWin32OrPosix(const Attribute& attribute);

    FileReference Parent() const { return FileReference::FromRaw(ReadU64(value_, layout::kFileNameValueParent)); }
    std::uint8_t Namespace() const { return ReadU8(value_, layout::kFileNameValueNamespace); }
    std::uint64_t RealSize() const { return ReadU64(value_, layout::kFileNameValueRealSize); }
    ByteView NameUtf16() const {
        return SliceClamped(value_, layout::kFileNameValueChars, 2 * std::size_t{ReadU8(value_, layout::kFileNameValueLength)});
    }

private:
    explicit FileName(ByteView value) : value_(value) {}
    ByteView value_;
};

}  // namespace brevinor
