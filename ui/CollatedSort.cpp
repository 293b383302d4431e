/*
 * Gives each text one binary key whose byte order is the wanted order, then sorts indices by those
 * keys. MakeKeys writes every key back to back into one KeyArena, using ICU sort keys for a real
 * locale and case-folded UTF-8 for the C locale or when ICU fails to open a collator.
 * CollatedOrder pairs each index with its key's first eight bytes as an integer. It compares whole
 * keys only when those integers tie.
 */
#include "ui/CollatedSort.h"

#include <QString>

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace brevinor::ui {
namespace {

// All keys in one buffer, so that making a million of them allocates little.
struct KeyArena {
    std::string bytes;
    std::vector<std::size_t> starts;  // key i is bytes[starts[i], starts[i + 1])
    // Needs starts to hold one entry more than there are keys, which the closing push in MakeKeys
    // supplies.
    std::string_view Key(std::size_t i) const { return std::string_view(bytes).substr(starts[i], starts[i + 1] - starts[i]); }
};

struct Entry {
    std::uint64_t head;  // the key's first eight bytes, big-endian: compares like the bytes
    std::size_t index;
};

// A key shorter than eight bytes is padded with zeros, so "ab" gives 0x6162000000000000, the same
// head as "ab\0". The full key comparison then breaks the tie, putting the shorter key first.
std::uint64_t Head(std::string_view key) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return head;
}

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Binary keys: case-folded UTF-8 in the C locale, else ICU sort keys.
KeyArena MakeKeys(const std::vector<std::string>& texts, const QLocale& locale) {
    KeyArena arena;
    arena.starts.reserve(texts.size() + 1);
    std::unique_ptr<UCollator, CollatorCloser> collator;
    // A failed ucol_open leaves collator empty, so the loop below falls back to case folding as in
    // the C locale.
    if (locale.language() != QLocale::C) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(ucol_open(locale.name().toUtf8().constData(), &status));
        if (U_FAILURE(status)) collator.reset();
        if (collator) {
            ucol_setStrength(collator.get(), UCOL_SECONDARY);
            // With numeric collation off, digits compare one by one, so "10" sorts before "9".
            ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        }
    }
    arena.bytes.reserve(texts.size() * (collator ? 48 : 32));
    std::string buffer(256, '\0');
    for (const std::string& text : texts) {
        arena.starts.push_back(arena.bytes.size());
        // The fast path lowers only A to Z, which for ASCII gives the same bytes as toCaseFolded
        // but skips the QString round trip.
        if (!collator && IsAscii(text)) {
            for (char c : text) arena.bytes.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            continue;
        }
        const QString unfolded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        if (!collator) {
            const QByteArray bytes = unfolded.toCaseFolded().toUtf8();
            arena.bytes.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            continue;
        }
        // At secondary strength the collator itself ignores case.
        const auto* units = reinterpret_cast<const UChar*>(unfolded.utf16());
        const auto length = static_cast<std::int32_t>(unfolded.size());
        auto* out = reinterpret_cast<std::uint8_t*>(buffer.data());
        // The returned length counts the closing zero. When it exceeds the 256-byte buffer, the
        // buffer grows to that length and the key is made again.
        std::int32_t needed = ucol_getSortKey(collator.get(), units, length, out, static_cast<std::int32_t>(buffer.size()));
        if (needed > static_cast<std::int32_t>(buffer.size())) {
            buffer.resize(static_cast<std::size_t>(needed));
            out = reinterpret_cast<std::uint8_t*>(buffer.data());
            needed = ucol_getSortKey(collator.get(), units, length, out, static_cast<std::int32_t>(buffer.size()));
        }
        // The key ends with a zero byte, which is left out.
        arena.bytes.append(buffer.data(), needed > 0 ? static_cast<std::size_t>(needed - 1) : 0);
    }
    // Closes the last key's range.
    arena.starts.push_back(arena.bytes.size());
    return arena;
}

}  // namespace

std::vector<std::size_t> CollatedOrder(const std::vector<std::string>& texts, const QLocale& locale) {
    const KeyArena keys = MakeKeys(texts, locale);
    std::vector<Entry> entries;
    entries.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) entries.push_back({Head(keys.Key(i)), i});
    // Most pairs are settled by the one integer compare. std::sort is not stable, so texts with
    // equal keys, such as "A" and "a", come out in either order.
    std::sort(entries.begin(), entries.end(), [&keys](const Entry& a, const Entry& b) {
        if (a.head != b.head) return a.head < b.head;
        return keys.Key(a.index) < keys.Key(b.index);
    });
    std::vector<std::size_t> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) order.push_back(entry.index);
    return order;
}

}  // namespace brevinor::ui
