// The sort's order under the user's locale, ignoring case (app/SortCollation.h): in the C
// locale the case-folded code points; in any other locale ICU's collation for that locale
// at secondary strength (accents count, case does not), digits never read as numbers.
#pragma once

#include <QLocale>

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
    // so that a million keys allocate next to nothing; ICU's collator is only read.
    void AppendKey(std::string_view text, std::string& key) const override;

private:
    struct CollatorCloser {
        void operator()(UCollator* collator) const;
    };
    std::unique_ptr<UCollator, CollatorCloser> collator_;  // null in the C locale
};

}  // namespace brevinor::ui
