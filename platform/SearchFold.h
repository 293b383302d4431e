// The system's part of the name search's folding: text of any script brought to one form
// that ignores case, accents and width, so that "ΕΛΛΗΝΙΚΑ" and "ελληνικά", "É" and "e",
// "ＡＢＣ" and "ABC" fold alike. The rules of the search itself (which ASCII characters
// count, trimming) are the search's own (scan/ResultList.h).
//
// One implementation per system: ICU on Linux (SearchFold_icu.cpp), the system's
// normalization and case mapping on Windows (SearchFold_win32.cpp). Both follow the same
// steps, so they agree wherever their Unicode tables do.
#pragma once

#include <string>
#include <string_view>

namespace brevinor {

// Folds UTF-16 text: compatibility decomposition (NFKD), the accents of IsFoldedAccent
// dropped, each remaining character mapped to the upper case of its lower case (so that
// every case form of a letter, "Σ" "σ" "ς", comes to one), then composed again (NFC).
// Never drops anything else: a character without case or accents (CJK, emoji) stays as it
// is. Unpaired surrogates come out unchanged.
std::u16string FoldCaseAndAccents(std::u16string_view text);

// The combining marks that count as accents and are ignored: the combining diacritical
// marks of Latin, Greek and Cyrillic (and their supplements), and the vowel points of
// Hebrew and Arabic, which names are written with or without. Other combining marks (the
// vowel signs of Indic scripts, the Japanese voicing marks) change the letter and stay.
constexpr bool IsFoldedAccent(char32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036F) ||  // combining diacritical marks
           (cp >= 0x1AB0 && cp <= 0x1AFF) ||  // their extension
           (cp >= 0x1DC0 && cp <= 0x1DFF) ||  // their supplement
           (cp >= 0x20D0 && cp <= 0x20FF) ||  // combining marks for symbols
           (cp >= 0xFE20 && cp <= 0xFE2F) ||  // combining half marks
           (cp >= 0x0591 && cp <= 0x05BD) || cp == 0x05BF || cp == 0x05C1 || cp == 0x05C2 || cp == 0x05C4 ||
           cp == 0x05C5 || cp == 0x05C7 ||    // Hebrew points and cantillation
           (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670;  // Arabic vowel marks
}

}  // namespace brevinor
