// The search folding with the system's own functions: NormalizeString for the
// decomposition and the composition, LCMapStringEx for the case mapping (the invariant
// locale's linguistic casing, the same for every user).
#include "platform/SearchFold.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/WideText_win32.h"

namespace brevinor {
namespace {

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.data()); }
wchar_t* Wide(std::u16string& text) { return reinterpret_cast<wchar_t*>(text.data()); }

// text in the normalization form form.
std::u16string Normalize(NORM_FORM form, const std::u16string& text) {
    if (text.empty()) return {};
    std::u16string out(text.size() * 2 + 8, u'\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int length = ::NormalizeString(form, Wide(text), static_cast<int>(text.size()), Wide(out),
                                             static_cast<int>(out.size()));
        if (length > 0) {
            out.resize(static_cast<std::size_t>(length));
            return out;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER) {
            // Text the system will not normalize (an unpaired surrogate) is folded as it is.
            if (error == ERROR_NO_UNICODE_TRANSLATION) return text;
            throw std::runtime_error("Unicode normalization failed: " + SystemErrorText(error));
        }
        // A negative length is the system's estimate of the room needed.
        out.resize(std::max(out.size() * 2, static_cast<std::size_t>(length < 0 ? -length : 0)));
    }
    throw std::runtime_error("Unicode normalization failed: the text keeps growing");
}

// text with its case mapped by flags, in place (the mapping keeps the length).
void MapCase(std::u16string& text, DWORD flags) {
    if (text.empty()) return;
    std::u16string out(text.size(), u'\0');
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags | LCMAP_LINGUISTIC_CASING, Wide(text),
                                       static_cast<int>(text.size()), Wide(out), static_cast<int>(out.size()),
                                       nullptr, nullptr, 0);
    if (length <= 0) throw std::runtime_error("Case mapping failed: " + SystemErrorText(::GetLastError()));
    out.resize(static_cast<std::size_t>(length));
    text = std::move(out);
}

bool IsLead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string FoldCaseAndAccents(std::u16string_view text) {
    const std::u16string decomposed = Normalize(NormalizationKD, std::u16string(text));
    std::u16string kept;
    kept.reserve(decomposed.size());
    for (std::size_t i = 0; i < decomposed.size(); ++i) {
        const char16_t unit = decomposed[i];
        if (IsLead(unit) && i + 1 < decomposed.size() && IsTrail(decomposed[i + 1])) {
            kept.push_back(unit);
            kept.push_back(decomposed[++i]);
            continue;
        }
        if (!IsFoldedAccent(unit)) kept.push_back(unit);
    }
    MapCase(kept, LCMAP_LOWERCASE);
    MapCase(kept, LCMAP_UPPERCASE);
    return Normalize(NormalizationC, kept);
}

}  // namespace brevinor
