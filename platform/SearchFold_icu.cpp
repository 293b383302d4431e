// The search folding with ICU.
#include "platform/SearchFold.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <stdexcept>
#include <string>

namespace brevinor {
namespace {

// text normalized by norm.
std::u16string Normalize(const UNormalizer2* norm, std::u16string_view text) {
    std::u16string out(text.size() * 2 + 8, u'\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = unorm2_normalize(norm, text.data(), static_cast<int32_t>(text.size()), out.data(),
                                                static_cast<int32_t>(out.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) throw std::runtime_error(std::string("Unicode normalization failed: ") + u_errorName(status));
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
}

const UNormalizer2* Instance(const UNormalizer2* (*get)(UErrorCode*)) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* norm = get(&status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("Unicode normalization unavailable: ") + u_errorName(status));
    return norm;
}

}  // namespace

std::u16string FoldCaseAndAccents(std::u16string_view text) {
    static const UNormalizer2* const decompose = Instance(unorm2_getNFKDInstance);
    static const UNormalizer2* const compose = Instance(unorm2_getNFCInstance);
    const std::u16string decomposed = Normalize(decompose, text);
    std::u16string mapped;
    mapped.reserve(decomposed.size());
    const auto length = static_cast<int32_t>(decomposed.size());
    for (int32_t i = 0; i < length;) {
        UChar32 cp = 0;
        U16_NEXT(decomposed.data(), i, length, cp);
        if (IsFoldedAccent(static_cast<char32_t>(cp))) continue;
        cp = u_toupper(u_tolower(cp));
        if (U_IS_BMP(cp)) {
            mapped.push_back(static_cast<char16_t>(cp));
        } else {
            mapped.push_back(U16_LEAD(cp));
            mapped.push_back(U16_TRAIL(cp));
        }
    }
    return Normalize(compose, mapped);
}

}  // namespace brevinor
