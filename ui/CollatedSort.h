// The order of a list of texts under the user's locale, ignoring case: the comparison the
// result grid sorts with. Each text gets one binary collation key, made once; the sort
// then compares keys as bytes, the first eight of them held inline, so that a million
// rows sort in about a second.
#pragma once

#include <QLocale>

#include <cstddef>
#include <string>
#include <vector>

namespace brevinor::ui {

// Indices of texts (UTF-8) in ascending order. In the C locale the order is that of the
// case-folded code points; in any other locale it is ICU's collation for that locale at
// secondary strength (accents count, case does not), digits never read as numbers.
std::vector<std::size_t> CollatedOrder(const std::vector<std::string>& texts, const QLocale& locale);

}  // namespace brevinor::ui
