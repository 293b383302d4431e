#include "volume/FileName.h"

namespace brevinor {

std::optional<FileName> FileName::From(const Attribute& attribute) {
    if (attribute.Type() != layout::kTypeFileName || attribute.NonResidentFlag() != 0) return std::nullopt;
    const ByteView value = attribute.ResidentValue();
    if (value.size() < layout::kFileNameValueChars) return std::nullopt;
    return FileName(value);
}

bool FileName::IsWin32OrPosix(const Attribute& attribute) {
    const auto name = From(attribute);
    if (!name) return false;
    const std::uint8_t ns = name->Namespace();
    return ns == layout::kNamespacePosix || ns == layout::kNamespaceWin32 || ns == layout::kNamespaceWin32AndDos;
}

}  // namespace brevinor
