#include "ui/LocaleCollation.h"

#include <QString>

#include <unicode/ucol.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>

#include "common/TextFormat.h"

namespace brevinor::ui {
namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Sets units to text's UTF-16 code units.
void ToUtf16(std::string_view text, std::u16string& units) {
    units.resize(text.size());  // never more units than bytes
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            units[n++] = byte;
            ++pos;
            continue;
        }
        const char32_t cp = DecodeUtf8(text, pos);
        if (cp >= 0x10000) {
            units[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units[n++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units[n++] = static_cast<char16_t>(cp);
        }
    }
    units.resize(n);
}

// Each collation gets a number of its own, so that a thread's clone is never taken for
// that of another collation made later at the same address.
std::atomic<std::uint64_t> nextCollationId{1};

}  // namespace

void LocaleCollation::CollatorCloser::operator()(UCollator* collator) const { ucol_close(collator); }

const UCollator* LocaleCollation::ThreadCollator() const {
    // ICU promises that cloning is safe from any thread, not that one collator may make
    // keys on several threads at once: each thread uses a clone of its own.
    thread_local std::uint64_t cloneOf = 0;
    thread_local std::unique_ptr<UCollator, CollatorCloser> clone;
    if (cloneOf != id_ || !clone) {
        UErrorCode status = U_ZERO_ERROR;
        clone.reset(ucol_clone(collator_.get(), &status));
        if (U_FAILURE(status)) clone.reset();
        cloneOf = clone ? id_ : 0;
    }
    return clone ? clone.get() : nullptr;
}

LocaleCollation::LocaleCollation(const QLocale& locale) : id_(nextCollationId.fetch_add(1)) {
    if (locale.language() == QLocale::C) return;
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(ucol_open(locale.name().toUtf8().constData(), &status));
    if (U_FAILURE(status)) {
        collator_.reset();
        return;
    }
    ucol_setStrength(collator_.get(), UCOL_SECONDARY);
    ucol_setAttribute(collator_.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
}

LocaleCollation::~LocaleCollation() = default;

void LocaleCollation::AppendKey(std::string_view text, std::string& key) const {
    if (!collator_) {
        if (IsAscii(text)) {
            for (char c : text) key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            return;
        }
        const QByteArray folded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toUtf8();
        key.append(folded.constData(), static_cast<std::size_t>(folded.size()));
        return;
    }
    // At secondary strength the collator itself ignores case.
    const UCollator* collator = ThreadCollator();
    if (collator == nullptr) throw std::runtime_error("The sort's collator could not be copied for a thread");
    thread_local std::u16string utf16;
    thread_local std::string buffer(256, '\0');
    ToUtf16(text, utf16);
    const auto* units = reinterpret_cast<const UChar*>(utf16.data());
    const auto length = static_cast<std::int32_t>(utf16.size());
    std::int32_t needed = ucol_getSortKey(collator, units, length, reinterpret_cast<std::uint8_t*>(buffer.data()),
                                          static_cast<std::int32_t>(buffer.size()));
    if (needed > static_cast<std::int32_t>(buffer.size())) {
        buffer.resize(static_cast<std::size_t>(needed));
        needed = ucol_getSortKey(collator, units, length, reinterpret_cast<std::uint8_t*>(buffer.data()),
                                 static_cast<std::int32_t>(buffer.size()));
    }
    // The key ends with a zero byte, which is left out.
    key.append(buffer.data(), needed > 0 ? static_cast<std::size_t>(needed - 1) : 0);
}

}  // namespace brevinor::ui
