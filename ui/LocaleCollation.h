// The sort's order under the user's locale, ignoring case (app/SortCollation.h): in the C
// locale the case-folded code points; in any other locale ICU's collation for that locale
// at secondary strength (accents count, case does not), digits never read as numbers.
#pragma once

#include <QLocale>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/SortCollation.h"

struct UCollator;

namespace brevinor::ui {

class LocaleCollation final : public app::SortCollation {
public:
    explicit LocaleCollation(const QLocale& locale);
    ~LocaleCollation() override;

    // Each thread makes the text's UTF-16 form in a buffer of its own kept between calls,
    // so that a million keys allocate next to nothing, and its keys with its own clone of
    // the collator.
    void AppendKey(std::string_view text, std::string& key) const override;

private:
    struct CollatorCloser {
        void operator()(UCollator* collator) const;
    };
    // This thread's clone of collator_ (made at its first key); null when none can be made.
    const UCollator* ThreadCollator() const;

    std::unique_ptr<UCollator, CollatorCloser> collator_;  // null in the C locale
    std::uint64_t id_;
};

}  // namespace brevinor::ui
